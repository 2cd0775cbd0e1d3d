#pragma once

#include "App/Models/Level.hpp"
#include "App/Models/Pose.hpp"

#include <string>
#include <vector>

// One filter chip.
struct PosesListFilterCellVM {
    std::string text;
    bool isSelected = false;
    friend bool operator==(const PosesListFilterCellVM&, const PosesListFilterCellVM&) = default;
};

// What the search cell shows: the chips of its three rows and which are on.
struct PosesListSearchCellVM {
    bool areMoreFiltersShown = false;
    std::vector<Models::Level> supportedLevels;
    std::vector<Models::PoseType> supportedPosesTypes;
    std::vector<Models::PosePosition> supportedPosesPositions;
    std::vector<Models::Level> selectedLevels;
    std::vector<Models::PoseType> selectedTypes;
    std::vector<Models::PosePosition> selectedPositions;

    // At least one level, type or position is selected.
    bool isAnyFilterApplied() const {
        return !selectedLevels.empty() || !selectedTypes.empty() || !selectedPositions.empty();
    }
    friend bool operator==(const PosesListSearchCellVM&, const PosesListSearchCellVM&) = default;
};
