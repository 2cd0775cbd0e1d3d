/*
 * Drives the legal update screen on a simulated phone, from the Continue tap through the legal
 * logic to a fake backend and back to the view. App builds a store whose dependencies name the due
 * documents and whose sends go to a shared Backend, which can hold its answers or fail a set
 * number of them. The fixture launches that app and dispatches a Show to present the screen; its
 * tests then wait on conditions, since the sends may finish later. The tests of the view's texts
 * and of the route's context check need no running screen.
 */
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/TrackingAuthorization/UserTrackingLogic.hpp"
#include "App/Tests/Support/RecordedAlert.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/LegalUpdate/LegalUpdateRoutes.hpp"
#include "App/UI/LegalUpdate/LegalUpdateVC.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

using LegalUpdate::LegalUpdateLS;
using LegalUpdate::LegalUpdateVC;
using LegalUpdate::LegalUpdateView;
using LegalUpdate::LegalUpdateVM;

// Registered during static initialisation, before the tests run. GoogleTest takes ownership and
// deletes it, so there is no delete here.
const auto* const appBundle = ::testing::AddGlobalTestEnvironment(new ScreenHarness::AppBundle);

const Foundation::URL pnURL = *Foundation::URL::string("https://legal.test/privacy");
const Foundation::URL tosURL = *Foundation::URL::string("https://legal.test/terms");

// The ids and links match the documents in App's facts, so the screen and the logic speak of the
// same ones.
LegalUpdateLS local(bool pn, bool tos) { return {"4", "7", pnURL, tosURL, pn, tos}; }

