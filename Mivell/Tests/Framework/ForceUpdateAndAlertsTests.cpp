/*
 * Each test builds a Harness, whose fake phone and recording store stand in for the system and the
 * app, dispatches one action and pumps the main queue until the action's promise settles or an
 * alert appears. The outcome is then read from what the phone recorded, from the store's state and
 * from the number of actions dispatched by type. Side effects may run beside the test, so results
 * are awaited, not read straight after a dispatch. Tests about delays hold the main clock and move
 * it by hand. Some alert tests skip the store and tap a controller made directly from the model.
 */
#include "Mivell/Sources/Common/Presentation/Alerts.hpp"
#include "Mivell/Sources/Common/Presentation/OpenURL.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Components/ForceUpdater/ForceUpdater.hpp"
#include "Mivell/Sources/Components/Launch/MivellRootInstaller.hpp"
#include "Mivell/Tests/Framework/FrameworkHarness.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/UIKit/Controls/UIPasteboard.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace FrameworkHarness;
namespace ForceUpdater = Mivell::ForceUpdater;

namespace {

// Writes the minimum straight into the state. It has to be applied before the check is dispatched,
// since the check compares against what the state holds then.
struct SetMinimumVersion final : Mivell::MivellStateUpdater {
    explicit SetMinimumVersion(Mivell::SemanticVersion version) : version(version) {}
    Mivell::SemanticVersion version;
    void updateState(Mivell::InternalMivellState& state) const override {
        state.forceUpdaterState().minRequiredBuildVersion = version;
    }
};

// Looks just one level above `top`, and gives null both when nothing is presented and when the
// presented controller is not an alert. `phone.top` must not be null here.
std::shared_ptr<UIKit::UIAlertController> presentedAlert(const Phone& phone) {
    return std::dynamic_pointer_cast<UIKit::UIAlertController>(phone.top->presentedViewController());
}

// A button without a title gives an empty string, so positions in the list still match the indexes
// that tapAction takes.
std::vector<std::string> titles(const UIKit::UIAlertController& alert) {
    std::vector<std::string> found;
    for (const auto& action : alert.actions()) found.push_back(action->title().value_or(""));
    return found;
}

// The front-most alert on screen.
std::shared_ptr<UIKit::UIAlertController> frontAlert(const Phone& phone) {
    // Unlike presentedAlert this climbs the whole chain, so it finds an alert presented over
    // another one. It needs a `top` to start from.
    std::shared_ptr<UIKit::UIViewController> front = phone.top;
    while (front->presentedViewController()) front = front->presentedViewController();
    return std::dynamic_pointer_cast<UIKit::UIAlertController>(front);
}

// Under manual time: lets side effects run and moves the clock in small
// steps until `condition` holds (at most `seconds` of manual time).
bool advanceUntil(const std::function<bool()>& condition, double seconds) {
    // With `seconds` at 2.0 this makes about 200 steps of 0.01. Small steps let work that is
    // queued by one timer run before the clock reaches the next.
    for (double passed = 0; passed <= seconds; passed += 0.01) {
        // Time stands still during these rounds. The yield gives side effects on other threads a
        // chance to queue their main-queue work before the clock moves on.
        for (int spin = 0; spin < 200 && !condition(); ++spin) {
            TestSupport::drainMainQueue();
            std::this_thread::yield();
        }
        if (condition()) return true;
        Dispatch::MainClock::advance(0.01);
    }
    // The loop ends with an advance, so what that last step brought about is looked at once more.
    return condition();
}

// Puts the main queue on the manual clock for one test.
struct ManualMainClock {
    // A failed ASSERT returns from the test early, and the destructor still brings real time back
    // for the tests that follow. Declared before the Harness, it is destroyed after it.
    ManualMainClock() { Dispatch::MainClock::useManualTime(); }
    ~ManualMainClock() { Dispatch::MainClock::useRealTime(); }
};

} // namespace

