/*
 * Connects the detail sheet to the store by turning the view's callbacks into local state edits or
 * dispatched CoursePickerLogic actions. A length button only writes selectedDuration to the local
 * state; the store gets a length when the action button makes performAction combine the shown card
 * with the displayed duration. Hiding works through local state too, here and in the list that
 * presented the sheet.
 */
#include "App/UI/CoursePicker/CourseDetail/CoursePickerDetailVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerNavigationVC.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace CoursePicker {

// Relies on shared_from_this, so the controller must already be owned by a shared_ptr; a
// constructor is too early to call it.
std::weak_ptr<CoursePickerDetailVC> CoursePickerDetailVC::weakSelf() {
    return std::dynamic_pointer_cast<CoursePickerDetailVC>(shared_from_this());
}

// Null unless the presenter is a CoursePickerNavigationVC, so callers have to check the result.
std::shared_ptr<CoursePickerListVC> CoursePickerDetailVC::listBeneath() const {
    auto navigation = std::dynamic_pointer_cast<CoursePickerNavigationVC>(presentingViewController());
    return navigation ? navigation->listViewController() : nullptr;
}

Sardel::RouteTable CoursePickerDetailVC::routeTable() {
    return RouteTableHook::tableFor(Screen::coursePickerDetail, *this, anyStore());
}

void CoursePickerDetailVC::setupInteraction() {
    auto view = modellableView();
    // The closures are stored in the view that this controller uses, so a strong capture could
    // keep the two alive through each other. Each closure locks the weak pointer and does nothing
    // once the controller is gone.
    auto weak = weakSelf();
    // The outer lambda fixes a length and returns the handler: pick(m15) gives a function that
    // sets selectedDuration to m15.
    auto pick = [weak](Models::ClassDuration duration) {
        return [weak, duration] {
            if (auto self = weak.lock())
                self->updateLocalState([duration](CoursePickerDetailLS& state) { state.selectedDuration = duration; });
        };
    };
    view->userDidPress15MinutesButton = pick(Models::ClassDuration::m15);
    view->userDidPress30MinutesButton = pick(Models::ClassDuration::m30);
    view->userDidPress60MinutesButton = pick(Models::ClassDuration::m60);
    view->userDidPressClose = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(CoursePickerLogic::HideView());
    };
    view->userDidPressBack = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(CoursePickerLogic::UserDidRequestBack());
    };
    view->userDidTapActionButton = [weak] {
        if (auto self = weak.lock()) self->performAction();
    };
    // Resolved when the view calls it, not here, so the answer reflects the presenter at that
    // moment.
    view->listBeneath = [weak]() -> std::shared_ptr<CoursePickerListView> {
        auto self = weak.lock();
        auto list = self ? self->listBeneath() : nullptr;
        return list ? list->modellableView() : nullptr;
    };
}

void CoursePickerDetailVC::performAction() {
    const auto& vm = viewModel();
    const auto& course = localState().currentCourse;
    if (!vm || !course) return;
    const CoursePickerCardVM card{*course};
    const auto& focus = card.focus();
    // The displayed length, not the raw selection, so starting or resuming without touching a
    // length button still sends a definite value.
    const auto duration = vm->displayedDuration();
    // Start and resume are not dispatched directly: the action travels inside
    // ShowPickerConfirmation. Only the re-timing below goes straight to the store.
    if (std::holds_alternative<CoursePickerCardVM::Course>(*course)) {
        (void)anyStore()->dispatch(CoursePickerLogic::ShowPickerConfirmation(
            focus, std::make_shared<CoursePickerLogic::StartNewCourse>(focus.id, duration)));
    } else if (std::holds_alternative<CoursePickerCardVM::StartedCourse>(*course)) {
        (void)anyStore()->dispatch(CoursePickerLogic::ShowPickerConfirmation(
            focus, std::make_shared<CoursePickerLogic::ResumeCourse>(focus.id, duration)));
    } else if (std::holds_alternative<CoursePickerCardVM::ActiveCourse>(*course)) {
        const auto& selected = localState().selectedDuration;
        // Sends only a real change: for a 30-minute run, picking 15 dispatches 15, while picking
        // 30 or nothing dispatches nothing.
        if (selected && vm->courseDuration && *selected != *vm->courseDuration)
            (void)anyStore()->dispatch(CoursePickerLogic::UpdateCurrentCourseDuration(*selected));
    }
}

void CoursePickerDetailVC::hideAnimated(std::function<void()> completion) {
    updateLocalState([](CoursePickerDetailLS& state) { state.shouldUIBeVisible = false; });
    if (auto list = listBeneath())
        list->updateLocalState([](CourseListLS& state) { state.shouldUIBeVisible = false; });
    // The delay equals the 0.3 s slide in CoursePickerDetailView::update, so the two must change
    // together. The block captures only the completion, which therefore runs even if the
    // controller has gone by then.
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.3, [completion = std::move(completion)] {
        if (completion) completion();
    });
}

} // namespace CoursePicker
