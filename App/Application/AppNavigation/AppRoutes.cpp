/*
 * Connects the app's screens to the navigation by filling registries that other code reads later.
 * Screen builders go into ScreenBuilders, sheet hiders and consent routes into RouteTables, and
 * tabs into MainTabbar, while a few onboarding screens get functions from other families. Nothing
 * is built at registration: the lambdas run when a screen is asked for, with the store, context
 * and presenter of that request. registerAllRoutes runs the four groups once and then points the
 * route table hook at RouteTables::table.
 */
#include "App/Application/AppNavigation/AppRoutes.hpp"

#include "App/Application/AppNavigation/RouteTables.hpp"
#include "App/Application/AppNavigation/ScreenBuilders.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/TrackingConsent/AppTrackingConsent.hpp"
#include "App/UI/ClassDetails/ClassDetailsRoutes.hpp"
#include "App/UI/ClassFeedback/ClassFeedbackRoutes.hpp"
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "App/UI/CoursePicker/CardDetail/CardDetailVC.hpp"
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"
#include "App/UI/Home/HomeRoutes.hpp"
#include "App/UI/LegalUpdate/LegalUpdateRoutes.hpp"
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/UI/Player/PlayerRoutes.hpp"
#include "App/UI/Poses/PosesRoutes.hpp"
#include "App/UI/Profile/ProfileRoutes.hpp"
#include "App/UI/Profile/RemindersPopup/RemindersPopupVC.hpp"
#include "App/UI/ReviewFlow/ReviewFlowRoutes.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Mivell/Sources/Components/Legal/Consent/TrackingConsentRoutes.hpp"

#include <mutex>