TEST(ForceUpdate, TheAlertShowsOnlyWhenTheAppIsOlderThanTheMinimum) {
    struct Case {
        const char* current;
        const char* minimum;
        bool alert;
    };
    // An equal version is new enough. The 2.10.0 row shows that parts compare as numbers: 10 is
    // above 9, while as text "2.10.0" would sort before "2.9.9" and raise the alert.
    for (const auto& [current, minimum, alert] : std::initializer_list<Case>{{"2.3.1", "0.0.0", false},
                                                                             {"2.3.1", "2.3.1", false},
                                                                             {"2.10.0", "2.9.9", false},
                                                                             {"2.3.1", "2.3.2", true},
                                                                             {"2.3.1", "2.4.0", true},
                                                                             {"2.3.1", "3.0.0", true}}) {
        // A fresh harness for each row starts the action counts at zero and the state without the
        // previous minimum.
        Harness h;
        h.phone->appVersion = current;
        h.apply(SetMinimumVersion(Mivell::SemanticVersion(minimum)));
        auto done = h.store->dispatch(ForceUpdater::Bootstrap());
        // Either end stops the wait. Without an alert the promise settles, but with one it stays
        // pending until a tap, so waiting for the promise alone would never succeed in the last
        // three rows.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !done.isPending() || presentedAlert(*h.phone); }))
            << current << " against " << minimum;
        EXPECT_EQ(presentedAlert(*h.phone) != nullptr, alert) << current << " against " << minimum;
        // The event's side effect runs beside the alert's: the alert can come first.
        if (alert) TestSupport::pumpMainQueueUntil([&] { return h.count<ForceUpdater::TrackForceUpdateDisplayed>() > 0; });
        EXPECT_EQ(h.count<ForceUpdater::TrackForceUpdateDisplayed>(), alert ? 1u : 0u);
        if (!alert) {
            // The first half says that the promise has settled, the second that it settled with
            // success.
            EXPECT_TRUE(done.result() && *done.result());
            EXPECT_EQ(h.appSetup().mivellStatuses.forceUpdater, Status::ready());
        } else {
            EXPECT_TRUE(done.isPending()) << "the set-up waits while the alert is untapped";
            EXPECT_TRUE(h.appSetup().mivellStatuses.forceUpdater.isLoading());
        }
    }
}

TEST(ForceUpdate, ATapOpensTheStoreFailsTheStepAndShowsTheAlertAgainAfterATenthOfASecond) {
    ManualMainClock clock;
    Harness h;
    // The key makes the phone say that it can open the scheme, and the value is what opening it
    // then reports.
    h.phone->openAnswers["itms-apps"] = true;
    h.apply(SetMinimumVersion(Mivell::SemanticVersion("9.0.0")));
    auto done = h.store->dispatch(ForceUpdater::Bootstrap());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return presentedAlert(*h.phone) != nullptr; }));
    auto first = presentedAlert(*h.phone);
    EXPECT_EQ(first->alertTitle(), "Update needed");
    EXPECT_EQ(first->message(), "This version is too old");
    EXPECT_EQ(titles(*first), std::vector<std::string>{"Go to store"});

    // Capturing starts before the tap, because the failure it causes is printed while the queue is
    // being pumped.
    testing::internal::CaptureStdout();
    first->tapAction(0);
    // Nothing on this road waits for the clock: the 0.1 s counts from the tap.
    // The tap's three dispatches (the tracking, the store's page, the step's
    // failure) are each handled on their own; all of them are waited for.
    const bool settled = TestSupport::pumpMainQueueUntil([&] {
        return !done.isPending() && !h.phone->opened.empty() && h.count<ForceUpdater::TrackUserOpenedAppStore>() > 0;
    });
    // Taken before the assertion on `settled`: a failed ASSERT would leave the test with the
    // output still captured.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(settled);
    EXPECT_NE(printed.find("Bootstrap of force updater failed with Failed: Please update the app"),
              std::string::npos);
    // The promise has settled, but with an error: the tap counts as a failed step even though the
    // store's page opened.
    ASSERT_TRUE(done.result() && !*done.result());
    EXPECT_EQ(done.result()->error().localizedDescription(), "Failed: Please update the app");
    const Status status = h.appSetup().mivellStatuses.forceUpdater;
    ASSERT_TRUE(status.isFailed());
    EXPECT_EQ(status.error()->errorDescription(), "Failed: Please update the app");
    EXPECT_EQ(h.phone->opened, std::vector<std::string>{"itms-apps://apps.store/us/app/pages/id123"});
    EXPECT_EQ(h.count<ForceUpdater::TrackUserOpenedAppStore>(), 1u);

    // Brings manual time to 0.09 s after the tap, just short of the 0.1 s delay, so the count of
    // presentations must still be 1. The next advance goes well past it.
    Dispatch::MainClock::advance(0.09);
    EXPECT_EQ(h.count<ForceUpdater::PresentAndWaitForAlert>(), 1u) << "not yet";
    Dispatch::MainClock::advance(1.0);
    // The first alert may still be found on screen, so only a different controller counts as the
    // second presentation.
    ASSERT_TRUE(advanceUntil([&] {
        auto again = frontAlert(*h.phone);
        return again && again != first;
    }, 2.0));
    EXPECT_EQ(h.count<ForceUpdater::PresentAndWaitForAlert>(), 2u);
    EXPECT_EQ(h.count<ForceUpdater::TrackForceUpdateDisplayed>(), 1u) << "once per check, not per presentation";
    // Showing the alert again does not put the step back to loading.
    EXPECT_TRUE(h.appSetup().mivellStatuses.forceUpdater.isFailed());
}

