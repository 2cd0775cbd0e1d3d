/*
 * Holds the values the biography page and its picture sliders are drawn from, with equality by
 * member so that two models can be compared.
 */
#pragma once

#include "App/State/AppState.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Onboarding {

using UIKit::CGFloat;

struct MeetOndessaLS {
    CGFloat verticalScrollOffset = 0;
};

struct MeetOndessaVM {
    CGFloat verticalScrollOffset = 0;
    // Ignores the app state, so it yields a model even when that pointer is null.
    static std::optional<MeetOndessaVM> make(const AppState*, const MeetOndessaLS& local) {
        return MeetOndessaVM{local.verticalScrollOffset};
    }
    friend bool operator==(const MeetOndessaVM&, const MeetOndessaVM&) = default;
};

struct MeetOndessaImageSliderVM {
    struct Cell {
        enum class Orientation { vertical, horizontal };
        std::shared_ptr<UIKit::UIImage> image;
        Orientation orientation = Orientation::vertical;
        // The picture is compared by pointer: the same bitmap loaded into two separate images
        // makes two unequal cells.
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    std::string caption;
    Cell firstCell, secondCell, thirdCell;
    friend bool operator==(const MeetOndessaImageSliderVM&, const MeetOndessaImageSliderVM&) = default;
};

} // namespace Onboarding
