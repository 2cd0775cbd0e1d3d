/*
 * Turns a migrations list and a JSON state into one encrypted text and back. Saving runs from
 * RawBackup::sealed through a JSON envelope to sealText. Opening runs the other way, through
 * unsealText and openEnvelope, and gives nothing as soon as a step fails. The functions that write
 * the envelope and openWrittenEnvelope must agree on its exact layout, since that reader is a
 * shortcut for it and other forms take a slower path. Beside these stands the merge that fills a
 * stored state's missing members from a default state.
 */
#include "VornicPersistence/Sources/PersistStore/RawBackup.hpp"

#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Foundation/Values/Data.hpp"

#include <cstdint>
#include <utility>

namespace VornicPersistence {
namespace {

// Both names are part of the stored format. With one of them renamed, openEnvelope refuses texts
// stored earlier; with both renamed, it would take a whole old envelope for a legacy state.
constexpr std::string_view metadataKey = "vornicPersistenceMigrationsMetadata";
constexpr std::string_view stateKey = "vornicPersistenceState";

// The sealed form: this prefix, then the base64 text of IV (16 bytes),
// ciphertext (AES-256-CBC) and tag (HMAC-SHA256 over IV and ciphertext). The
// two keys are derived from the key text for this form.
constexpr std::string_view sealedPrefix = "zvs1:";
constexpr std::size_t ivLength = 16;
constexpr std::size_t tagLength = 32;

struct SealingKeys {
    Foundation::Data encryption;
    Foundation::Data authentication;
};

// SHA-512 gives 64 bytes: the first 32 become the AES-256 key, the other 32 the HMAC key. The
// prefix is hashed in front of the key text, so a form with another prefix would get other keys
// from the same text.
SealingKeys sealingKeys(std::string_view key) {
    Foundation::Data digest = Crypto::sha512(Crypto::bytesOf(std::string(sealedPrefix) + std::string(key)));
    return {digest.subdata(0, 32), digest.subdata(32, 32)};
}

// Sealing and opening both compute the tag here, so both must pass the same run of bytes: the IV
// directly followed by the ciphertext.
Foundation::Data tagOf(const SealingKeys& keys, const std::uint8_t* ivAndCiphertext, std::size_t count) {
    return Crypto::hmacSHA256(Crypto::ByteView(ivAndCiphertext, count), keys.authentication.bytes());
}

// Appends the base64 text of `bytes` (standard alphabet, padded) to `out`.
void appendBase64(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t start = out.size();
    // Each started group of three bytes takes four characters: 5 bytes give (5 + 2) / 3 * 4 = 8.
    // The size is exact, so the writes below go through a raw pointer without growing the string.
    out.resize(start + (count + 2) / 3 * 4);
    char* o = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3, o += 4) {
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        o[0] = alphabet[(group >> 18) & 63];
        o[1] = alphabet[(group >> 12) & 63];
        o[2] = alphabet[(group >> 6) & 63];
        o[3] = alphabet[group & 63];
    }
    // One or two bytes are left over. The two bytes of "{}" give the characters e, 3 and 0 and one
    // '=', so "e30="; a single byte gives two characters and "==".
    if (const std::size_t rest = count - i; rest > 0) {
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) group |= std::uint32_t(bytes[i + 1]) << 8;
        o[0] = alphabet[(group >> 18) & 63];
        o[1] = alphabet[(group >> 12) & 63];
        o[2] = rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        o[3] = '=';
    }
}

// The loop has no early exit, so the work done does not depend on where the first difference lies.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < count; ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}


} // namespace

// The table is built on the first call and then shared. The quoted name is the JSON member in
// stored texts, so the C++ member can be renamed but the text has to stay.
const Foundation::CodingKeys<MigrationsMetadata>& MigrationsMetadata::codingKeys() {
    static const Foundation::CodingKeys<MigrationsMetadata> keys{
        {"performedMigrations", &MigrationsMetadata::performedMigrations},
    };
    return keys;
}

const Foundation::CodingKeys<StorageMetadata>& StorageMetadata::codingKeys() {
    static const Foundation::CodingKeys<StorageMetadata> keys{
        {"lastStoredVersion", &StorageMetadata::lastStoredVersion},
    };
    return keys;
}

// Stored {"a":1,"s":{"x":2}} over defaults {"a":0,"b":5,"s":{"x":0,"y":3}} gives
// {"a":1,"b":5,"s":{"x":2,"y":3}}. `stored` is taken by value and filled in place, so callers that
// still need theirs pass a copy.
RawState mergedRawState(RawState stored, const RawState& defaults) {
    for (const auto& [key, defaultValue] : defaults) {
        auto found = stored.find(key);
        if (found == stored.end()) {
            stored.emplace(key, defaultValue);
            continue;
        }
        auto* storedObject = found->second.objectValue();
        const auto* defaultObject = defaultValue.objectValue();
        // Only two objects are merged. An array, a null or a value of another type than the
        // default stays as stored, so a wrongly typed member still fails to decode afterwards.
        if (storedObject && defaultObject) found->second = mergedRawState(std::move(*storedObject), *defaultObject);
    }
    return stored;
}

