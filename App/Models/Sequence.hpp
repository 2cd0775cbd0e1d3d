#pragma once

#include "App/Models/Pose.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace Models {

// One clip of a class.
struct Sequence {
    static constexpr std::string_view typeName = "Sequence";

    ContentID type;
    Level level;
    // Free texts: a transition joins two sequences when these match exactly.
    std::string startPosition;
    std::string endPosition;
    std::vector<ContentID> tags;
    Foundation::URL playlistURL;
    std::vector<ContentID> poses;
    // Seconds.
    float duration;

    static const Foundation::CodingKeys<Sequence>& codingKeys();
    friend bool operator==(const Sequence&, const Sequence&) = default;
};

// A kind of sequence: a slot kind of a class plan.
struct SequenceType {
    static constexpr std::string_view typeName = "SequenceType";
    static constexpr std::string_view resourceType = "sequence_type";

    std::string name;
    bool hasTags;
    bool isTransition;

    static const Foundation::CodingKeys<SequenceType>& codingKeys();
    friend bool operator==(const SequenceType&, const SequenceType&) = default;
};

// The plan of a class for one focus and one class length: one sequence type
// and one consistency flag per slot, and the tags its classes may use (all
// tags when the list is empty).
struct Skeleton {
    static constexpr std::string_view typeName = "Skeleton";

    std::string name;
    ContentID focus;
    ClassDuration duration;
    std::vector<ContentID> tagWhitelist;
    std::vector<ContentID> sequenceTypes;
    std::vector<bool> sequenceConsistencies;

    static const Foundation::CodingKeys<Skeleton>& codingKeys();
    friend bool operator==(const Skeleton&, const Skeleton&) = default;
};

// A tag that sequences carry and skeletons allow.
struct Tag {
    static constexpr std::string_view typeName = "Tag";

    std::string name;

    static const Foundation::CodingKeys<Tag>& codingKeys();
    friend bool operator==(const Tag&, const Tag&) = default;
};

} // namespace Models
