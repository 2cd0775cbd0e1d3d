#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/CoursePicker/CourseDetail/CoursePickerDetailView.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListVC.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <functional>
#include <memory>

namespace CoursePicker {

// The course detail: picks a class length, and starts, resumes or re-times
// the course.
class CoursePickerDetailVC
    : public Sardel::ViewControllerWithLocalState<AppState, CoursePickerDetailView, CoursePickerDetailLS>,
      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::coursePickerDetail);
    using ViewControllerWithLocalState::ViewControllerWithLocalState;

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

    // Slides this sheet away, and the course list beneath with it;
    // `completion` runs 0.3 s later on the main queue.
    void hideAnimated(std::function<void()> completion);
    // The action button's dispatch for the card shown.
    void performAction();

protected:
    void setupInteraction() override;

private:
    std::weak_ptr<CoursePickerDetailVC> weakSelf();
    std::shared_ptr<CoursePickerListVC> listBeneath() const;
};

} // namespace CoursePicker
