#include "App/UI/CoursePicker/CourseList/CoursePickerNavigationVC.hpp"

#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"

namespace CoursePicker {

const std::shared_ptr<CoursePickerListVC>& CoursePickerNavigationVC::listViewController() {
    if (!listViewController_) listViewController_ = std::make_shared<CoursePickerListVC>(store, CourseListLS{false});
    return listViewController_;
}

Sardel::RouteTable CoursePickerNavigationVC::routeTable() {
    auto store = this->store;
    return Sardel::RouteTable{
        {Sardel::NavigationRequest::show(std::string(CoursePickerRoutes::coursePickerDetail)),
         Sardel::NavigationInstruction::present(
             [store](const std::any& context) { return CoursePickerRoutes::makeCoursePickerDetail(store, context); })},
        {Sardel::NavigationRequest::show(std::string(CoursePickerRoutes::cardDetail)),
         Sardel::NavigationInstruction::present(
             [store](const std::any& context) { return CoursePickerRoutes::makeCardDetail(store, context); })},
    };
}

} // namespace CoursePicker
