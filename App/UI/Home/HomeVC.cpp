/*
 * Turns taps in the home list into store actions and lets the list appear once the screen is on
 * display. setupInteraction fills the view's closures, and a tap then travels from a cell through
 * HomeView's closure to a dispatch here. In the other direction, viewDidAppear raises showUI in
 * the local state, from which HomeVM::make copies it into the model that HomeView reacts to.
 */
#include "App/UI/Home/HomeVC.hpp"

#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Shared/Components/LightImpactGenerator.hpp"
#include "Platform/Sardel/Navigation.hpp"

HomeVC::HomeVC(std::shared_ptr<Vornic::AnyStore> store, HomeViewLocalState localState, bool connected)
    : Sardel::ViewControllerWithLocalState<AppState, HomeView, HomeViewLocalState>(std::move(store), localState,
                                                                                   connected) {}

void HomeVC::viewDidAppear(bool animated) {
    ViewControllerWithLocalState::viewDidAppear(animated);
    // The check keeps later appearances from touching the local state, so returning to the tab
    // doesn't replay the cells' entrance.
    if (!localState().showUI) updateLocalState([](HomeViewLocalState& state) { state.showUI = true; });
}

UIKit::UIStatusBarStyle HomeVC::preferredStatusBarStyle() const { return UIKit::UIStatusBarStyle::lightContent; }

void HomeVC::setupInteraction() {
    auto view = modellableView();
    // shared_from_this needs a shared_ptr that already owns the controller, so this can't run from
    // the constructor. The closures hold it weakly because the view stores them, and a strong
    // capture would keep the controller alive through its own view.
    std::weak_ptr<HomeVC> weak = std::dynamic_pointer_cast<HomeVC>(shared_from_this());
    // Dispatches the action a factory makes, while the controller lives.
    auto send = [weak](auto make) {
        // The factory runs at the tap, so each tap dispatches a newly built action.
        return [weak, make] {
            if (auto self = weak.lock()) (void)self->anyStore()->dispatch(make());
        };
    };
    // Written out instead of using send because the tap also gives a light impact.
    view->didSelectClass = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(ClassDetailsLogic::GoToCourseClass());
        Components::lightImpactGenerator().impactOccurred();
    };
    view->didSelectDailyClass = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(ClassDetailsLogic::GoToDailyClass());
        Components::lightImpactGenerator().impactOccurred();
    };
    view->didSelectFreeClass = send([] { return ClassDetailsLogic::GoToFreeClassCreator(); });
    view->didDismissMessage = send([] { return CoachMessageLogic::DismissCoachMessage(); });
    view->didTapChangeCourse = send([] { return CoursePickerLogic::GoToView(); });
    view->didTapCourseSettings = send(
        [] { return CourseSettingsLogic::GoToCustomizeSettings(CourseSettingsLogic::SettingsType::courseSettings); });
    // The leading :: picks the free function; a plain routeId would find this class's member,
    // which takes no argument.
    view->didTapFeedback = send([] { return Sardel::Show(::routeId(Screen::feedback), false); });
    view->didTapMessageAction = [weak](Models::MessageAction action) {
        auto self = weak.lock();
        if (!self) return;
        // There is no default case, so an action without a case here does nothing when tapped.
        switch (action) {
        case Models::MessageAction::enableReminders:
            (void)self->anyStore()->dispatch(RemindersLogic::GoToRemindersPopup());
            break;
        case Models::MessageAction::followOnInstagram:
            (void)self->anyStore()->dispatch(ProfileLogic::OpenInstagramPage());
            break;
        case Models::MessageAction::resumeClass:
            (void)self->anyStore()->dispatch(LiveLogic::ResumeUnfinishedClass());
            break;
        }
    };
}
