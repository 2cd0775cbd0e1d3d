#pragma once

#include "App/State/AppState.hpp"

#include <functional>
#include <memory>

// Choosing another coach from the profile: a cell tap only selects; the
// action button confirms.
struct ChangeCoachLS {
    std::optional<Models::Coach> newCoach;
};

struct ChangeCoachVM {
    Models::Coach currentCoach = Models::Coach::firstCoach;
    std::optional<Models::Coach> newCoach;

    static std::optional<ChangeCoachVM> make(const AppState* state, const ChangeCoachLS& local);
    Models::Coach selectedCoach() const { return newCoach.value_or(currentCoach); }
    // Nothing to confirm: no other coach picked.
    bool isCurrentSelected() const { return selectedCoach() == currentCoach; }
    friend bool operator==(const ChangeCoachVM&, const ChangeCoachVM&) = default;
};