TEST(ForceUpdate, TheStorePageAddressEndsWithTheIdentifier) {
    EXPECT_EQ(Mivell::storePageURL("123").absoluteString(), "itms-apps://apps.store/us/app/pages/id123");
    // The optional second argument is appended as it stands, after the identifier.
    EXPECT_EQ(Mivell::storePageURL("123", std::string("?action=write-review")).absoluteString(),
              "itms-apps://apps.store/us/app/pages/id123?action=write-review");
    // The space keeps the address from parsing as a URL, and that is expected to be fatal instead
    // of giving an empty result.
    ZAVE_EXPECT_FATAL((void)Mivell::storePageURL("1 2"), "Cannot create URL from template");
}

TEST(Alerts, ButtonsFollowTheModelsOrderWithTheirStylesEnabledFlagsAndTextFields) {
    Harness h;
    using Style = UIKit::UIAlertAction::Style;
    std::string typed;
    // The cancel button is passed apart from the other actions and is expected after them. The
    // second action has no handler and is disabled.
    Mivell::AlertModel model{"Title", "Message",
                             {{"First", Style::defaultStyle, true,
                               [&typed](UIKit::UIAlertController& alert, UIKit::UIAlertAction&) {
                                   // The field is read when the button is tapped, not when the
                                   // alert is built, so text entered in between is seen.
                                   typed = alert.textFields().at(1)->text;
                               }},
                              {"Second", Style::destructive, false, nullptr}},
                             {[](UIKit::UIAlertTextField& field) { field.placeholder = "name"; },
                              [](UIKit::UIAlertTextField& field) { field.placeholder = "year"; }},
                             Mivell::AlertAction::cancel("Cancel")};
    auto done = h.store->dispatch(Mivell::PresentAlert(model));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return presentedAlert(*h.phone) != nullptr; }));
    // No button has been tapped yet: this dispatch completes without waiting for an answer, unlike
    // the force updater's alert.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); }));
    EXPECT_TRUE(*done.result());
    auto alert = presentedAlert(*h.phone);
    EXPECT_EQ(alert->preferredStyle(), UIKit::UIAlertController::Style::alert);
    EXPECT_EQ(titles(*alert), (std::vector<std::string>{"First", "Second", "Cancel"}));
    std::vector<std::pair<Style, bool>> buttons;
    for (const auto& action : alert->actions()) buttons.emplace_back(action->style(), action->isEnabled);
    EXPECT_EQ(buttons, (std::vector<std::pair<Style, bool>>{
                           {Style::defaultStyle, true}, {Style::destructive, false}, {Style::cancel, true}}));
    ASSERT_EQ(alert->textFields().size(), 2u);
    EXPECT_EQ(alert->textFields()[0]->placeholder, "name");
    // Typed before the tap, as the first button's handler copies this field into `typed`.
    alert->textFields()[1]->text = "1990";
    alert->tapAction(0);
    EXPECT_EQ(typed, "1990");
}

