#pragma once

#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListView.hpp"

#include <functional>
#include <memory>

namespace CoursePicker {

// The course list: closing hides the picker, a card opens its detail and
// "Read More" the centred card's description.
class CoursePickerListVC
    : public Components::ViewControllerWithHideableLocalState<AppState, CoursePickerListView, CourseListLS> {
public:
    using ViewControllerWithHideableLocalState::ViewControllerWithHideableLocalState;

    // Slides the sheet away; `completion` runs 0.3 s later on the main queue.
    void hideAnimated(std::function<void()> completion);
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

protected:
    void setupInteraction() override;

private:
    std::weak_ptr<CoursePickerListVC> weakSelf();
};

} // namespace CoursePicker
