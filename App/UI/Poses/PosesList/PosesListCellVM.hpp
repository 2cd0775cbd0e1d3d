#pragma once

#include "App/Models/Level.hpp"
#include "App/Models/Pose.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <optional>
#include <string>
#include <vector>

// One row of the poses list, with the screen's search and filters so that
// the row can show what matched.
struct PosesListCellVM {
    std::string name;
    std::optional<Models::PosePosition> position;
    std::optional<Models::PoseType> type;
    Models::Level level = Models::Level::beginner;
    Foundation::URL previewURL;
    std::optional<std::string> textFilter;
    std::vector<Models::Level> selectedLevels;
    std::vector<Models::PoseType> selectedTypes;
    std::vector<Models::PosePosition> selectedPositions;
    bool isLastCell = false;

    friend bool operator==(const PosesListCellVM&, const PosesListCellVM&) = default;
};
