/*
 * Checks how the app answers the consent framework: the style derived from the remote settings,
 * the configuration, the step due at load and the behaviours of the trackers it registers. The
 * tests that need state build a fresh AppState with stateWith, edit its legal part in place and
 * ask an AppTrackingConsent over it, so no case inherits from another. The tracker test instead
 * works on process-wide things, the main bundle and the analytics switch, and puts the bundle back
 * itself.
 */
#include "App/Logic/TrackingConsent/AppTrackingConsent.hpp"
#include "App/Tests/Support/AppFixtures.hpp"
#include "Mornel/Sources/UIKit/UIColorExtensions.hpp"
#include "Platform/AnalyticsKit/Analytics.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <filesystem>

#include <gtest/gtest.h>

using Consent = Mivell::TrackingConsentState::TrackerConsent;
using Category = Mivell::TrackingConsentState::TrackerCategory;

namespace {

// Only the close button's alpha and the consent switch vary between cases; the other fields are
// the fixture's or fixed here.
Backend::Settings settings(double closeAlpha, bool consentEnabled) {
    auto settings = AppFixtures::remoteSettings("https://instagram.test/zave");
    settings.recommendedOnboardingDuration = Backend::Settings::RecommendedOnboardingDurationType::m15;
    settings.privacyBannerCloseButtonAlpha = closeAlpha;
    settings.isTrackingConsentEnabled = consentEnabled;
    return settings;
}

// The parse result is dereferenced unchecked, so the text must be a valid colour, as the literals
// in these tests are.
UIKit::UIColor hex(const char* text) { return *Mornel::colorFromHex(text); }

// An empty `remote` stands for an app that has not received its remote settings yet.
std::shared_ptr<AppState> stateWith(std::optional<Backend::Settings> remote) {
    auto state = std::make_shared<AppState>();
    state->mivell.remoteConfiguration().remoteConfiguration = std::move(remote);
    return state;
}

// Trackers differ only in their consent, so a changed answer can only come from that.
Mivell::TrackingConsentState::Tracker tracker(Consent consent) {
    return {{"profiling.qfx", "T", Category::profiling, "d", "r"}, {}, consent};
}

} // namespace

