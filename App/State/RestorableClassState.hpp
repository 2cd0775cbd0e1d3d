#pragma once

#include "App/Models/Level.hpp"
#include "App/Models/ZaveClass.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <optional>

namespace Mivell {
class ReflectedFields;
}

// The class that was started and not finished, with how far playback got
// (AppState::RestorableClassState).
struct RestorableClassState {
    Models::ZaveClass unfinishedClass;
    Models::ClassType classType = Models::ClassType::free;
    // Position in the class's sequence ids of the sequence being played.
    std::int64_t currentSequenceIndex = 0;
    // Seconds within that sequence's clip.
    double currentTimeInSequence = 0;

    // A record at the start of `zaveClass`; none for a class without sequences.
    static std::optional<RestorableClassState> make(Models::ZaveClass zaveClass, Models::ClassType classType);

    // Moves the record to `time` within the sequence at `sequenceIndex`. A
    // position that the class does not have, or a time that is negative or not
    // a finite number, is refused (false) and the record stays as it was.
    bool updatePosition(std::int64_t sequenceIndex, double time);

    static const Foundation::CodingKeys<RestorableClassState>& codingKeys();
    void reflectFields(Mivell::ReflectedFields& fields) const;
    friend bool operator==(const RestorableClassState&, const RestorableClassState&) = default;
};
