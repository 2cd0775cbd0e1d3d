#pragma once

#include "App/Models/Focus.hpp"
#include "App/State/AppState.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstdint>
#include <optional>

namespace CoursePicker {

struct CardDetailLocalState {
    std::optional<Models::Focus> focus;
    std::int64_t level = 0;
    // How far above the bottom "Done" ends.
    UIKit::CGFloat actionButtonBottomInset = 40;
};

struct CardDetailVM {
    Models::Focus focus;
    std::int64_t level = 0;
    UIKit::CGFloat actionButtonBottomInset = 40;

    // None while the local state has no focus; the app state is not read.
    static std::optional<CardDetailVM> make(const AppState* state, const CardDetailLocalState& localState);
    friend bool operator==(const CardDetailVM&, const CardDetailVM&) = default;
};

} // namespace CoursePicker
