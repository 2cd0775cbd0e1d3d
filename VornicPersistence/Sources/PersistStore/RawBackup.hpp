#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornicPersistence {

// The state as a JSON object.
using RawState = Foundation::AnyJSON::Object;

// The migrations already applied to a raw state, in the order applied.
struct MigrationsMetadata {
    std::vector<std::string> performedMigrations;

    static const Foundation::CodingKeys<MigrationsMetadata>& codingKeys();
    friend bool operator==(const MigrationsMetadata&, const MigrationsMetadata&) = default;
};

// What the snapshot step records: the build that last took a snapshot.
struct StorageMetadata {
    std::int64_t lastStoredVersion = 0;

    static const Foundation::CodingKeys<StorageMetadata>& codingKeys();
    friend bool operator==(const StorageMetadata&, const StorageMetadata&) = default;
};

// The decoder user-info key under which a restore puts true, so that the
// state's own decoding can tell it reads the persisted raw state.
inline constexpr std::string_view isDecodingCachedRawState = "is_decoding_cached_raw_state";

inline constexpr std::string_view persistStoreErrorDomain = "VornicPersistence.PersistStore";
inline constexpr std::string_view sealingFailureMessage = "This should never happen.";

// The stored unit: migrations metadata (absent only for the legacy form) and
// the state as a raw JSON object.
struct RawBackup {
    enum class SerializationError { rawStateNotFound };

    std::optional<MigrationsMetadata> metadata;
    RawState rawState;

    template <class S>
    static RawBackup from(const S& state, MigrationsMetadata metadata) {
        return RawBackup{std::move(metadata), raw(state)};
    }

    // The raw state of a typed state; a state whose encoding is not a JSON
    // object is a programming error.
    template <class S>
    static RawState raw(const S& state) {
        auto text = Foundation::JSONEncoder().encodeToString(state);
        if (!text) Runtime::fatalError(sealingFailureMessage);
        auto parsed = Foundation::JSONSerialization::jsonObject(*text);
        if (!parsed || !parsed->objectValue()) Runtime::fatalError(sealingFailureMessage);
        return std::move(*parsed->objectValue());
    }

    // The typed state, merging the raw state over a default state when a plain
    // decode fails.
    template <class S>
    tl::expected<S, Foundation::Error> typedState() const {
        return typedStateOf<S>(rawState, true);
    }

    // The stored text: the JSON envelope, encrypted and authenticated under a
    // fresh IV, in base64. A failure is returned (a state that cannot be coded).
    tl::expected<std::string, Foundation::Error> sealed(std::string_view encryptionKey) const;

    // Opens a stored text: nothing for a text that is not ours, was sealed with
    // another key, or was changed.
    static std::optional<RawBackup> open(std::string_view text, std::string_view decryptionKey);

    friend bool operator==(const RawBackup&, const RawBackup&) = default;

    // Decodes S from a raw state (see typedState).
    template <class S>
    static tl::expected<S, Foundation::Error> typedStateOf(const RawState& rawState, bool fallbackAllowed);

    // Decodes S from the JSON text of a raw state, with the restore's user info.
    template <class S>
    static tl::expected<S, Foundation::Error> decodeState(std::string_view json) {
        Foundation::JSONDecoder decoder;
        decoder.userInfo.emplace(std::string(isDecodingCachedRawState), std::any(true));
        // Numbers JSON has no form for are saved as text (see PersistStore).
        decoder.nonConformingFloatDecodingStrategy = Foundation::JSONDecoder::NonConformingFloatDecodingStrategy::convertFromText;
        auto state = decoder.decode<S>(json);
        if (!state) return tl::unexpected(state.error().asError());
        return std::move(*state);
    }
};

// The deep merge of `stored` over `defaults`: stored values win, missing keys
// come from the defaults, nested objects merge key by key.
RawState mergedRawState(RawState stored, const RawState& defaults);

// The JSON text of a raw state.
tl::expected<std::string, Foundation::Error> serializedRawState(const RawState& rawState);

template <class S>
tl::expected<S, Foundation::Error> RawBackup::typedStateOf(const RawState& rawState, bool fallbackAllowed) {
    auto json = serializedRawState(rawState);
    if (!json) return tl::unexpected(json.error());
    auto state = decodeState<S>(*json);
    if (state || !fallbackAllowed) return state;
    auto defaults = Foundation::JSONEncoder().encodeToString(S());
    if (!defaults) return typedStateOf<S>(rawState, false);
    auto parsed = Foundation::JSONSerialization::jsonObject(*defaults);
    if (!parsed || !parsed->objectValue()) return typedStateOf<S>(rawState, false);
    return typedStateOf<S>(mergedRawState(rawState, *parsed->objectValue()), false);
}

// ---- The sealed text -------------------------------------------------------

// The envelope of a backup as JSON bytes, with the state already as JSON text.
tl::expected<std::string, Foundation::Error> envelopeJSON(const MigrationsMetadata& metadata, std::string_view stateJSON);

// Encrypts and authenticates envelope bytes into the stored text, and back.
tl::expected<std::string, Foundation::Error> sealText(std::string_view envelope, std::string_view encryptionKey);
std::optional<std::string> unsealText(std::string_view text, std::string_view decryptionKey);

// An opened text before the state is parsed: the metadata (absent for the
// legacy form) and the state's JSON text.
struct OpenedBackup {
    std::optional<MigrationsMetadata> metadata;
    std::string stateJSON;
};
std::optional<OpenedBackup> openEnvelope(std::string_view bytes);

} // namespace VornicPersistence
