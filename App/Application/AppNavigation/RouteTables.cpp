/*
 * Answers, for one screen, which routes it can show or hide and how. table() collects the entries
 * in a Tables object: shows are made from the builders registered in ScreenBuilders, hides from
 * dismissal options or from the custom instructions defined here. Functions registered at launch
 * live in one shared Hooks object behind a mutex; they are copied out under the lock and run
 * without it. The custom hides hold their controller weakly, look again at what is on screen when
 * they run, and still complete when nothing is left to dismiss.
 */
#include "App/Application/AppNavigation/RouteTables.hpp"

#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Profile/ProfileRoutes.hpp"
#include "App/UI/ReviewFlow/ReviewFlowRoutes.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <map>
#include <mutex>
#include <string>

namespace RouteTables {
namespace {

using Sardel::NavigationInstruction;
using Sardel::NavigationRequest;
using ControllerPtr = std::shared_ptr<UIKit::UIViewController>;

// Shared by the whole process. The mutex guards all three members, and as std::mutex is not
// recursive, no function that locks it may be called while it is held.
struct Hooks {
    std::mutex mutex;
    std::map<Screen, SheetHider> sheets;
    SheetHider coursePicker;
    ConsentRoutes consent;
};

// A function-local static is built on first use, so hooks may be registered from other files
// regardless of the order of static initialisation.
Hooks& hooks() {
    static Hooks shared;
    return shared;
}

void log(const std::string& message) { Runtime::Log::write(Runtime::Log::Level::error, "Zave", "Navigation", message); }

// The controller must already be owned by a shared_ptr, or shared_from_this throws. A table that
// needs this can't be made from the controller's constructor.
ControllerPtr shared(UIKit::UIViewController& controller) {
    return std::static_pointer_cast<UIKit::UIViewController>(controller.shared_from_this());
}

// Gives an empty string for null and for controllers that are not routable, so these match no real
// route.
std::string routeIdOf(const ControllerPtr& controller) {
    auto* routable = dynamic_cast<Sardel::Routable*>(controller.get());
    return routable ? routable->routeId() : std::string();
}

// Dismisses `screen` (and what it presents) without animation, then completes.
void dismissWithoutAnimation(const ControllerPtr& screen, Sardel::Completion completion) {
    // The dismissal is asked of the presenter, which takes down the screen with whatever stands on
    // it. A screen that nobody presents counts as gone, and the completion runs at once.
    if (auto presenting = screen->presentingViewController()) presenting->dismiss(false, std::move(completion));
    else if (completion) completion();
}

// The screen `builder` makes for a presentation. Builders make their screens
// unconnected; a presented screen follows the store from then on, as a root
// does once it is installed.
ControllerPtr buildPresented(const ScreenBuilders::Builder& builder, const ScreenBuilders::Request& request) {
    auto controller = builder(request);
    // The cast gives null both for a null controller and for one that isn't store-driven; either
    // is returned untouched.
    if (auto screen = std::dynamic_pointer_cast<Sardel::AnyViewController>(controller)) screen->setConnected(true);
    return controller;
}

// Collects a table's entries; presenting entries without a builder are left out.
class Tables {
public:
    // Keeps a reference to the screen, so the object is meant to live only as long as the call
    // that makes the table.
    Tables(UIKit::UIViewController& screen, std::shared_ptr<Vornic::AnyStore> store)
        : screen_(screen), store_(std::move(store)) {}

    void present(Screen target, ScreenBuilders::Form form = ScreenBuilders::Form::standard) {
        // Looked up while the table is made: a builder registered later shows up only in tables
        // made after it.
        auto builder = ScreenBuilders::find(target, form);
        if (!builder) return;
        auto* presenter = &screen_;
        table_.add(NavigationRequest::show(routeId(target)),
                   NavigationInstruction::present([builder, store = store_, presenter](const std::any& context) {
                       return buildPresented(builder, ScreenBuilders::Request{store, context, presenter});
                   }));
    }
    // The same through the transition library, for screens whose views
    // move into those of the screen under them.
    void presentWithTransition(Screen target) {
        // Takes the standard form only; unlike present, it offers no choice of form.
        auto builder = ScreenBuilders::find(target, ScreenBuilders::Form::standard);
        if (!builder) return;
        auto* presenter = &screen_;
        table_.add(NavigationRequest::show(routeId(target)),
                   CoursePickerRoutes::presentWithTransition(
                       [builder, store = store_, presenter](const std::any& context) {
                           return buildPresented(builder, ScreenBuilders::Request{store, context, presenter});
                       },
                       shared(screen_)));
    }
    void dismiss(Screen target, std::uint8_t option) {
        table_.add(NavigationRequest::hide(routeId(target)), NavigationInstruction::dismiss(option));
    }
    void add(NavigationRequest request, NavigationInstruction instruction) {
        table_.add(std::move(request), std::move(instruction));
    }
    // The consent component's routes: both, or only its banner.
    void consent(bool bannerOnly = false) {
        ConsentRoutes routes;
        {
            // Only the copy is made under the lock. Running the function under it could deadlock
            // if the function used one of the setters.
            std::lock_guard lock(hooks().mutex);
            routes = hooks().consent;
        }
        if (!routes) return;
        // With bannerOnly, just the request to show the banner passes the filter. Onboarding uses
        // it that way, while the tab bar takes all the entries.
        for (auto& [request, instruction] : routes(store_))
            if (!bannerOnly || request == NavigationRequest::show("TrackingConsentScreen.banner"))
                table_.add(request, instruction);
    }
    // Moves the table out, so this must be the last call on the object.
    Sardel::RouteTable take() { return std::move(table_); }

private:
    UIKit::UIViewController& screen_;
    std::shared_ptr<Vornic::AnyStore> store_;
    Sardel::RouteTable table_;
};

} // namespace

void afterSheetDelay(std::function<void()> then) {
    // An empty function is dropped here, before it could be queued and fail when called.
    if (!then) return;
    // Returns at once; the function runs later on the main queue, where UIKit work has to be done.
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + sheetDelay, std::move(then));
}

