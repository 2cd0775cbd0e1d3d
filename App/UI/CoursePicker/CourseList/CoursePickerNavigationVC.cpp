#include "App/UI/CoursePicker/CourseList/CoursePickerNavigationVC.hpp"

#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"

namespace CoursePicker {

const std::shared_ptr<CoursePickerListVC>& CoursePickerNavigationVC::listViewController() {
    if (!listViewController_) listViewController_ = std::make_shared<CoursePickerListVC>(store, CourseListLS{false});
    return listViewController_;
}

Sardel::RouteTable CoursePickerNavigationVC::routeTable() {
    auto store = this->store;
    std::weak_ptr<UIKit::UIViewController> self = std::static_pointer_cast<UIKit::UIViewController>(shared_from_this());
    return Sardel::RouteTable{
        {Sardel::NavigationRequest::show(std::string(CoursePickerRoutes::coursePickerDetail)),
         CoursePickerRoutes::presentWithTransition(
             [store](const std::any& context) { return CoursePickerRoutes::makeCoursePickerDetail(store, context); }, self)},
        {Sardel::NavigationRequest::show(std::string(CoursePickerRoutes::cardDetail)),
         CoursePickerRoutes::presentWithTransition(
             [store](const std::any& context) { return CoursePickerRoutes::makeCardDetail(store, context); }, self)},
    };
}

} // namespace CoursePicker
