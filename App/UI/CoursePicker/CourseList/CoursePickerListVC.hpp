#pragma once

#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListView.hpp"
#include "Platform/Prestal/Prestal.hpp"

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

    // The transitions of the detail screens presented over the list: before
    // one, the list's card and buttons take the ids that match the detail's;
    // once a detail is shown, what it covers is hidden (the list stays
    // beneath it and would show through its sheet); going back shows them
    // again, and once back every id is cleared.
    void prepareTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                           const std::shared_ptr<UIKit::UIViewController>& to, Prestal::TransitionKind kind);
    void completeTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                            const std::shared_ptr<UIKit::UIViewController>& to, Prestal::TransitionKind kind);
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

protected:
    void setupInteraction() override;

private:
    std::weak_ptr<CoursePickerListVC> weakSelf();
};

} // namespace CoursePicker
