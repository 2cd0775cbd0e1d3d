#include "App/Models/Pose.hpp"

#include "App/Models/ContentCodingSupport.hpp"
#include "Mivell/Sources/Components/RemoteContents/Internals/ContentDocumentImpl.hpp"

namespace Models {

namespace {

template <class T>
Foundation::Decoded<T> decodeName(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    return T{std::move(*name)};
}

Foundation::EncodeResult encodeName(const Foundation::Encoder& encoder, const std::string& name) {
    return encoder.container().encode("name", name);
}

} // namespace

Foundation::Decoded<Pose> Pose::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    ZAVE_DECODE_IF_PRESENT(c, sanskritName, std::string, "sanskrit_name");
    ZAVE_DECODE(c, level, Level, "level");
    ZAVE_DECODE(c, preliminaryPoses, std::vector<std::string>, "preliminary_poses");
    ZAVE_DECODE(c, position, ContentID, "position");
    ZAVE_DECODE(c, type, ContentID, "type");
    ZAVE_DECODE(c, instructions, std::vector<std::string>, "instructions");
    ZAVE_DECODE(c, smallPreview, Foundation::URL, "small_preview");
    ZAVE_DECODE(c, playlist, Foundation::URL, "playlist");
    return Pose{std::move(*name),         std::move(*sanskritName), *level,
                std::move(*preliminaryPoses), std::move(*position), std::move(*type),
                std::move(*instructions), std::move(*smallPreview), std::move(*playlist)};
}

Foundation::EncodeResult Pose::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, "name", name);
    ZAVE_ENCODE_IF_PRESENT(c, "sanskrit_name", sanskritName);
    ZAVE_ENCODE(c, "level", level);
    ZAVE_ENCODE(c, "preliminary_poses", preliminaryPoses);
    ZAVE_ENCODE(c, "position", position);
    ZAVE_ENCODE(c, "type", type);
    ZAVE_ENCODE(c, "instructions", instructions);
    ZAVE_ENCODE(c, "small_preview", smallPreview);
    ZAVE_ENCODE(c, "playlist", playlist);
    return {};
}

Foundation::Decoded<PosePosition> PosePosition::decode(const Foundation::Decoder& d) { return decodeName<PosePosition>(d); }
Foundation::EncodeResult PosePosition::encode(const Foundation::Encoder& e) const { return encodeName(e, name); }

Foundation::Decoded<PoseType> PoseType::decode(const Foundation::Decoder& d) { return decodeName<PoseType>(d); }
Foundation::EncodeResult PoseType::encode(const Foundation::Encoder& e) const { return encodeName(e, name); }

} // namespace Models

MIVELL_APP_RESOURCE_READING(::Models::Pose);
MIVELL_APP_RESOURCE_READING(::Models::PosePosition);
MIVELL_APP_RESOURCE_READING(::Models::PoseType);