tl::expected<std::string, Foundation::Error> serializedRawState(const RawState& rawState) {
    return Foundation::JSONSerialization::string(Foundation::AnyJSON(rawState));
}

// The state goes in as base64, so its quotes need no escaping and it is not parsed here. A space
// or another member order in this text would still be readable, but only by the slower path of
// openEnvelope.
tl::expected<std::string, Foundation::Error> envelopeJSON(const MigrationsMetadata& metadata, std::string_view stateJSON) {
    auto metadataJSON = Foundation::JSONEncoder().encodeToString(metadata);
    if (!metadataJSON) return tl::unexpected(metadataJSON.error().asError());
    std::string envelope;
    // The fixed characters around the two values come to 68, so 72 spare ones let the appends run
    // without another allocation.
    envelope.reserve(metadataJSON->size() + (stateJSON.size() + 2) / 3 * 4 + 72);
    envelope += "{\"";
    envelope += metadataKey;
    envelope += "\":";
    envelope += *metadataJSON;
    envelope += ",\"";
    envelope += stateKey;
    envelope += "\":\"";
    appendBase64(envelope, reinterpret_cast<const std::uint8_t*>(stateJSON.data()), stateJSON.size());
    envelope += "\"}";
    return envelope;
}

tl::expected<std::string, Foundation::Error> sealText(std::string_view envelope, std::string_view encryptionKey) {
    const SealingKeys keys = sealingKeys(encryptionKey);
    // A new IV for each call means that sealing the same envelope twice gives different texts, so
    // stored texts can't be compared to see whether two states are equal.
    Foundation::Data iv = Crypto::randomBytes(ivLength);
    auto ciphertext = Crypto::encrypt(Crypto::bytesOf(envelope), keys.encryption.bytes(), iv.bytes(),
                                      Crypto::Algorithm::aes256, Crypto::Options::cbcPKCS7Padding);
    if (!ciphertext) return tl::unexpected(ciphertext.error());
    std::vector<std::uint8_t> sealed;
    sealed.reserve(ivLength + ciphertext->count() + tagLength);
    sealed.insert(sealed.end(), iv.begin(), iv.end());
    sealed.insert(sealed.end(), ciphertext->begin(), ciphertext->end());
    // The tag is computed before it is appended, while `sealed` holds just the IV and the
    // ciphertext.
    const Foundation::Data tag = tagOf(keys, sealed.data(), sealed.size());
    sealed.insert(sealed.end(), tag.begin(), tag.end());
    std::string text;
    text.reserve(sealedPrefix.size() + (sealed.size() + 2) / 3 * 4);
    text += sealedPrefix;
    appendBase64(text, sealed.data(), sealed.size());
    return text;
}

std::optional<std::string> unsealText(std::string_view text, std::string_view decryptionKey) {
    if (text.substr(0, sealedPrefix.size()) != sealedPrefix) return std::nullopt;
    auto sealed = Foundation::Data::base64Encoded(text.substr(sealedPrefix.size()));
    // PKCS7 padding adds at least one byte, so even an empty envelope has one cipher block. With
    // AES blocks of 16 bytes the shortest valid form is 16 + 16 + 32 = 64 bytes; the check also
    // keeps the subtractions below from wrapping around.
    if (!sealed || sealed->count() < ivLength + Crypto::blockSize + tagLength) return std::nullopt;
    const SealingKeys keys = sealingKeys(decryptionKey);
    const std::size_t body = sealed->count() - tagLength;
    Foundation::Data expected = tagOf(keys, sealed->data(), body);
    // The tag is compared before anything is decrypted, so another key or a changed byte ends here
    // and not as garbled plain text.
    if (!sameBytes(expected.data(), sealed->data() + body, tagLength)) return std::nullopt;
    auto plain = Crypto::decrypt(Crypto::ByteView(sealed->data() + ivLength, body - ivLength), keys.encryption.bytes(),
                                 Crypto::ByteView(sealed->data(), ivLength), Crypto::Algorithm::aes256,
                                 Crypto::Options::cbcPKCS7Padding);
    if (!plain) return std::nullopt;
    return plain->toString();
}

namespace {

// The envelope as the coding layer reads it: the state is base64 bytes; the
// metadata is null for a backup saved without any (one read in the legacy
// form and saved again).
struct Envelope {
    std::optional<MigrationsMetadata> metadata;
    Foundation::Data state;

