#pragma once

#include "App/State/AppState.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <optional>
#include <string>

// Staff tools of the hidden menu.
//
// Finishes the current course at once: its progress becomes 14 and it counts
// one more completion. Without a current course, or one not started, nothing
// changes.
struct DebugCompleteCourse final : Vornic::StateUpdater<AppState> {
    explicit DebugCompleteCourse(Foundation::Date now = Foundation::Date::now()) : now(now) {}
    Foundation::Date now;
    void updateState(AppState& state) const override;
};

// Shows the skeleton, sequences and levels of the class whose details are on
// screen ("Class Info", with a copy button); an "Error" alert without one.
struct ShowClassDetailsInfo final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
    // The alert's message for `state`; none when no class is shown.
    static std::optional<std::string> message(const AppState& state);
};

// Flips the live view's debug information.
struct ToggleLiveViewDebugInformation final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override {
        state.environment.shouldShowLiveViewDebugInformation = !state.environment.shouldShowLiveViewDebugInformation;
    }
};

// The app's rows of the staff menu ("Show Class Details Info", "Complete
// Course", "Show Reminders Popup", "LiveView debug info"); the floating
// button is on and nothing is added to the other lists.
Mivell::SecretMenuDelegate appSecretMenuDelegate();
