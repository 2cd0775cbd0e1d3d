/*
 * Reads and writes two small records in the JSON object they share with the envelope around them.
 * Decoding takes one key at a time and hands back the first error unchanged, so a record is built
 * only after its reads have all succeeded.
 */
#include "Mivell/Tests/RemoteContents/RemoteContentsTestRecord.hpp"

Foundation::Decoded<Note> Note::decode(const Foundation::Decoder& decoder) {
    // "_language" is read by the record too: the record sees the whole object.
    auto container = decoder.container();
    if (!container) return tl::unexpected(container.error());
    auto text = container->decode<std::string>("text");
    if (!text) return tl::unexpected(text.error());
    auto language = container->decode<std::string>("_language");
    if (!language) return tl::unexpected(language.error());
    return Note{*text, *language};
}

Foundation::EncodeResult Note::encode(const Foundation::Encoder& encoder) const {
    // The language is left out although decode needs it, because the envelope writes "_language"
    // into the same object. A Note encoded alone could not be decoded again.
    return encoder.container().encode("text", text);
}

Foundation::Decoded<DailyGoal> DailyGoal::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(container.error());
    auto minutes = container->decode<long long>("minutes");
    if (!minutes) return tl::unexpected(minutes.error());
    return DailyGoal{*minutes};
}

Foundation::EncodeResult DailyGoal::encode(const Foundation::Encoder& encoder) const {
    return encoder.container().encode("minutes", minutes);
}
