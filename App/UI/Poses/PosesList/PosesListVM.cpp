/*
 * Builds the model of the poses list from the content tables and the local state. Poses are
 * filtered through pointers into the tables, the ones that pass are copied into the model, and
 * only those are sorted by name. The model also keeps copies of the type and position tables, from
 * which it later makes the models of the search cell and of each row. Nothing here changes the
 * content or the local state.
 */
#include "App/UI/Poses/PosesList/PosesListVM.hpp"

#include "App/State/AppState.hpp"
#include "App/UI/Poses/PosesList/PoseSearch.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace {

template <class T>
bool containsByName(const std::vector<T>& list, const std::string& name) {
    // Values match by name alone, so two table entries with different ids but the same name count
    // as the same choice.
    return std::any_of(list.begin(), list.end(), [&](const T& value) { return value.name == name; });
}

// A kind filter on a table: no selection or no table passes; an id missing
// from the table passes; otherwise the entry must be one of the selected.
template <class T>
bool passesKind(const std::vector<T>& selected, const AppResourceContainer::Values<T>& table,
                const Models::ContentID& id) {
    if (selected.empty() || table.empty()) return true;
    auto entry = table.find(id);
    if (entry == table.end()) return true;
    return containsByName(selected, entry->second.name);
}

// The name as composed text, whose UTF-8 bytes order as its scalar values.
std::string composed(const std::string& name) {
    // Pure ASCII is already composed, so such names skip the ICU work.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return name;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Each ICU failure falls back to the name as stored, so a pose still gets a sort key.
    if (U_FAILURE(status)) return name;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    UBool isComposed = nfc->isNormalized(text, status);
    if (U_FAILURE(status) || isComposed) return name;
    status = U_ZERO_ERROR;
    // For example, "e" followed by the combining accent U+0301 becomes the single U+00E9, so both
    // spellings of a name sort to the same place.
    const icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_FAILURE(status)) return name;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

template <class T>
std::vector<T> valuesByName(const AppResourceContainer::Values<T>& table) {
    // The values are copied out and ordered by the bytes of the name as stored, without the
    // composing step that sortByName uses. This gives the chips an order that comes from their
    // names and not from the table.
    std::vector<T> values;
    values.reserve(table.size());
    for (const auto& [id, value] : table) values.push_back(value);
    std::sort(values.begin(), values.end(), [](const T& a, const T& b) { return a.name < b.name; });
    return values;
}

} // namespace

namespace {

// The poses that pass, without copying those that do not.
std::vector<const PosesListVM::PoseResource*> filterPointers(
    const std::vector<const PosesListVM::PoseResource*>& poses, const std::optional<std::string>& textFilter,
    const std::vector<Models::Level>& levels, const std::vector<Models::PoseType>& types,
    const std::vector<Models::PosePosition>& positions, const AppResourceContainer::Values<Models::PoseType>& typeTable,
    const AppResourceContainer::Values<Models::PosePosition>& positionTable) {
    // The search text is split once, before the loop, and the same words are tested against every
    // pose.
    std::vector<PoseSearch::Word> words;
    for (const auto& word : PoseSearch::searchWords(textFilter)) words.emplace_back(word);
    std::vector<const PosesListVM::PoseResource*> kept;
    for (const auto* resource : poses) {
        const Models::Pose& pose = resource->appDefined;
        if (!PoseSearch::containsAll(pose.name, words)) continue;
        // The pose carries its level itself, so no table is needed here; an empty selection lets
        // every level pass.
        if (!levels.empty() && std::find(levels.begin(), levels.end(), pose.level) == levels.end()) continue;
        if (!passesKind(types, typeTable, pose.type)) continue;
        if (!passesKind(positions, positionTable, pose.position)) continue;
        kept.push_back(resource);
    }
    // The pointers lead into the caller's container, which must outlive them and stay unchanged
    // while they are used.
    return kept;
}

} // namespace

std::optional<PosesListVM> PosesListVM::make(const AppState* state, const PosesListLS& localState) {
    // A missing state gives no model at all, which differs from a model with an empty list: the
    // view sizes its cells to zero only in the first case.
    if (!state) return std::nullopt;
    return make(state->mivell.remoteContents().resources, localState);
}