void setSheetHider(Screen screen, SheetHider hider) {
    std::lock_guard lock(hooks().mutex);
    // An empty hider removes the entry, so a stored hider is always callable.
    if (hider) hooks().sheets[screen] = std::move(hider);
    else hooks().sheets.erase(screen);
}

SheetHider sheetHider(Screen screen) {
    std::lock_guard lock(hooks().mutex);
    auto found = hooks().sheets.find(screen);
    // Returns a copy, which stays valid and can run unlocked even if the entry is replaced or
    // erased meanwhile. An unknown screen gives an empty function.
    return found == hooks().sheets.end() ? SheetHider() : found->second;
}

void setCoursePickerHider(SheetHider hider) {
    std::lock_guard lock(hooks().mutex);
    hooks().coursePicker = std::move(hider);
}

void setConsentRoutes(ConsentRoutes routes) {
    std::lock_guard lock(hooks().mutex);
    hooks().consent = std::move(routes);
}

// Clears only the hooks kept here; the builders in ScreenBuilders stay registered.
void clearHooks() {
    std::lock_guard lock(hooks().mutex);
    hooks().sheets.clear();
    hooks().coursePicker = nullptr;
    hooks().consent = nullptr;
}

// Gives an instruction only if the bar itself presents the wanted sheet at this moment. If the bar
// presents the class details and these present the reminders popup, for example, a request for the
// popup finds "classDetails" in front, logs the mismatch and gives nothing.
std::optional<NavigationInstruction> tabbarSheetHide(Screen presented, UIKit::UIViewController& bar) {
    const std::string id = routeId(presented);
    auto current = bar.presentedViewController();
    if (!current || routeIdOf(current) != id) {
        // Only worth a line when the route is on screen: someone may ask the
        // bar to hide it while it presents another screen.
        if (current) {
            for (const auto& controller : Sardel::controllersOnScreen(current))
                if (routeIdOf(controller) == id) {
                    log("Hiding \"" + id + "\" is not handled by the tab bar: it presents \"" + routeIdOf(current) +
                        "\"");
                    // One line is enough, even if several controllers carry the same identifier.
                    break;
                }
        }
        return std::nullopt;
    }
    // Weak, so that a table kept somewhere doesn't keep the tab bar alive.
    std::weak_ptr<UIKit::UIViewController> weakBar = shared(bar);
    return NavigationInstruction::custom([weakBar, presented](const std::string&, const std::string&, bool,
                                                              const std::any&, Sardel::Completion completion) {
        // The presented sheet is read again, since time may have passed between making the table
        // and running the entry. With the bar or the sheet gone, the hide counts as done.
        auto self = weakBar.lock();
        auto sheet = self ? self->presentedViewController() : nullptr;
        if (!sheet) {
            if (completion) completion();
            return;
        }
        SheetHider hider;
        // The course picker's hider has its own slot, read under a lock taken here. The other
        // branch must stay outside that lock, because sheetHider takes the same mutex.
        if (presented == Screen::coursePicker) {
            std::lock_guard lock(hooks().mutex);
            hider = hooks().coursePicker;
        } else {
            hider = sheetHider(presented);
        }
        // Runs after the sheet has been hidden, perhaps much later, so the bar and its
        // presentation are tested once more. The dismissal isn't animated, as any motion was the
        // hider's part.
        auto dismissAll = [weakBar, completion] {
            auto liveBar = weakBar.lock();
            if (!liveBar || !liveBar->presentedViewController()) {
                if (completion) completion();
                return;
            }
            liveBar->dismiss(false, completion);
        };
        // A hider must call the function it is given: the dismissal and the completion both hang
        // on it.
        if (hider) hider(*sheet, dismissAll);
        else dismissAll();
    });
}

