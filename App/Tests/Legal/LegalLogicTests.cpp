// The legal screens, the sending of the acceptance and the tracking-permission
// request behind it, through a real store.
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/TrackingAuthorization/UserTrackingLogic.hpp"
#include "App/Tests/Reminders/LogicTestStore.hpp"
#include "App/Tests/Support/AppFixtures.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"

#include <algorithm>
#include <condition_variable>

using namespace LogicTests;
using LegalLogic::LegalFacts;
using LegalLogic::LegalUpdateLS;
using Tracking = Hestora::IDFAAuthorizationStatus;

namespace {

// Builds facts with both documents loaded, whatever the flags say, so a test for missing documents
// has to reset one itself. The policy answer is wrapped in a function, which lets a test count how
// often the logic asks for it.
LegalFacts documents(bool notice, bool terms, bool consent, bool policyUpdate) {
    LegalFacts facts;
    facts.privacyNoticeUpdateDue = notice;
    facts.termsOfServiceUpdateDue = terms;
    facts.needsTrackingConsent = consent;
    facts.shouldShowPrivacyPolicyUpdate = [policyUpdate] { return policyUpdate; };
    facts.privacyNotice = LegalFacts::Document{"pn-4", *Foundation::URL::string("https://legal.example/pn")};
    facts.termsOfService = LegalFacts::Document{"tos-9", *Foundation::URL::string("https://legal.example/tos")};
    return facts;
}

Backend::Settings settings(bool trackingPopupEnabled) {
    auto settings = AppFixtures::remoteSettings();
    settings.userTrackingPopupEnabled = trackingPopupEnabled;
    return settings;
}

// An empty popupEnabled leaves the remote configuration unset, which differs from settings that
// switch the popup off. The onboarding flag decides which error tracker the failure test expects.
AppState withTracking(Tracking status, std::optional<bool> popupEnabled, bool onboardingPassed = true) {
    AppState state;
    state.userData.onboarding.passed = onboardingPassed;
    state.mivell.analytics().userTrackingStatus = status;
    if (popupEnabled) state.mivell.remoteConfiguration().remoteConfiguration = settings(*popupEnabled);
    return state;
}

} // namespace

TEST(LegalLogic, LoadShowsTheLegalUpdateTheBannerOrNothing) {
    struct Case {
        const char* name;
        LegalFacts facts;
        std::optional<std::pair<bool, bool>> update;  // isPnUpdate, isTosUpdate
        bool banner;
    };
    // A due document wins over the banner: in the terms case consent is missing too, yet the legal
    // update is shown. With no document due but consent missing, the policy check decides: true
    // shows the update as a privacy notice change, {true, false}, and false leads to the banner.
    // In the last case the policy check would say true, but consent is not missing, so nothing
    // appears.
    const std::vector<Case> cases{
        {"privacy notice only", documents(true, false, false, false), std::pair{true, false}, false},
        {"terms only", documents(false, true, true, false), std::pair{false, true}, false},
        {"both", documents(true, true, false, false), std::pair{true, true}, false},
        {"forced by the consent", documents(false, false, true, true), std::pair{true, false}, false},
        {"banner", documents(false, false, true, false), std::nullopt, true},
        {"nothing", documents(false, false, false, true), std::nullopt, false},
    };
    for (const auto& c : cases) {
        LogicStore store;
        store.legalFacts = c.facts;
        int policyChecks = 0;
        // Wraps the case's own answer to count the calls. inner is a copy of that function, so
        // replacing the member does not make it call itself.
        store.legalFacts.shouldShowPrivacyPolicyUpdate = [&, inner = c.facts.shouldShowPrivacyPolicyUpdate] {
            ++policyChecks;
            return inner();
        };
        ASSERT_TRUE(store.run(LegalLogic::ShowLegalUpdateOrPrivacyBannerIfNeeded())) << c.name;
        if (c.update) {
            // The Show may not be recorded yet when run returns, so the test waits for it.
            ASSERT_TRUE(store.settleUntil([&] { return !store.all<Sardel::Show>().empty(); })) << c.name;
            auto show = store.all<Sardel::Show>().front();
            EXPECT_EQ(show->id, "legalUpdate") << c.name;
            EXPECT_TRUE(show->animated) << c.name;
            const auto& local = std::any_cast<const LegalUpdateLS&>(show->context);
            EXPECT_EQ(local, (LegalUpdateLS{"pn-4", "tos-9", c.facts.privacyNotice->remoteURL,
                                            c.facts.termsOfService->remoteURL, c.update->first, c.update->second}))
                << c.name;
        } else {
            ASSERT_TRUE(store.settleUntil([&] { return !store.all<LegalLogic::ShowPrivacyBannerIfNeeded>().empty(); }))
                << c.name;
            // Run directly as well, so its work is finished before the Shows are read. As the
            // action has now been dispatched twice, the loop below checks the id of each Show and
            // not their number.
            ASSERT_TRUE(store.run(LegalLogic::ShowPrivacyBannerIfNeeded())) << c.name;
            auto shows = store.all<Sardel::Show>();
            EXPECT_EQ(shows.empty(), !c.banner) << c.name;
            for (const auto& show : shows) EXPECT_EQ(show->id, "TrackingConsentScreen.banner") << c.name;
            EXPECT_TRUE(store.all<LegalLogic::ShowLegalUpdate>().empty()) << c.name;
        }
        // The privacy-policy check is asked only when consent is missing.
        if (!c.facts.needsTrackingConsent) {
            EXPECT_EQ(policyChecks, 0) << c.name;
        }
    }
}

