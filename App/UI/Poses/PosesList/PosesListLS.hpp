#pragma once

#include "App/Models/Level.hpp"
#include "App/Models/Pose.hpp"

#include <optional>
#include <string>
#include <vector>

// What the poses tab keeps for itself: the search text and the filters. Lives
// with the screen only; never stored in the app state.
struct PosesListLS {
    bool isMoreFiltersMenuOpened = false;
    // Never empty: an empty text is stored as none.
    std::optional<std::string> textFilter;
    // In the order they were switched on, each value at most once.
    std::vector<Models::Level> selectedLevels;
    std::vector<Models::PoseType> selectedTypes;
    std::vector<Models::PosePosition> selectedPositions;

    friend bool operator==(const PosesListLS&, const PosesListLS&) = default;
};