    static Foundation::Decoded<Envelope> decode(const Foundation::Decoder& decoder) {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        Envelope envelope;
        auto state = container->decode<Foundation::Data>(stateKey);
        if (!state) return tl::unexpected(std::move(state.error()));
        // The member is required; null means no metadata.
        auto isNull = container->decodeNil(metadataKey);
        if (!isNull) return tl::unexpected(std::move(isNull.error()));
        if (*isNull) return Envelope{std::nullopt, std::move(*state)};
        auto metadata = container->decode<MigrationsMetadata>(metadataKey);
        if (!metadata) return tl::unexpected(std::move(metadata.error()));
        return Envelope{std::move(*metadata), std::move(*state)};
    }
};

// The envelope in the form it is written in: the metadata first, then the
// state's base64 text, decoded straight out of the envelope in one pass (a
// JSON parse of the envelope would scan and copy that text once more first).
// Nothing for any other form, which the coding layer reads.
std::optional<OpenedBackup> openWrittenEnvelope(std::string_view bytes) {
    const std::string head = "{\"" + std::string(metadataKey) + "\":";
    const std::string marker = ",\"" + std::string(stateKey) + "\":\"";
    // A different order or spacing of the members fails this test and leaves the text to the
    // coding layer.
    if (!bytes.starts_with(head) || !bytes.ends_with("\"}")) return std::nullopt;
    // A quote inside a JSON text is escaped, so this is the member's own start.
    const std::size_t at = bytes.rfind(marker);
    if (at == std::string_view::npos || at < head.size()) return std::nullopt;
    const std::size_t stateStart = at + marker.size();
    // The 2 is the closing quote and brace, which are not part of the base64 text.
    auto state = Foundation::Data::base64Encoded(bytes.substr(stateStart, bytes.size() - 2 - stateStart));
    if (!state) return std::nullopt;
    const std::string_view metadataText = bytes.substr(head.size(), at - head.size());
    if (metadataText == "null") return OpenedBackup{std::nullopt, state->toString()};
    auto metadata = Foundation::JSONDecoder().decode<MigrationsMetadata>(metadataText);
    // Giving nothing here is not final: openEnvelope then tries the coding layer on the same
    // bytes.
    if (!metadata) return std::nullopt;
    return OpenedBackup{std::move(*metadata), state->toString()};
}

} // namespace

// Tries the written layout first, then a general decode of the envelope, and last a legacy state.
// The order matters, because an envelope is itself a JSON object and must not be taken for a
// state.
std::optional<OpenedBackup> openEnvelope(std::string_view bytes) {
    if (auto written = openWrittenEnvelope(bytes)) return written;
    if (auto envelope = Foundation::JSONDecoder().decode<Envelope>(bytes))
        return OpenedBackup{std::move(envelope->metadata), envelope->state.toString()};
    auto parsed = Foundation::JSONSerialization::jsonObject(bytes);
    if (!parsed || !parsed->objectValue()) return std::nullopt;
    const auto& object = *parsed->objectValue();
    // A broken envelope is not a legacy state that happens to have these keys.
    if (object.count(metadataKey) || object.count(stateKey)) return std::nullopt;
    // For a legacy state the bytes themselves are the state's JSON text, with no metadata around
    // them.
    return OpenedBackup{std::nullopt, std::string(bytes)};
}

tl::expected<std::string, Foundation::Error> RawBackup::sealed(std::string_view encryptionKey) const {
    auto state = serializedRawState(rawState);
    if (!state) return tl::unexpected(state.error());
    std::string envelope;
    if (metadata) {
        auto built = envelopeJSON(*metadata, *state);
        if (!built) return tl::unexpected(built.error());
        envelope = std::move(*built);
    } else {
        // envelopeJSON needs real metadata, so this branch writes the same layout with null in its
        // place, which openWrittenEnvelope recognizes as the text "null".
        envelope = "{\"" + std::string(metadataKey) + "\":null,\"" + std::string(stateKey) + "\":\"";
        appendBase64(envelope, reinterpret_cast<const std::uint8_t*>(state->data()), state->size());
        envelope += "\"}";
    }
    return sealText(envelope, encryptionKey);
}

// The causes of a failure are not told apart: another key, a changed text and a broken envelope
// all give nothing.
std::optional<RawBackup> RawBackup::open(std::string_view text, std::string_view decryptionKey) {
    auto bytes = unsealText(text, decryptionKey);
    if (!bytes) return std::nullopt;
    auto opened = openEnvelope(*bytes);
    if (!opened) return std::nullopt;
    auto parsed = Foundation::JSONSerialization::jsonObject(opened->stateJSON);
    // A state that is valid JSON but not an object, such as [1], is refused too.
    if (!parsed || !parsed->objectValue()) return std::nullopt;
    return RawBackup{std::move(opened->metadata), std::move(*parsed->objectValue())};
}

} // namespace VornicPersistence