TEST(LegalLogic, DocumentsNotLoadedYetShowNothing) {
    LogicStore store;
    store.legalFacts = documents(true, false, false, false);
    // One missing document is enough to stop the screen, although the privacy notice is loaded and
    // due.
    store.legalFacts.termsOfService.reset();
    auto outcome = store.run(LegalLogic::ShowLegalUpdate(false));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code(), LegalLogic::documentsNotLoaded);
    EXPECT_TRUE(store.all<Sardel::Show>().empty());
}

TEST(LegalLogic, BothUpdatesAreSentAtOnceThenTheTrackingPromptIsAsked) {
    LogicStore store(withTracking(Tracking::notDetermined, true));
    store.treatAsOutside<Mivell::Analytics::RequestUserTrackingPermissions>();
    store.legalFacts = documents(true, true, false, false);
    // Each send waits until the other has started: sent one after the other,
    // the first would never finish.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool bothRan = true;
    // The two sends call this from different threads, so started and bothRan are written under the
    // mutex.
    store.whileOutsideRuns = [&](const std::string& name) {
        // rfind with position 0 matches only at the start, so names that do not begin with Send
        // pass without waiting.
        if (name.rfind("Send", 0) != 0) return;
        Dispatch::BlockingScope blocking;
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // The second send raises started to 2 and wakes the first. Were the sends serial, the
        // first would wait here with started at 1, time out after five seconds and clear bothRan,
        // so the test would fail instead of hanging.
        if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return started == 2; })) bothRan = false;
    };
    ASSERT_TRUE(store.run(LegalLogic::SendLegalUpdateAndShowNextLegalScreenIfNeeded()));
    EXPECT_TRUE(bothRan);
    // The two sends run at once, so either may be recorded first.
    auto sent = store.outsideNames();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"SendPrivacyNoticeUpdate", "SendTermsOfServiceUpdate"}));
    std::vector<bool> loading;
    for (const auto& update : store.all<LegalLogic::SetConsentLoading>()) loading.push_back(update->isLoading);
    // One pair covers both sends: the flag goes up once and down once, not once per document.
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    EXPECT_FALSE(store.state()->consentState.isConsentLoading);
    EXPECT_EQ(store.all<Mivell::Analytics::RequestUserTrackingPermissions>().size(), 1u);
    auto hides = store.all<Sardel::Hide>();
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0]->id, "legalUpdate");
    EXPECT_TRUE(hides[0]->animated);
    EXPECT_TRUE(store.all<QueuedAlert>().empty());
}

