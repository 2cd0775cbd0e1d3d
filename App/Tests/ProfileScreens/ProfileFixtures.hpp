/*
 * Supplies the common starting state and the simulated phone that the profile tests build on.
 * state() fills in a name, birth year and gender, remote settings and optionally one tracker.
 * Phone runs a screen over a store whose actions are recorded, and lets a test await them, count
 * them or replace the state.
 */
#pragma once

// States and a phone for the profile family's screens.
#include "App/State/AppState.hpp"
#include "App/Tests/Support/AppFixtures.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"

#include <memory>
#include <string>

namespace ProfileFixtures {

using Consent = Mivell::TrackingConsentState::TrackerConsent;

inline Backend::Settings settings(bool remindersAvailable, bool rebrand) {
    auto settings = AppFixtures::remoteSettings(AppFixtures::url("instagram").absoluteString());
    settings.remindersAvailable = remindersAvailable;
    settings.rebrandCoursesToChallenges = rebrand;
    return settings;
}

inline Mivell::TrackingConsentState::Tracker tracker(Consent consent) {
    ScreenHarness::useAppBundle(); // the tracker's texts come from the framework's bundle
    return {Mivell::TrackingConsentState::TrackerInfo::firebaseAnalytics(), {}, consent};
}

// With privacy false the tracker list is left as AppState creates it, and a test can fill in its
// own.
inline AppState state(bool remindersAvailable = true, bool privacy = true) {
    AppState state;
    state.userData.onboarding.name = "Mira";
    state.userData.onboarding.birthYear = 1990;
    state.userData.onboarding.gender = Models::OnboardingData::Gender::female;
    state.mivell.remoteConfiguration().remoteConfiguration = settings(remindersAvailable, false);
    if (privacy) state.mivell.legal().trackingConsent.trackers = {tracker(Consent::accepted)};
    return state;
}

// One screen controller as the window's root, over a recording store.
struct Phone : ScreenHarness::Phone {
    explicit Phone(AppState initial, UIKit::PhoneModel model = ScreenHarness::phone())
        : ScreenHarness::Phone(std::move(initial), model) {}
    // Presents `screen` over the root and lets it appear.
    void present(std::shared_ptr<UIKit::UIViewController> screen) {
        app->root->present(std::move(screen), false);
        runner->settle();
    }
    // Use this form when a known number of T actions is expected; the one without a count suits
    // checks that nothing more was sent.
    template <class T>
    std::vector<std::shared_ptr<const T>> sent(std::size_t count) {
        return ScreenHarness::awaitDispatched<T>(*recorded, count);
    }
    // Drains the main queue first, so that work already queued there can still dispatch before the
    // list is read.
    template <class T>
    std::vector<std::shared_ptr<const T>> sent() {
        TestSupport::drainMainQueue();
        return ScreenHarness::dispatched<T>(*recorded);
    }
    std::size_t sentCount() {
        // The lock keeps the size from being read while another thread is adding an action.
        std::lock_guard lock(recorded->mutex);
        return recorded->actions.size();
    }
    void setState(AppState next) { ScreenHarness::setState(*store, std::move(next)); }
    void settle() { runner->settle(); }
};

} // namespace ProfileFixtures