// Asks the bar to dismiss, which takes down the whole stack above it and not just the top screen.
// Unlike the sheet hides, it passes on the caller's choice of animation.
NavigationInstruction tabbarDismiss(UIKit::UIViewController& bar) {
    std::weak_ptr<UIKit::UIViewController> weak = shared(bar);
    return NavigationInstruction::custom(
        [weak](const std::string&, const std::string&, bool animated, const std::any&, Sardel::Completion completion) {
            auto self = weak.lock();
            if (!self || !self->presentedViewController()) {
                if (completion) completion();
                return;
            }
            self->dismiss(animated, std::move(completion));
        });
}

// For a screen that handles its own hide: first the sheet goes, then the controller is dismissed.
// The animated flag is ignored, as the sheet's own movement stands in for it.
NavigationInstruction hideWithAnimation(Screen id, UIKit::UIViewController& screen) {
    std::weak_ptr<UIKit::UIViewController> weak = shared(screen);
    return NavigationInstruction::custom([weak, id](const std::string&, const std::string&, bool, const std::any&,
                                                    Sardel::Completion completion) {
        auto self = weak.lock();
        if (!self) {
            if (completion) completion();
            return;
        }
        // Holds the screen weakly across the wait, so a screen released meanwhile is not kept
        // alive just to be dismissed.
        auto afterSheet = [weak, id, completion] {
            auto liveScreen = weak.lock();
            if (!liveScreen) {
                // Released meanwhile: nothing is left to dismiss, the hide is over.
                log("Hiding \"" + routeId(id) + "\": the screen was released before it was dismissed");
                if (completion) completion();
                return;
            }
            dismissWithoutAnimation(liveScreen, completion);
        };
        // Without a registered hider, the fixed sheet delay takes the place of the end of the
        // movement.
        if (auto hider = sheetHider(id)) hider(*self, std::move(afterSheet));
        else afterSheetDelay(std::move(afterSheet));
    });
}

NavigationInstruction replacingRoot(NavigationInstruction replacement) {
    // Only custom instructions can be wrapped, since the check has to run before their function;
    // any other kind is returned unchanged.
    auto* custom = std::get_if<NavigationInstruction::Custom>(&replacement.kind);
    if (!custom) return replacement;
    // The function is copied into the wrapper because the pointer refers to the parameter, which
    // ends with this call.
    return NavigationInstruction::custom([perform = custom->perform](const std::string& id, const std::string& from,
                                                                      bool animated, const std::any& context,
                                                                      Sardel::Completion completion) {
        // Tested when the navigation runs and not when the table is made, as the key window can
        // change between the two. The completion is still called, so the caller isn't left
        // waiting.
        if (!UIKit::UIWindow::keyWindow()) {
            log("Showing \"" + id + "\": there is no key window to replace the root of");
            if (completion) completion();
            return;
        }
        perform(id, from, animated, context, std::move(completion));
    });
}

