/*
 * Creates the record of an unfinished class and moves its playback position. make refuses a class
 * without sequences, so index 0 exists in each record it returns, and updatePosition keeps the
 * index within the list.
 */
#include "App/State/RestorableClassState.hpp"

#include <cmath>

std::optional<RestorableClassState> RestorableClassState::make(Models::ZaveClass zaveClass, Models::ClassType classType) {
    if (zaveClass.sequences.empty()) return std::nullopt;
    return RestorableClassState{std::move(zaveClass), classType, 0, 0};
}

bool RestorableClassState::updatePosition(std::int64_t sequenceIndex, double time) {
    if (sequenceIndex < 0 || sequenceIndex >= static_cast<std::int64_t>(unfinishedClass.sequences.size())) return false;
    // The finite test is needed beside the sign test because NaN < 0 is false. Both checks come
    // before the assignments, so a refused call changes neither field.
    if (!std::isfinite(time) || time < 0) return false;
    currentSequenceIndex = sequenceIndex;
    currentTimeInSequence = time;
    return true;
}

const Foundation::CodingKeys<RestorableClassState>& RestorableClassState::codingKeys() {
    static const Foundation::CodingKeys<RestorableClassState> keys{
        {"unfinishedClass", &RestorableClassState::unfinishedClass},
        {"classType", &RestorableClassState::classType},
        {"currentSequenceIndex", &RestorableClassState::currentSequenceIndex},
        {"currentTimeInSequence", &RestorableClassState::currentTimeInSequence},
    };
    return keys;
}