TEST(AppConsentStyle, TheAppsColoursFontsAndTheRemoteCloseAlpha) {
    const auto palette = AppTrackingConsent::style(settings(0.6, true)).palette;
    struct Case {
        const char* name;
        UIKit::UIColor actual, expected;
    };
    // The 0.6 passed to style() shows up in one entry alone, bannerClose, as black at alpha 0.6;
    // the other colours are fixed.
    const Case cases[] = {
        {"primary", palette.primary, hex("#7659FF")},
        {"white", palette.white, UIKit::UIColor::white()},
        {"dirtyWhite", palette.dirtyWhite, UIKit::UIColor::white()},
        {"lightGray", palette.lightGray, hex("#9089AD")},
        {"darkGray", palette.darkGray, hex("#9089AD")},
        {"dirtyBlack", palette.dirtyBlack, UIKit::UIColor::black()},
        {"cellTitle", palette.cellTitle, hex("#7659FF")},
        {"bannerClose", palette.bannerClose, UIKit::UIColor::black().withAlphaComponent(0.6)},
        {"settingsCancel", palette.settingsCancel, hex("#CFCAE8")},
        {"settingsTitle", palette.settingsTitle, UIKit::UIColor::black()},
        // Left to the palette's defaults.
        {"cellSubtitle", palette.cellSubtitle, hex("#9089AD")},
        {"url", palette.url, hex("#7659FF")},
        {"bannerCustomizeTitle", palette.bannerCustomizeTitle, hex("#9089AD")},
        {"bannerCustomizeBackground", palette.bannerCustomizeBackground, UIKit::UIColor::clear()},
        {"settingsViewBackground", palette.settingsViewBackground, UIKit::UIColor::white()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;

    const auto fonts = AppTrackingConsent::style(settings(0.6, true)).fonts;
    struct FontCase {
        const char* name;
        UIKit::UIFontPtr font;
        const char* face;
        double size;
    };
    const FontCase fontCases[] = {{"r13", fonts.r13, "Muli-Regular", 13},    {"r15", fonts.r15, "Muli-Regular", 15},
                                  {"sb13", fonts.sb13, "Muli-SemiBold", 13}, {"sb15", fonts.sb15, "Muli-SemiBold", 15},
                                  {"b32", fonts.b32, "Muli-ExtraBold", 32}};
    for (const auto& c : fontCases) {
        // Asserted rather than expected, since the next lines dereference the font and a null one
        // must end the test here.
        ASSERT_TRUE(c.font) << c.name;
        EXPECT_EQ(c.font->fontName(), c.face) << c.name;
        EXPECT_EQ(c.font->pointSize(), c.size) << c.name;
    }
    EXPECT_EQ(fonts.b32->weight(), UIKit::UIFont::Weight::heavy);
}

TEST(AppConsentStyle, AnswersFollowTheRemoteSettingsAtEveryRead) {
    struct Case {
        const char* name;
        std::optional<Backend::Settings> remote;
        double closeAlpha;
        bool enabled;
    };
    // The alpha is followed even with the feature off (0.5 in the third case). Without a record
    // the button falls back to opaque, alpha 1, and consent counts as disabled.
    const Case cases[] = {
        {"invisible close button", settings(0, true), 0, true},
        {"opaque close button", settings(1, true), 1, true},
        {"feature switched off", settings(0.5, false), 0.5, false},
        {"no record yet", std::nullopt, 1, false},
    };
    for (const auto& c : cases) {
        AppTrackingConsent answers(stateWith(c.remote));
        EXPECT_EQ(answers.trackingConsentStyle().palette.bannerClose, UIKit::UIColor::black().withAlphaComponent(c.closeAlpha))
            << c.name;
        // Only the first field follows the remote switch; the other four are expected to be the
        // same in all cases, with or without a record.
        EXPECT_EQ(answers.trackingConsentConfig(), (Mivell::TrackingConsentConfig{c.enabled, false, true, true, true})) << c.name;
    }

    // Undecided consents are not asked for while the remote switch is off.
    auto state = stateWith(settings(0.5, false));
    // The undefined consent stays in place while the settings below are replaced, so the switch
    // alone turns the answer from false to true.
    state->mivell.legal().trackingConsent.trackers = {tracker(Consent::undefined)};
    EXPECT_FALSE(Mivell::needsTrackingConsent(AppTrackingConsent(state)));
    state->mivell.remoteConfiguration().remoteConfiguration = settings(0.5, true);
    EXPECT_TRUE(Mivell::needsTrackingConsent(AppTrackingConsent(state)));

    // Equal inputs, equal styles; another alpha, another style.
    EXPECT_EQ(AppTrackingConsent::style(settings(0.5, true)).palette, AppTrackingConsent::style(settings(0.5, true)).palette);
    // Alphas 0.5 and 0.4 differ only in the close button's colour, which is enough to make the
    // palettes unequal.
    EXPECT_NE(AppTrackingConsent::style(settings(0.5, true)).palette, AppTrackingConsent::style(settings(0.4, true)).palette);
}

TEST(AppLegalStep, WhatTheUserSeesAtLoad) {
    using Kind = LegalStep::Kind;
    struct Case {
        const char* name;
        bool noticeDue, termsDue;
        std::vector<Consent> trackers;
        bool acknowledged;
        LegalStep expected;
    };
    // The flags in an expected step tell whether the notice and the terms are shown. A missing
    // consent raises the notice flag although noticeDue is false, as long as the update is not
    // acknowledged; once it is, the banner comes instead. The fifth case has no trackers at all,
    // which counts as consent missing too. A denied consent is a decision, so the last case asks
    // for nothing.
    const Case cases[] = {
        {"privacy notice only", true, false, {Consent::accepted}, true, {Kind::legalUpdate, true, false}},
        {"terms only", false, true, {Consent::accepted}, true, {Kind::legalUpdate, false, true}},
        {"both", true, true, {Consent::accepted}, false, {Kind::legalUpdate, true, true}},
        {"consent missing, update not yet acknowledged: forced notice", false, false, {Consent::undefined}, false,
         {Kind::legalUpdate, true, false}},
        {"consent missing, forced notice beside the terms", false, true, {}, false, {Kind::legalUpdate, true, true}},
        {"consent missing, update acknowledged: banner", false, false, {Consent::undefined}, true, {Kind::privacyBanner}},
        {"nothing due", false, false, {Consent::denied}, false, {Kind::nothing}},
    };
    for (const auto& c : cases) {
        auto state = stateWith(settings(0.5, true));
        auto& legal = state->mivell.legal();
        // The URLs and version texts are the same in every case; the due flag is the only part of
        // both documents that varies.
        legal.termsOfService = Mivell::Models::Legal::TermsOfService{
            *Foundation::URL::string("https://legal.test/terms"), "3", Foundation::Date(), "2", c.termsDue, std::nullopt};
        legal.privacyNotice = Mivell::Models::Legal::PrivacyNotice{*Foundation::URL::string("https://legal.test/privacy"), "5",
                                                                   "4", c.noticeDue};
        for (auto consent : c.trackers) legal.trackingConsent.trackers.push_back(tracker(consent));
        legal.trackingConsent.hasShownPPAckInCurrentSession = c.acknowledged;
        // The state is complete by now, so the answer depends on the two due flags, the consents
        // and the acknowledgement together.
        EXPECT_EQ(legalStepAtLoad(AppTrackingConsent(state)), c.expected) << c.name;
    }
    EXPECT_EQ(legalStepAtLoad(AppTrackingConsent(stateWith(std::nullopt))), LegalStep{})
        << "before the first answer nothing is due";
}

TEST(AppTrackers, TheirBehavioursSwitchTheClientAndTheOutsideKit) {
    // Keeps the values in call order, so the test can tell one call from several as well as see
    // what was passed.
    struct Profiling final : Tavlo::TavloNoop {
        std::vector<bool> calls;
        void setProfilingTrackingConsent(bool value) override { calls.push_back(value); }
    };
    auto tavlo = std::make_shared<Profiling>();
    // The texts come from the framework's resource bundle beside the program.
    const auto main = Foundation::Bundle::main();
    // The program's own path leads to the bundle: for /out/tests/app the two parent steps give
    // /out, and the result is /out/bin. Reading /proc/self/exe ties this to Linux.
    Foundation::Bundle::setMain(
        Foundation::Bundle::atPath(std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin"));
    auto trackers = AppTrackingConsent::trackersToRegister("Zave", tavlo);
    // The main bundle is shared by the whole process, so it goes back as soon as the trackers have
    // their texts.
    Foundation::Bundle::setMain(main);
    // Asserted because the lines below index both entries, and their order matters to them.
    ASSERT_EQ(trackers.size(), 2u);
    EXPECT_EQ(trackers[0].info.id, "profiling.qfx");
    EXPECT_EQ(trackers[1].info.id, "analytics.firebase");
    // Registering must not switch collection on by itself; only a behaviour called with true may.
    EXPECT_FALSE(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled());
    trackers[0].behaviour(true);
    trackers[1].behaviour(true);
    // Exactly one call with true: the first behaviour reached the client once, and the second did
    // not reach it.
    EXPECT_EQ(tavlo->calls, std::vector<bool>{true});
    EXPECT_TRUE(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled());
    // Covers the way back as well, and leaves collection off for whatever runs next in the
    // process.
    trackers[1].behaviour(false);
    EXPECT_FALSE(AnalyticsKit::Analytics::isAnalyticsCollectionEnabled());
}