namespace AppRoutes {

namespace {

using ScreenBuilders::Request;
using Controller = std::shared_ptr<UIKit::UIViewController>;

// The screen that a family's presenting instruction builds for `request`.
Controller presentedBy(const Sardel::NavigationInstruction& instruction, const Request& request) {
    // A family describes its screen as a navigation instruction. Only the Present kind carries a
    // builder, so that builder is taken out and run with the request's context.
    const auto* present = std::get_if<Sardel::NavigationInstruction::Present>(&instruction.kind);
    // Any other kind is a programming error. The stop must not return, because the next line reads
    // through the pointer.
    if (!present) ScreenBuilders::stop("A screen family's show instruction does not present a screen", __LINE__);
    return present->builder(request.context);
}

// Registers a route whose family gives a presenting instruction over a store.
void setPresenting(Screen screen, Sardel::NavigationInstruction (*show)(const std::shared_ptr<Vornic::AnyStore>&)) {
    // The show function is called on each request and not at registration, since it needs the
    // store, which only the request brings. It is a plain function pointer, so capturing it by
    // value is enough.
    ScreenBuilders::set(screen, [show](const Request& request) { return presentedBy(show(request.store), request); });
}

} // namespace

void registerShellRoutes() {
    using ScreenBuilders::Form;
    // Registered under Form::root, the form installRoot looks up. A builder stored under another
    // form would not be found there, and the installer would stop.
    ScreenBuilders::set(
        Screen::appSetup,
        [](const Request& request) -> Controller { return std::make_shared<AppSetupVC>(request.store, AppSetupLS{}, true); },
        Form::root);
    ScreenBuilders::set(
        Screen::mainTabbar, [](const Request& request) -> Controller { return MainTabbar::make(request.store); }, Form::root);
}

void registerOnboardingRoutes() {
    // A confirmed coach choice is tracked.
    Onboarding::OnboardingPickCoachVC::trackCoachSelected() = [] {
        return std::make_shared<const OnboardingMetrics::TrackCoachSelected>();
    };
    // The chat prepares its course card for the card detail's transition.
    Onboarding::OnboardingChatVC::isCardDetail() = [](const UIKit::UIViewController& screen) {
        return dynamic_cast<const CoursePicker::CardDetailVC*>(&screen) != nullptr;
    };
    using ScreenBuilders::Form;
    ScreenBuilders::set(
        Screen::onboarding, [](const Request& request) { return Onboarding::makeOnboardingRoot(request.store); },
        Form::root);
    // The chat at the step of the context; another context builds nothing, and
    // the installer stops on it.
    ScreenBuilders::set(
        Screen::onboardingChat,
        [](const Request& request) -> Controller {
            // The pointer form of any_cast gives null on another type, where the reference form
            // would throw. The type must match exactly: a context holding an int, for example, is
            // no Step and gives a null controller.
            const auto* step = std::any_cast<Onboarding::Step>(&request.context);
            if (!step) return nullptr;
            auto chat = std::make_shared<Onboarding::OnboardingChatVC>(request.store,
                                                                       Onboarding::OnboardingChatLocalState{}, false);
            // The local state is taken out, changed and put back, so the chat stands at the
            // requested step before anyone receives it.
            auto local = chat->localState();
            local.state = *step;
            chat->setLocalState(std::move(local));
            return chat;
        },
        Form::root);
}

void registerScreenBuilders() {
    // The families' builders check their contexts with the routes' texts
    // (RouteContext) and make their screens unconnected.
    ScreenBuilders::set(Screen::live, [](const Request& request) -> Controller {
        return PlayerRoutes::makeLiveVC(request.store, request.context);
    });
    // The request's context goes on unread; the family's function decides what it accepts.
    ScreenBuilders::set(Screen::poseDetail, [](const Request& request) {
        return PosesRoutes::makePoseDetail(request.store, request.context);
    });
    // Used for families that offer a presenting instruction in place of a make function; both ways
    // end as a builder in the same registry.
    setPresenting(Screen::meetOndessa, Onboarding::showMeetOndessaInstruction);

    ScreenBuilders::set(Screen::coursePicker,
                        [](const Request& request) -> Controller { return CoursePickerRoutes::makeCoursePicker(request.store); });
    ScreenBuilders::set(Screen::coursePickerDetail, [](const Request& request) {
        return CoursePickerRoutes::makeCoursePickerDetail(request.store, request.context);
    });
    ScreenBuilders::set(Screen::cardDetail,
                        [](const Request& request) { return CoursePickerRoutes::makeCardDetail(request.store, request.context); });
    ScreenBuilders::set(Screen::coachPopup, [](const Request& request) {
        return CoursePickerRoutes::makeCoachPopup(request.store, request.context);
    });
    // The second builder for the coach popup. The form is part of the lookup, so it stands beside
    // the standard one: the tab bar's table gets the first, the onboarding chat's table this one.
    ScreenBuilders::set(
        Screen::coachPopup,
        [](const Request& request) { return CoursePickerRoutes::makeOnboardingCoachPopup(request.store, request.context); },
        ScreenBuilders::Form::onboarding);
    // Has its own setter, as the picker is hidden through the controller that presents it and not
    // by moving the sheet itself.
    RouteTables::setCoursePickerHider([](UIKit::UIViewController& sheet, std::function<void()> then) {
        auto presenter = sheet.presentingViewController();
        // With no presenter there is nothing to hide, and the continuation runs at once so that
        // the navigation still completes. It is called untested, so callers must pass a function
        // that isn't empty.
        if (!presenter) {
            then();
            return;
        }
        CoursePickerRoutes::hideCoursePicker(*presenter, std::move(then));
    });

    ScreenBuilders::set(Screen::customizeSettings, [](const Request& request) -> Controller {
        return ClassSettingsRoutes::makeCustomizeSettings(request.store, request.context);
    });
    ScreenBuilders::set(Screen::classSettingsConfirmation, [](const Request& request) -> Controller {
        return ClassSettingsRoutes::makeClassSettingsConfirmation(request.store, request.context);
    });
    ScreenBuilders::set(Screen::courseSettingsConfirmation, [](const Request& request) -> Controller {
        return ClassSettingsRoutes::makeCourseSettingsConfirmation(request.store, request.context);
    });
    // These three sheets get a hider to run before their dismissal. Without one, the hide would
    // only wait for the fixed sheet delay.
    RouteTables::setSheetHider(Screen::customizeSettings,
                               RouteTables::localStateSheetHider<ClassSettings::CustomizeSettingsVC>());
    RouteTables::setSheetHider(Screen::classSettingsConfirmation,
                               RouteTables::localStateSheetHider<ClassSettings::ClassSettingsConfirmationVC>());
    RouteTables::setSheetHider(Screen::courseSettingsConfirmation,
                               RouteTables::localStateSheetHider<ClassSettings::CourseSettingsConfirmationVC>());
    ScreenBuilders::set(Screen::freeClassPicker,
                        [](const Request& request) -> Controller { return ClassSettingsRoutes::makeFreeClassPicker(request.store); });

    ScreenBuilders::set(Screen::classDetails, [](const Request& request) -> Controller {
        return ClassDetailsRoutes::makeClassDetails(request.store, request.context);
    });
    ScreenBuilders::set(Screen::classFeedback, [](const Request& request) -> Controller {
        return ClassFeedbackRoutes::makeClassFeedback(request.store, request.context);
    });
    ScreenBuilders::set(Screen::feedback,
                        [](const Request& request) -> Controller { return ClassFeedbackRoutes::makeFeedback(request.store); });

    setPresenting(Screen::aboutYou, ProfileRoutes::showAboutYou);
    // One lambda serves three sheets; it captures the loop's value by copy, so each builder keeps
    // its own screen. These sheets also need the presenter of the request.
    for (Screen sheet : {Screen::changeName, Screen::changeGender, Screen::changeBirthYear})
        ScreenBuilders::set(sheet, [sheet](const Request& request) {
            return ProfileRoutes::makeEditSheet(sheet, request.store, request.presenter);
        });
    setPresenting(Screen::changeCoach, ProfileRoutes::showChangeCoach);
    setPresenting(Screen::remindersSettings, ProfileRoutes::showRemindersSettings);
    setPresenting(Screen::pickerPopup, ProfileRoutes::showPickerPopup);
    setPresenting(Screen::remindersPopup, ProfileRoutes::showRemindersPopup);
    // Used by the tab bar's hide of the popup, which looks the hider up by screen.
    RouteTables::setSheetHider(Screen::remindersPopup, RouteTables::localStateSheetHider<RemindersPopupVC>());

    setPresenting(Screen::legalUpdate, LegalUpdate::showLegalUpdateInstruction);
    setPresenting(Screen::reviewFlow, ReviewFlow::showReviewFlowInstruction);

    // Registers a function and not a finished list, because the routes depend on the store of the
    // screen whose table is being made.
    RouteTables::setConsentRoutes([](const std::shared_ptr<Vornic::AnyStore>& store) {
        return Mivell::TrackingConsentScreenRoutes::routes(
            store, Mivell::trackingConsentAdoption<AppState, AppTrackingConsent>());
    });
}

void registerTabRoutes() {
    // Assigns the whole list, so a second call replaces the tabs and doesn't double them. The
    // order is profile, home, poses; moving an entry changes its position in the list.
    MainTabbar::registeredTabs() = {
        [](std::shared_ptr<Vornic::AnyStore> store) -> std::shared_ptr<UIKit::UIViewController> {
            return ProfileRoutes::makeProfile(std::move(store));
        },
        [](std::shared_ptr<Vornic::AnyStore> store) -> std::shared_ptr<UIKit::UIViewController> {
            return HomeRoutes::makeHome(std::move(store));
        },
        [](std::shared_ptr<Vornic::AnyStore> store) -> std::shared_ptr<UIKit::UIViewController> {
            return PosesRoutes::makePosesList(std::move(store));
        },
    };
}

void registerAllRoutes() {
    static std::once_flag once;
    // Later calls skip the registrations, and a concurrent call waits until the first has
    // finished. If a registration throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        registerScreenBuilders();
        registerShellRoutes();
        registerOnboardingRoutes();
        registerTabRoutes();
    });
    // Every routable screen reads its table through the hook, from RouteTables.
    RouteTableHook::maker() = RouteTables::table;
}

} // namespace AppRoutes
