#include "App/Models/Sequence.hpp"

#include "App/Models/ContentCodingSupport.hpp"
#include "Mivell/Sources/Components/RemoteContents/Internals/ContentDocumentImpl.hpp"

namespace Models {

Foundation::Decoded<Sequence> Sequence::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, type, ContentID, "type");
    ZAVE_DECODE(c, level, Level, "level");
    ZAVE_DECODE(c, startPosition, std::string, "start_position");
    ZAVE_DECODE(c, endPosition, std::string, "end_position");
    ZAVE_DECODE(c, tags, std::vector<ContentID>, "tags");
    ZAVE_DECODE(c, playlistURL, Foundation::URL, "playlist");
    ZAVE_DECODE(c, poses, std::vector<ContentID>, "poses");
    ZAVE_DECODE(c, duration, float, "duration");
    return Sequence{std::move(*type),  *level, std::move(*startPosition), std::move(*endPosition),
                    std::move(*tags),  std::move(*playlistURL), std::move(*poses), *duration};
}

Foundation::EncodeResult Sequence::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, "type", type);
    ZAVE_ENCODE(c, "level", level);
    ZAVE_ENCODE(c, "start_position", startPosition);
    ZAVE_ENCODE(c, "end_position", endPosition);
    ZAVE_ENCODE(c, "tags", tags);
    ZAVE_ENCODE(c, "playlist", playlistURL);
    ZAVE_ENCODE(c, "poses", poses);
    ZAVE_ENCODE(c, "duration", duration);
    return {};
}

Foundation::Decoded<SequenceType> SequenceType::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    ZAVE_DECODE(c, hasTags, bool, "has_tags");
    ZAVE_DECODE(c, isTransition, bool, "is_transition");
    return SequenceType{std::move(*name), *hasTags, *isTransition};
}

Foundation::EncodeResult SequenceType::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, "name", name);
    ZAVE_ENCODE(c, "has_tags", hasTags);
    ZAVE_ENCODE(c, "is_transition", isTransition);
    return {};
}

Foundation::Decoded<Skeleton> Skeleton::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    ZAVE_DECODE(c, focus, ContentID, "focus");
    ZAVE_DECODE(c, duration, ClassDuration, "duration");
    ZAVE_DECODE(c, tagWhitelist, std::vector<ContentID>, "tag_whitelist");
    ZAVE_DECODE(c, sequenceTypes, std::vector<ContentID>, "sequence_types");
    ZAVE_DECODE(c, sequenceConsistencies, std::vector<bool>, "sequence_consistencies");
    return Skeleton{std::move(*name),          std::move(*focus),         *duration,
                    std::move(*tagWhitelist), std::move(*sequenceTypes), std::move(*sequenceConsistencies)};
}

Foundation::EncodeResult Skeleton::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, "name", name);
    ZAVE_ENCODE(c, "focus", focus);
    ZAVE_ENCODE(c, "duration", duration);
    ZAVE_ENCODE(c, "tag_whitelist", tagWhitelist);
    ZAVE_ENCODE(c, "sequence_types", sequenceTypes);
    ZAVE_ENCODE(c, "sequence_consistencies", sequenceConsistencies);
    return {};
}

Foundation::Decoded<Tag> Tag::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    return Tag{std::move(*name)};
}

Foundation::EncodeResult Tag::encode(const Foundation::Encoder& encoder) const {
    return encoder.container().encode("name", name);
}

} // namespace Models

MIVELL_APP_RESOURCE_READING(::Models::Sequence);
MIVELL_APP_RESOURCE_READING(::Models::SequenceType);
MIVELL_APP_RESOURCE_READING(::Models::Skeleton);
MIVELL_APP_RESOURCE_READING(::Models::Tag);
