#pragma once

#include "App/Models/AppResourceContainer.hpp"
#include "App/UI/Poses/PosesList/PosesListCellVM.hpp"
#include "App/UI/Poses/PosesList/PosesListLS.hpp"
#include "App/UI/Poses/PosesList/PosesListSearchCellVM.hpp"
#include "Platform/UIKit/Lists/IndexPath.hpp"

#include <optional>
#include <string>
#include <vector>

class AppState;

// The poses tab's model: every pose of the content that passes the search
// and the filters, by name. Rebuilt from scratch on every change.
struct PosesListVM {
    using PoseResource = Mivell::Resource<Models::Pose>;

    AppResourceContainer::Values<Models::PosePosition> posesPositions;
    AppResourceContainer::Values<Models::PoseType> posesType;
    bool isMoreFiltersMenuOpened = false;
    std::optional<std::string> textFilter;
    std::vector<PoseResource> filteredPoses;
    std::vector<Models::Level> selectedLevels;
    std::vector<Models::PoseType> selectedTypes;
    std::vector<Models::PosePosition> selectedPositions;

    // None without a state.
    static std::optional<PosesListVM> make(const AppState* state, const PosesListLS& localState);
    // From the content tables alone.
    static PosesListVM make(const AppResourceContainer& content, const PosesListLS& localState);

    PosesListSearchCellVM searchCellVM() const;
    // None outside the filtered list.
    std::optional<PosesListCellVM> cellVM(const UIKit::IndexPath& indexPath) const;

    // The poses of `poses` that pass the text and the three filters (any of the
    // values within one kind, all kinds and all words together), in the
    // order given. A type or position id missing from its table passes.
    static std::vector<PoseResource> filter(const std::vector<PoseResource>& poses,
                                            const std::optional<std::string>& textFilter,
                                            const std::vector<Models::Level>& levels,
                                            const std::vector<Models::PoseType>& types,
                                            const std::vector<Models::PosePosition>& positions,
                                            const AppResourceContainer::Values<Models::PoseType>& typeTable,
                                            const AppResourceContainer::Values<Models::PosePosition>& positionTable);
    // By name (composed Unicode scalar values, so upper case first); equal
    // names by content id, so the order never depends on a table's order.
    static void sortByName(std::vector<PoseResource>& poses);
};