TEST(LegalLogic, AFailedSendingAlertsLogsTracksAndKeepsTheScreen) {
    for (bool onboardingPassed : {true, false}) {
        LogicStore store(withTracking(Tracking::notDetermined, true, onboardingPassed));
        store.treatAsOutside<Mivell::Analytics::RequestUserTrackingPermissions>();
        store.legalFacts = documents(true, true, false, false);
        // The terms fail while the privacy notice goes through, so one failed send is enough to
        // fail the whole acceptance.
        store.failOutside("SendTermsOfServiceUpdate", Foundation::Error("Backend", 500, "server down"));
        auto outcome = store.run(LegalLogic::SendLegalUpdateAndShowNextLegalScreenIfNeeded());
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().localizedDescription(), "server down");
        EXPECT_EQ(store.consoleLines, std::vector<std::string>{"[Consent] Consent update failed with error server down"});
        auto alerts = store.all<QueuedAlert>();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->alert.title, "Something Went Wrong");
        EXPECT_EQ(alerts[0]->alert.message, "Please check your Internet connection and try again later.");
        ASSERT_EQ(alerts[0]->alert.options.size(), 1u);
        EXPECT_EQ(alerts[0]->alert.options[0].text, "Got It");
        EXPECT_FALSE(alerts[0]->alert.options[0].closure);
        // The tracker is dispatched after the sends, so it is the last outside action. Its
        // argument is the description of the error.
        auto tracked = store.all<OutsideAction>().back();
        EXPECT_EQ(tracked->name, onboardingPassed ? "TrackLegalUpdateErrorPopup" : "TrackOnboardingTosError");
        EXPECT_EQ(tracked->argument, "server down");
        // The flag may still be set when run returns its error, hence the wait. A flag left set
        // would keep the spinner on the screen.
        EXPECT_TRUE(store.settleUntil([&] { return !store.state()->consentState.isConsentLoading; }));
        // The screen stays and nothing else is asked.
        EXPECT_TRUE(store.all<Sardel::Hide>().empty());
        EXPECT_TRUE(store.all<LegalLogic::ShowPrivacyBannerIfNeeded>().empty());
        EXPECT_TRUE(store.all<Mivell::Analytics::RequestUserTrackingPermissions>().empty());
    }
}

TEST(LegalLogic, NothingDueStillClearsTheLoadingAndAsksForTracking) {
    LogicStore store(withTracking(Tracking::notDetermined, true));
    store.treatAsOutside<Mivell::Analytics::RequestUserTrackingPermissions>();
    store.legalFacts = documents(false, false, false, false);
    // Runs the inner action alone, which shows that the loading flag and the tracking request
    // belong to it and not to SendLegalUpdateAndShowNextLegalScreenIfNeeded. With no document due
    // there is no send, yet the flag still goes up and down, which makes two SetConsentLoading.
    ASSERT_TRUE(store.run(LegalLogic::SendLegalUpdate()));
    EXPECT_TRUE(store.outsideNames().empty());
    EXPECT_EQ(store.all<LegalLogic::SetConsentLoading>().size(), 2u);
    EXPECT_EQ(store.all<Mivell::Analytics::RequestUserTrackingPermissions>().size(), 1u);
}

TEST(UserTrackingLogic, AsksOnlyWhenUndecidedAndEnabled) {
    struct Case {
        const char* name;
        Tracking status;
        std::optional<bool> popupEnabled;  // none: no remote settings yet
        bool asks;
    };
    // Both conditions must hold: a status of notDetermined and remote settings that enable the
    // popup. Each of the other rows breaks exactly one of them, and absent settings count as
    // disabled.
    const std::vector<Case> cases{
        {"undecided, enabled", Tracking::notDetermined, true, true},
        {"undecided, disabled", Tracking::notDetermined, false, false},
        {"denied", Tracking::denied, true, false},
        {"authorized", Tracking::authorized, true, false},
        {"restricted", Tracking::restricted, true, false},
        {"no remote settings", Tracking::notDetermined, std::nullopt, false},
    };
    for (const auto& c : cases) {
        LogicStore store(withTracking(c.status, c.popupEnabled));
        store.treatAsOutside<Mivell::Analytics::RequestUserTrackingPermissions>();
        // The run succeeds in each case, so a skipped prompt is not an error for the caller.
        ASSERT_TRUE(store.run(UserTrackingLogic::RequestAuthorizationIfNeeded(
            Backend::Settings::UserTrackingPopupPosition::afterToS)))
            << c.name;
        EXPECT_EQ(store.all<Mivell::Analytics::RequestUserTrackingPermissions>().size(), c.asks ? 1u : 0u) << c.name;
    }
}
