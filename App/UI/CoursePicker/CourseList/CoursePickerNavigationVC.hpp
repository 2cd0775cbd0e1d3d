#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListVC.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <memory>

namespace CoursePicker {

// Holds the course list as its only child, over the current screen; the two
// detail screens are presented over it.
class CoursePickerNavigationVC : public UIKit::UINavigationController, public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::coursePicker);

    CoursePickerNavigationVC() = default;
    // Set right after creation.
    std::shared_ptr<Vornic::AnyStore> store;
    // The list, made on first use (hidden at first, its sheet below the screen).
    const std::shared_ptr<CoursePickerListVC>& listViewController();

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

private:
    std::shared_ptr<CoursePickerListVC> listViewController_;
};

} // namespace CoursePicker
