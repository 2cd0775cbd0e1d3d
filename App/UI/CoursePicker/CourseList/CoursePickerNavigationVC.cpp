/*
 * Creates the course list for the picker's navigation controller on first request and supplies the
 * route table for the picker's screen.
 */
#include "App/UI/CoursePicker/CourseList/CoursePickerNavigationVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"

namespace CoursePicker {

// Made late because the store is assigned after construction: a call before that would give the
// list an empty store for good.
const std::shared_ptr<CoursePickerListVC>& CoursePickerNavigationVC::listViewController() {
    if (!listViewController_) listViewController_ = std::make_shared<CoursePickerListVC>(store, CourseListLS{false});
    return listViewController_;
}

Sardel::RouteTable CoursePickerNavigationVC::routeTable() {
    return RouteTableHook::tableFor(Screen::coursePicker, *this, store);
}

} // namespace CoursePicker