TEST(Alerts, WithNothingOnScreenTheAlertWaitsForAViewControllerAndTheWaitIsReported) {
    ManualMainClock clock;
    Harness h;
    // Keeps the controller alive while the phone has none, so that the same one can be put back
    // later.
    auto screen = h.phone->top;
    h.phone->top = nullptr;
    auto done = h.store->dispatch(Mivell::PresentAlert({"Late", "", {}, {}, Mivell::AlertAction::cancel("OK")}));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        // Debug events are appended under this mutex. The lock is released at the end of each
        // check, which lets the writer in between two of them.
        std::lock_guard lock(h.phone->mutex);
        return !h.phone->debugEvents.empty();
    }));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); }));
    EXPECT_TRUE(*done.result()) << "the dispatch completes before the alert is shown";
    // Half a second passes with nothing on screen. Once the controller is back, 0.2 s more must be
    // enough for the waiting alert to appear.
    Dispatch::MainClock::advance(0.5);
    h.phone->top = screen;
    Dispatch::MainClock::advance(0.2);
    auto alert = presentedAlert(*h.phone);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Late");
    std::lock_guard lock(h.phone->mutex);
    // The recorded text is the category, a colon and the message. Comparing the whole list shows
    // that the long wait did not report itself again.
    EXPECT_EQ(h.phone->debugEvents, std::vector<std::string>{"Mivell - Common: alert_presentation_delayed"}) << "reported once";
}

TEST(Alerts, TheCustomerSupportFallbackPutsTheAddressInLiterally) {
    // The address itself holds format marks. Only the template's %@ may be replaced, so the %@ and
    // %s inside the address, and the template's own %s, must come out unchanged.
    const std::string email = "help%@desk%s@zave.test";
    auto model = Mivell::AlertModel::customerSupport("No mail app", "Write to %@ (100%s sure)", "Copy", "OK", email);
    EXPECT_EQ(model.message, "Write to help%@desk%s@zave.test (100%s sure)");
    auto alert = model.makeController();
    EXPECT_EQ(titles(*alert), (std::vector<std::string>{"Copy", "OK"}));
    EXPECT_EQ(alert->actions()[1]->style(), UIKit::UIAlertAction::Style::defaultStyle);
    // The pasteboard is shared by the whole process, so a known value first makes sure that the
    // tap is what puts the address there.
    UIKit::UIPasteboard::general().setString("before");
    alert->tapAction(0);
    EXPECT_EQ(UIKit::UIPasteboard::general().string(), email);
}

TEST(Alerts, CopyOrShareCopiesOrOpensTheShareSheetWithTheContent) {
    std::vector<Vornic::DispatchablePtr> sent;
    Mivell::PresentCopyOrShareAlert action("Logs", "Pick one", "line 1\nline 2");
    // Stands in for the store's dispatch: it keeps what the buttons send and runs none of it.
    auto model = action.alertModel([&sent](Vornic::DispatchablePtr dispatched) {
        sent.push_back(dispatched);
        return Vornic::Dispatched<std::any>(nullptr);
    });
    auto alert = model.makeController();
    EXPECT_EQ(titles(*alert), (std::vector<std::string>{"Copy to clipboard", "Share to app", "Cancel"}));
    alert->tapAction(0);
    EXPECT_EQ(UIKit::UIPasteboard::general().string(), "line 1\nline 2");
    // The handlers belong to the model, so a second controller made from it works like the first.
    alert = model.makeController();
    alert->tapAction(1);
    // One action after both taps means that copying dispatched nothing.
    ASSERT_EQ(sent.size(), 1u);
    const auto* show = dynamic_cast<const Sardel::Show*>(sent[0].get());
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->id, "mivellShareSheet");
    EXPECT_FALSE(show->animated);
    EXPECT_EQ(std::any_cast<Mivell::UIActivityVCNavigationContext>(show->context).content, "line 1\nline 2");
}

