#pragma once

#include "App/State/AppState.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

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