PosesListVM PosesListVM::make(const AppResourceContainer& content, const PosesListLS& localState) {
    std::vector<const PoseResource*> poses;
    poses.reserve(content.poses.size());
    // Only addresses are gathered here. They stay valid through the filtering because the content
    // is not changed in this function.
    for (const auto& [id, pose] : content.poses) poses.push_back(&pose);

    PosesListVM model;
    model.posesPositions = content.posePositions;
    model.posesType = content.poseTypes;
    model.isMoreFiltersMenuOpened = localState.isMoreFiltersMenuOpened;
    model.textFilter = localState.textFilter;
    model.selectedLevels = localState.selectedLevels;
    model.selectedTypes = localState.selectedTypes;
    model.selectedPositions = localState.selectedPositions;
    for (const auto* kept : filterPointers(poses, localState.textFilter, localState.selectedLevels,
                                           localState.selectedTypes, localState.selectedPositions, content.poseTypes,
                                           content.posePositions))
        model.filteredPoses.push_back(*kept);
    // Sorting comes after filtering, so sort keys are built only for poses that will be shown.
    sortByName(model.filteredPoses);
    return model;
}

std::vector<PosesListVM::PoseResource> PosesListVM::filter(
    const std::vector<PoseResource>& poses, const std::optional<std::string>& textFilter,
    const std::vector<Models::Level>& levels, const std::vector<Models::PoseType>& types,
    const std::vector<Models::PosePosition>& positions, const AppResourceContainer::Values<Models::PoseType>& typeTable,
    const AppResourceContainer::Values<Models::PosePosition>& positionTable) {
    std::vector<const PoseResource*> pointers;
    pointers.reserve(poses.size());
    for (const auto& pose : poses) pointers.push_back(&pose);
    std::vector<PoseResource> kept;
    // The results are copies, so they do not depend on the vector passed in once this returns.
    for (const auto* pose : filterPointers(pointers, textFilter, levels, types, positions, typeTable, positionTable))
        kept.push_back(*pose);
    return kept;
}

void PosesListVM::sortByName(std::vector<PoseResource>& poses) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(poses.size());
    // Each key is computed once and paired with the pose's index, which saves composing names
    // again in every comparison. For the names "b" and "A" the keys are ("b", 0) and ("A", 1);
    // sorted, they put index 1 first.
    for (std::size_t i = 0; i < poses.size(); ++i) keys.emplace_back(composed(poses[i].appDefined.name), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return poses[a.second].id.rawValue < poses[b.second].id.rawValue;
    });
    std::vector<PoseResource> sorted;
    sorted.reserve(poses.size());
    // Every index occurs in the keys exactly once, so no pose is moved from twice. The comparison
    // above reads ids from the poses, so moving has to wait until the sort is done.
    for (const auto& key : keys) sorted.push_back(std::move(poses[key.second]));
    poses = std::move(sorted);
}

PosesListSearchCellVM PosesListVM::searchCellVM() const {
    PosesListSearchCellVM cell;
    cell.areMoreFiltersShown = isMoreFiltersMenuOpened;
    // Levels come from a fixed list in the order it declares, while types and positions come from
    // the content and are sorted by name.
    cell.supportedLevels.assign(Models::allLevels.begin(), Models::allLevels.end());
    cell.supportedPosesTypes = valuesByName(posesType);
    cell.supportedPosesPositions = valuesByName(posesPositions);
    cell.selectedLevels = selectedLevels;
    cell.selectedTypes = selectedTypes;
    cell.selectedPositions = selectedPositions;
    return cell;
}

std::optional<PosesListCellVM> PosesListVM::cellVM(const UIKit::IndexPath& indexPath) const {
    const long i = indexPath.item;
    // Only the item number is checked, not the section, so the caller must ask for rows of the
    // pose section. The check also rejects any index into an empty list.
    if (i < 0 || i >= static_cast<long>(filteredPoses.size())) return std::nullopt;
    const Models::Pose& pose = filteredPoses[static_cast<std::size_t>(i)].appDefined;
    std::optional<Models::PosePosition> position;
    // An id that its table does not have leaves the position empty, and the row is still made; the
    // type below works the same way.
    if (auto entry = posesPositions.find(pose.position); entry != posesPositions.end()) position = entry->second;
    std::optional<Models::PoseType> type;
    if (auto entry = posesType.find(pose.type); entry != posesType.end()) type = entry->second;
    PosesListCellVM cell{pose.name,
                         std::move(position),
                         std::move(type),
                         pose.level,
                         pose.smallPreview,
                         textFilter,
                         selectedLevels,
                         selectedTypes,
                         selectedPositions,
                         i == static_cast<long>(filteredPoses.size()) - 1};
    return cell;
}