// The backend's answer to one acceptance: it fails while `failures` is above
// zero, counting down. While held, answers wait until the test releases them,
// so the test sees the screen while the send is under way.
struct Backend {
    // Atomic because the two sends of one attempt can run at the same time on different threads.
    std::atomic<int> failures{0};
    std::atomic<int> sends{0};
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        // Notifies after the lock's block has ended, so a woken thread can take the mutex at once.
        // Both acceptances may be waiting, so waking one would not do.
        changed.notify_all();
    }
    void waitWhileHeld() {
        std::unique_lock lock(mutex);
        // The predicate covers a wake-up without a release, and lets a send straight through when
        // nothing is held, the state a new Backend starts in.
        changed.wait(lock, [&] { return !held; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
};
struct FakeSend final : Vornic::ReturningSideEffect<void> {
    explicit FakeSend(std::shared_ptr<Backend> backend) : backend(std::move(backend)) {}
    std::shared_ptr<Backend> backend;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override {
        // Counted before the wait, so sends tells how many have started, not how many were
        // answered.
        ++backend->sends;
        backend->waitWhileHeld();
        // fetch_sub returns the value before the decrement: with failures at 2, two sends see 2
        // and 1 and fail, and the next two see 0 and -1 and succeed.
        if (backend->failures.fetch_sub(1) > 0) return tl::unexpected(Foundation::Error("Test.Backend", 500, "Server error"));
        return {};
    }
};
using ScreenHarness::RecordedAlert;
struct Tracked final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// One object serves the navigator, the legal logic and the push notification logic, each through
// its own provider interface.
struct Dependencies : ScreenTestTools::NavigatorDependencies,
                      LegalLogic::DependenciesProvider,
                      PushNotificationLogic::DependenciesProvider {
    LegalLogic::Dependencies legal;
    PushNotificationLogic::Dependencies push;
    const LegalLogic::Dependencies& legalDependencies() const override { return legal; }
    const PushNotificationLogic::Dependencies& pushNotificationDependencies() const override { return push; }
};
using Store = Vornic::Store<AppState, Dependencies>;

using Recorded = TestSupport::RecordedActions;

struct App : ScreenTestTools::NavigatedApp {
    App(bool pnDue, bool tosDue) {
        // The tracking permission and the banner belong to other screens.
        auto standIn = [](const Vornic::DispatchablePtr& action) -> std::optional<Vornic::DispatchOutcome> {
            // An empty std::any is a successful outcome, so these two actions end here with
            // success, while nullopt lets the others go on. The banner action is still recorded,
            // which the retry test relies on.
            if (dynamic_cast<const UserTrackingLogic::RequestAuthorizationIfNeeded*>(action.get()) ||
                dynamic_cast<const LegalLogic::ShowPrivacyBannerIfNeeded*>(action.get()))
                return std::any();
            return std::nullopt;
        };
        // Copied to a local so that the lambdas share ownership of the backend and need not
        // capture this. The member is already set, since default member initialisers run before
        // the constructor body.
        auto server = backend;
        store = std::make_shared<Store>(
            std::vector<Vornic::Interceptor>{ScreenTestTools::recordingInterceptor(recorded, standIn)}, [] { return AppState(); },
            [server, pnDue, tosDue](Vornic::DispatchFunction, Store::GetState) {
                auto deps = std::make_shared<Dependencies>();
                // The flags stay as given, also after an acceptance, so a second attempt finds the
                // same documents due.
                deps->legal.facts = [pnDue, tosDue](const AppState&) {
                    LegalLogic::LegalFacts facts;
                    facts.privacyNoticeUpdateDue = pnDue;
                    facts.termsOfServiceUpdateDue = tosDue;
                    facts.privacyNotice = LegalLogic::LegalFacts::Document{"4", pnURL};
                    facts.termsOfService = LegalLogic::LegalFacts::Document{"7", tosURL};
                    return facts;
                };
                deps->legal.sendPrivacyNoticeUpdate = [server] { return std::make_shared<const FakeSend>(server); };
                deps->legal.sendTermsOfServiceUpdate = [server] { return std::make_shared<const FakeSend>(server); };
                deps->legal.trackLegalUpdateErrorPopup = [](Foundation::Error) { return std::make_shared<const Tracked>(); };
                deps->legal.trackOnboardingTosError = [](Foundation::Error) { return std::make_shared<const Tracked>(); };
                deps->legal.console = [](const std::string&) {};
                deps->push.showAlert = ScreenHarness::recordAlert;
                return deps;
            });
        navigator = [store = store] { return store->dependencies()->navigator(); };
        root = "host";
        makeRoot = [store = store](const std::string&) {
            return std::make_shared<ScreenHarness::AppRouteHost>("host", Screen::mainTabbar, store);
        };
    }
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<Backend> backend = std::make_shared<Backend>();
    std::shared_ptr<Store> store;
};

class LegalUpdateScreen : public ::testing::Test {
protected:
    explicit LegalUpdateScreen(UIKit::CGFloat height = 812) : runner(ScreenTestTools::notchedPhone(375, height)), driver(runner) {}
    UIKit::Runner runner;
    UIKit::Driver driver;
    std::shared_ptr<App> app;

    void TearDown() override {
        // A test that stops early may leave sends held. Without this release they would go on
        // blocking their threads, and the left work could not finish. app is null when a test
        // never opened the screen.
        if (app) app->backend->release();
        ScreenTestTools::runLeftWork(runner);
    }
    bool waitFor(const std::function<bool()>& condition) { return ScreenTestTools::waitFor(runner, condition); }
    // Launches and shows the screen for these due documents.
    std::shared_ptr<LegalUpdateVC> open(bool pn, bool tos) {
        app = std::make_shared<App>(pn, tos);
        EXPECT_TRUE(ScreenTestTools::launch(runner, *app->store, app, true));
        // Shown without animation and with the LegalUpdateLS the route expects as its context. The
        // wait below lets the presentation finish before the screen is looked up.
        auto shown = app->store->dispatch(std::make_shared<const Sardel::Show>("legalUpdate", false, std::any(local(pn, tos))));
        EXPECT_TRUE(waitFor([&] { return !shown.isPending(); }));
        return screen();
    }
    std::shared_ptr<LegalUpdateVC> screen() const {
        auto root = app->window->rootViewController();
        // Null when nothing is presented or when it is another screen, so a test can use it to see
        // that the screen has gone.
        return std::dynamic_pointer_cast<LegalUpdateVC>(root ? root->presentedViewController() : nullptr);
    }
    void expectPicture(const std::string& name) {
        runner.settle();
        ScreenTestTools::expectPicture(driver, std::filesystem::path(ZAVE_REFERENCES_DIR) / (name + ".png"));
    }
};

// The link of the first byte of `words` in the text view.
std::optional<std::string> linkOf(const UIKit::UITextView& view, const std::string& words) {
    const auto at = view.attributedText().string().find(words);
    // Missing words yield a text that equals no link and that a failed check then prints, while
    // nullopt means the words are there without a link.
    if (at == std::string::npos) return std::string("(no \"" + words + "\")");
    return view.attributedText().linkAt(at);
}

} // namespace

TEST(LegalUpdateView, TextsAndLinksFollowTheChangedDocuments) {
    struct Case {
        bool pn, tos;
        const char* description;
        double acceptanceAlpha;
    };
    // The acceptance sentence is set in each case and merely hidden by alpha 0 unless the terms
    // changed, so its text and link are checked for every row. With neither document changed the
    // description is empty.
    const Case cases[] = {
        {true, true, "We have updated our Privacy Notice and Terms of Service. Please feel free to take a look.", 1},
        {true, false, "We have updated our Privacy Notice. Please feel free to take a look.", 0},
        {false, true, "We have updated our Terms of Service. Please feel free to take a look.", 1},
        {false, false, "", 0},
    };
    for (const auto& c : cases) {
        auto view = Sardel::makeView<LegalUpdateView>();
        view->setModel(LegalUpdateVM{pnURL, tosURL, c.pn, c.tos, false});
        EXPECT_EQ(view->descriptionLabel->text(), c.description) << c.pn << c.tos;
        EXPECT_EQ(view->tosDescriptionLabel->alpha(), c.acceptanceAlpha) << c.pn << c.tos;
        EXPECT_EQ(view->tosDescriptionLabel->text(), "By continuing to use the app, you accept our Terms of Service.");
        EXPECT_EQ(linkOf(*view->tosDescriptionLabel, "Terms of Service"), tosURL.absoluteString());
        if (c.pn) {
            EXPECT_EQ(linkOf(*view->descriptionLabel, "Privacy Notice"), pnURL.absoluteString());
        }
        if (c.tos) {
            EXPECT_EQ(linkOf(*view->descriptionLabel, "Terms of Service"), tosURL.absoluteString());
        }
        EXPECT_FALSE(view->descriptionLabel->isEditable());
        EXPECT_TRUE(view->descriptionLabel->isSelectable());
    }
    // Without a state there is no view model. With one, isLoading comes from consentState and the
    // other fields from the local state.
    EXPECT_FALSE(LegalUpdateVM::make(nullptr, local(true, true)).has_value());
    AppState loading;
    loading.consentState.isConsentLoading = true;
    EXPECT_EQ(LegalUpdateVM::make(&loading, local(true, false)), (LegalUpdateVM{pnURL, tosURL, true, false, true}));
}

TEST_F(LegalUpdateScreen, AFailedSendShowsTheAlertAndContinueTriesAgain) {
    auto vc = open(true, true);
    ASSERT_TRUE(vc);
    auto view = vc->modellableView();
    EXPECT_EQ(vc->modalPresentationStyle, UIKit::UIModalPresentationStyle::overFullScreen);
    EXPECT_EQ(view->continueButton->alpha(), 1);
    EXPECT_EQ(view->loadingSpinner->alpha(), 0);
    expectPicture("legal-update-both");

    app->backend->failures = 2; // both acceptances of the first attempt fail
    // Held before the tap, as otherwise the answers could come back before the loading state is
    // seen.
    app->backend->hold();
    ASSERT_TRUE(driver.tap("Continue"));
    ASSERT_TRUE(waitFor([&] { return view->model() && view->model()->isLoading; }));
    runner.advance(0.3);
    runner.settle();
    EXPECT_EQ(view->continueButton->alpha(), 0) << "the spinner takes the button's place";
    EXPECT_EQ(view->loadingSpinner->alpha(), 1);
    app->backend->release();
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<RecordedAlert>().empty(); }));
    const auto alert = app->recorded->all<RecordedAlert>()[0]->alert;
    EXPECT_EQ(alert.title, "Something Went Wrong");
    EXPECT_EQ(alert.message, "Please check your Internet connection and try again later.");
    ASSERT_EQ(alert.options.size(), 1u);
    EXPECT_EQ(alert.options[0].text, "Got It");
    ASSERT_TRUE(waitFor([&] { return view->model() && !view->model()->isLoading; }));
    runner.advance(0.3);
    runner.settle();
    EXPECT_EQ(view->continueButton->alpha(), 1) << "the button comes back";
    EXPECT_EQ(view->loadingSpinner->alpha(), 0);
    EXPECT_EQ(screen(), vc) << "the screen stays";
    // The failed attempt sent both acceptances and used up both failures, which lets the next two
    // sends succeed.
    EXPECT_EQ(app->backend->sends, 2);

    ASSERT_TRUE(driver.tap("Continue"));
    ASSERT_TRUE(waitFor([&] { return screen() == nullptr; }));
    EXPECT_EQ(app->backend->sends, 4) << "the second attempt sends both again";
    EXPECT_TRUE(waitFor([&] { return !app->recorded->all<LegalLogic::ShowPrivacyBannerIfNeeded>().empty(); }));
    EXPECT_EQ(app->recorded->all<RecordedAlert>().size(), 1u);
}

