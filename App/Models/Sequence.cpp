/*
 * Gives the coding layer the link between coded key names and the members of the sequence,
 * sequence type, skeleton and tag models. Each table is a function-local static, built on the
 * first call and returned by reference from then on.
 */
#include "App/Models/Sequence.hpp"

namespace Models {

const Foundation::CodingKeys<Sequence>& Sequence::codingKeys() {
    // The key text is the external name, so a member can be renamed freely but its key cannot:
    // "playlist" fills playlistURL.
    static const Foundation::CodingKeys<Sequence> keys{
        {"type", &Sequence::type},
        {"level", &Sequence::level},
        {"start_position", &Sequence::startPosition},
        {"end_position", &Sequence::endPosition},
        {"tags", &Sequence::tags},
        {"playlist", &Sequence::playlistURL},
        {"poses", &Sequence::poses},
        {"duration", &Sequence::duration},
    };
    return keys;
}

const Foundation::CodingKeys<SequenceType>& SequenceType::codingKeys() {
    static const Foundation::CodingKeys<SequenceType> keys{
        {"name", &SequenceType::name},
        {"has_tags", &SequenceType::hasTags},
        {"is_transition", &SequenceType::isTransition},
    };
    return keys;
}

const Foundation::CodingKeys<Skeleton>& Skeleton::codingKeys() {
    // A member left out of this list has no key to be coded under.
    static const Foundation::CodingKeys<Skeleton> keys{
        {"name", &Skeleton::name},
        {"focus", &Skeleton::focus},
        {"duration", &Skeleton::duration},
        {"tag_whitelist", &Skeleton::tagWhitelist},
        {"sequence_types", &Skeleton::sequenceTypes},
        {"sequence_consistencies", &Skeleton::sequenceConsistencies},
    };
    return keys;
}

const Foundation::CodingKeys<Tag>& Tag::codingKeys() {
    static const Foundation::CodingKeys<Tag> keys{{"name", &Tag::name}};
    return keys;
}

} // namespace Models