namespace {
// Plays the app's own installer. It notes each route, with the context added when that is an int:
// "home" with 7 becomes "home:7", while an empty context leaves the bare name.
struct RecordingInstaller final : Sardel::RootInstaller {
    std::vector<std::string> installed;
    bool installRoot(const std::string& identifier, const std::any& context, Sardel::Completion completion) override {
        installed.push_back(identifier + (std::any_cast<int>(&context) ? ":" + std::to_string(std::any_cast<int>(context)) : ""));
        // Callers may pass no completion, and calling an empty one would throw.
        if (completion) completion();
        // Refusing other routes lets the test see that this answer is passed back unchanged.
        return identifier == "home";
    }
};
} // namespace

TEST(RootInstaller, TheShareSheetSharesOneItemAndOtherRoutesReachTheAppsInstaller) {
    Harness h;
    auto app = std::make_shared<RecordingInstaller>();
    Mivell::MivellRootInstaller installer(app, nullptr, h.phone->window, h.phone->application());
    int completions = 0;
    EXPECT_TRUE(installer.installRoot("mivellShareSheet", Mivell::UIActivityVCNavigationContext{"share me"}, [&] { ++completions; }));
    auto sheet = std::dynamic_pointer_cast<UIKit::UIActivityViewController>(h.phone->top->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(sheet->activityItems()[0]), "share me");
    EXPECT_TRUE(sheet->applicationActivities().empty());
    EXPECT_EQ(completions, 1);

    EXPECT_TRUE(installer.installRoot("home", 7, [&] { ++completions; }));
    EXPECT_FALSE(installer.installRoot("onboarding", {}, nullptr));
    // The share sheet is missing from this list, so it was handled without asking the app's
    // installer.
    EXPECT_EQ(app->installed, (std::vector<std::string>{"home:7", "onboarding"}));
    EXPECT_EQ(completions, 2);
    ZAVE_EXPECT_FATAL(installer.installRoot("mivellShareSheet", std::string("text"), nullptr),
                      "You should show the Share Sheet by passing a UIActivityViewControllerNavigationContext in the Context");
}

TEST(OpenURL, AnswersWhetherTheSystemOpenedTheURLAndTellsTheHandlerOnce) {
    struct Case {
        const char* url;
        bool result;
        std::size_t opens;
    };
    // The number of opens tells two refusals apart. "unknown" has no answer, so the phone cannot
    // open it and is never asked to; "mailto" can be opened in principle, is tried once and
    // reports false.
    for (const auto& [text, result, opens] : std::initializer_list<Case>{
             {"unknown://thing", false, 0}, {"https://zave.test/page", true, 1}, {"mailto:help@zave.test", false, 1}}) {
        Harness h;
        h.phone->openAnswers = {{"https", true}, {"mailto", false}};
        std::vector<bool> told;
        auto done = h.store->dispatch(Mivell::OpenURL(*Foundation::URL::string(text), [&told](bool opened) { told.push_back(opened); }));
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); })) << text;
        ASSERT_TRUE(done.result() && *done.result()) << text;
        // The first star takes the settled result, the second the answer inside it: a URL that did
        // not open is still a successful dispatch.
        EXPECT_EQ(**done.result(), result) << text;
        // Comparing whole lists checks both the value and that the handler ran exactly once, even
        // for the URL that was never tried.
        EXPECT_EQ(told, std::vector<bool>{result}) << text;
        EXPECT_EQ(h.phone->opened.size(), opens) << text;
    }
    Harness h;
    h.phone->openAnswers = {{"https", true}};
    auto done = h.store->dispatch(Mivell::OpenURL(*Foundation::URL::string("https://zave.test")));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); }));
    EXPECT_EQ(**done.result(), true) << "without a handler the result alone answers";
}