// Makes a new table on each call. For the tab bar the result depends on what it presents at that
// moment, so such a table shouldn't be kept for later navigations.
Sardel::RouteTable table(Screen handler, UIKit::UIViewController& screen, const std::shared_ptr<Vornic::AnyStore>& store) {
    using Form = ScreenBuilders::Form;
    Tables t(screen, store);
    switch (handler) {
    case Screen::mainTabbar:
        t.present(Screen::coursePicker);
        // These hides are added only while the bar presents that sheet itself. Otherwise the table
        // has no such entry, and the request is left to other screens.
        for (Screen sheet : {Screen::coursePicker, Screen::remindersPopup})
            if (auto hide = tabbarSheetHide(sheet, screen)) t.add(NavigationRequest::hide(routeId(sheet)), *hide);
        t.present(Screen::remindersPopup);
        t.present(Screen::freeClassPicker);
        t.dismiss(Screen::freeClassPicker, 1);
        t.present(Screen::classDetails);
        t.dismiss(Screen::classDetails, 1);
        t.present(Screen::customizeSettings);
        t.present(Screen::coachPopup);
        t.present(Screen::reviewFlow);
        t.dismiss(Screen::reviewFlow, 1);
        for (Screen shown : {Screen::changeCoach, Screen::meetOndessa, Screen::aboutYou, Screen::remindersSettings,
                             Screen::pickerPopup, Screen::live, Screen::feedback, Screen::legalUpdate})
            t.present(shown);
        // Goes through the bar and not through a dismiss option, so whatever stands above the
        // class is taken down with it.
        t.add(NavigationRequest::hide(routeId(Screen::live)), tabbarDismiss(screen));
        // The feedback chat's steps stand over the class screen and its
        // details: hiding the chat brings the tab bar back, as hiding the class does.
        t.add(NavigationRequest::hide(routeId(Screen::classFeedback)), tabbarDismiss(screen));
        t.consent();
        break;
    case Screen::coursePicker:
        // The list's cards move into the detail's.
        t.presentWithTransition(Screen::coursePickerDetail);
        t.presentWithTransition(Screen::cardDetail);
        break;
    case Screen::coursePickerDetail:
        // Dismissal option 0 of the detail screens: back through the transition.
        t.add(NavigationRequest::hide(routeId(handler)), CoursePickerRoutes::dismissWithTransition(shared(screen)));
        t.dismiss(Screen::reviewFlow, 1);
        break;
    case Screen::customizeSettings:
        t.present(Screen::classSettingsConfirmation);
        t.present(Screen::courseSettingsConfirmation);
        // The sheet answers for its own hide, wherever it was presented from: both the tab bar and
        // the class details can show it.
        t.add(NavigationRequest::hide(routeId(handler)), hideWithAnimation(handler, screen));
        break;
    case Screen::classSettingsConfirmation:
    case Screen::courseSettingsConfirmation:
        t.add(NavigationRequest::hide(routeId(handler)), hideWithAnimation(handler, screen));
        break;
    case Screen::cardDetail:
        t.add(NavigationRequest::hide(routeId(handler)), CoursePickerRoutes::dismissWithTransition(shared(screen)));
        break;
    case Screen::classDetails:
        t.present(Screen::customizeSettings);
        t.present(Screen::poseDetail);
        t.present(Screen::live);
        t.dismiss(Screen::live, 1);
        t.dismiss(Screen::reviewFlow, 1);
        break;
    case Screen::live: t.present(Screen::classFeedback); break;
    // A feedback step can show the next step of the same route, so the chat grows as a stack. The
    // steps have no hide of their own here; the tab bar's entry removes them together.
    case Screen::classFeedback: t.present(Screen::classFeedback); break;
    case Screen::posesList:
        t.present(Screen::poseDetail);
        t.dismiss(Screen::reviewFlow, 1);
        break;
    case Screen::poseDetail:
        t.dismiss(Screen::poseDetail, 1);
        t.dismiss(Screen::reviewFlow, 1);
        break;
    case Screen::onboarding:
        // The coach picker takes the welcome screen's place as the root.
        t.add(NavigationRequest::show(routeId(Screen::onboardingPickCoach)),
              Onboarding::showOnboardingPickCoachInstruction(store));
        t.consent(true);
        break;
    case Screen::onboardingPickCoach:
        t.dismiss(Screen::onboardingPickCoach, 0);
        // Replaces the root and presents nothing, hence the test for a key window around it.
        t.add(NavigationRequest::show(routeId(Screen::onboardingChat)),
              replacingRoot(Onboarding::showOnboardingChatInstruction(store)));
        break;
    case Screen::onboardingChat:
        // The chat can show itself again: the new chat takes the old one's place as root.
        t.add(NavigationRequest::show(routeId(Screen::onboardingChat)),
              replacingRoot(Onboarding::showOnboardingChatInstruction(store)));
        t.presentWithTransition(Screen::cardDetail);
        // Asks for the onboarding form of the popup; the standard one would come from the course
        // picker's builder.
        t.present(Screen::coachPopup, Form::onboarding);
        break;
    case Screen::reviewFlow:
        t.present(Screen::reviewFlow);
        // The step in front is asked first: it takes every step down at once.
        t.add(NavigationRequest::hide(routeId(handler)), ReviewFlow::hideReviewFlowInstruction());
        break;
    case Screen::aboutYou:
        t.present(Screen::changeName);
        t.present(Screen::changeGender);
        t.present(Screen::changeBirthYear);
        t.dismiss(Screen::aboutYou, 1);
        break;
    case Screen::coachPopup:
    case Screen::changeCoach:
    case Screen::meetOndessa:
    case Screen::changeName:
    case Screen::changeGender:
    case Screen::changeBirthYear:
    case Screen::remindersSettings:
    case Screen::pickerPopup:
    case Screen::feedback:
    // These screens present nothing themselves and only know how to dismiss their own route.
    case Screen::legalUpdate: t.dismiss(handler, 1); break;
    case Screen::remindersPopup:
        // Asked before the tab bar, wherever it stands: it slides out and goes.
        t.add(NavigationRequest::hide(routeId(handler)), ProfileRoutes::popupHidesItself(shared(screen)));
        break;
    case Screen::appSetup:
    case Screen::loading:
    // Empty tables: requests made here have to be handled by another screen or by the root
    // installer.
    case Screen::freeClassPicker: break;
    }
    return t.take();
}

} // namespace RouteTables