TEST_F(LegalUpdateScreen, LayoutPlacesTheTextsAboveTheButton) {
    auto vc = open(true, false);
    ASSERT_TRUE(vc);
    auto view = vc->modellableView();
    const auto button = view->continueButton->frame();
    // On a screen 812 tall the button ends at 812 - 34 - 28 = 750 and starts at 690. Its centre is
    // thus at 187.5, 720, and the spinner's 35 by 35 frame starts at 170, 702.5.
    EXPECT_EQ(button.height(), 60);
    EXPECT_EQ(button.maxY(), 812 - 34 - 28);
    EXPECT_GE(button.width(), 231);
    EXPECT_DOUBLE_EQ(button.midX(), 187.5);
    EXPECT_EQ(view->loadingSpinner->frame(), (UIKit::CGRect{button.midX() - 17.5, button.midY() - 17.5, 35, 35}));
    const auto terms = view->tosDescriptionLabel->frame();
    // The gap is 0.04 * 812 = 32.48, so the text ends at 657.52. It keeps this place although
    // alpha 0 hides it here.
    EXPECT_DOUBLE_EQ(terms.maxY(), button.minY() - 0.04 * 812);
    EXPECT_DOUBLE_EQ(terms.width(), 300);
    const auto description = view->descriptionLabel->frame();
    // The description ends 10 above the terms text but no lower than 812 / 2 + 70 = 476, so a
    // short terms text does not pull it down towards the button.
    EXPECT_DOUBLE_EQ(description.maxY(), std::min(terms.minY() - 10, 812 / 2.0 + 70));
    EXPECT_EQ(view->appLogo->frame().size, (UIKit::CGSize{100, 100}));
    EXPECT_DOUBLE_EQ(view->appLogo->frame().maxY(), description.minY() - 0.04 * 812);
    EXPECT_EQ(view->tosDescriptionLabel->alpha(), 0) << "only the notice changed";
    expectPicture("legal-update-notice");
}

TEST(LegalUpdateRoutesDeathTest, AContextOfAnotherTypeStopsTheProgram) {
    auto store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{}, [] { return AppState(); },
                                         [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Dependencies>(); });
    const auto instruction = LegalUpdate::showLegalUpdateInstruction(store);
    const auto& present = std::get<Sardel::NavigationInstruction::Present>(instruction.kind);
    // The builder gets an int where it needs a LegalUpdateLS, and must stop with this message
    // rather than present a screen without its data.
    ZAVE_EXPECT_FATAL(present.builder(std::any(3)), "Invalid context. File: App/Application/AppNavigation. Line: ");
}
