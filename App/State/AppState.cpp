/*
 * Writes the persisted slices of the app state to a keyed container, reads them back, and maps
 * flags and enum cases to their stored forms. encode and decode mirror each other key by key, so a
 * slice added to one must be added to the other. Both stop at the first error of a required slice;
 * only the restorable class may fail on reading without failing the whole.
 */
#include "App/State/AppState.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

namespace {

// These texts are the keys of turnstilesValues and are stored with it, so changing one would make
// a flag that was already passed read as not passed.
constexpr std::pair<AppState::TurnstilesState::Turnstile, std::string_view> turnstileTexts[] = {
    {AppState::TurnstilesState::Turnstile::genericMessageShown, "genericMessageShown"},
};

Foundation::EncodeResult encodeMigrationState(const Foundation::KeyedEncodingContainer& container,
                                              AppState::MigrationState state) {
    auto nested = container.nestedContainer("migrationState");
    return nested.encode("rawValue", static_cast<std::int64_t>(state));
}

// Expects the shape written by encodeMigrationState and returns a separate error for each way it
// can fail. A rawValue of 2 gives done; 7 decodes as an integer but names no case, so it ends as
// "invalid raw value".
Foundation::Decoded<AppState::MigrationState> decodeMigrationState(const Foundation::KeyedDecodingContainer& container) {
    auto nested = container.nestedContainer("migrationState");
    if (!nested) return tl::unexpected(std::move(nested.error()));
    if (!nested->contains("rawValue")) return tl::unexpected(nested->dataCorruptedError("raw value not found"));
    auto raw = nested->decode<std::int64_t>("rawValue");
    if (!raw) return tl::unexpected(std::move(raw.error()));
    auto state = migrationStateFromRawValue(*raw);
    if (!state) return tl::unexpected(nested->dataCorruptedError("rawValue", "invalid raw value"));
    return *state;
}

} // namespace

bool AppState::TurnstilesState::isPassed(Turnstile turnstile) const {
    // Uses find because operator[] would insert the missing flag. A flag that is absent counts as
    // not passed, just like one stored as false.
    const auto found = turnstilesValues.find(std::string(toString(turnstile)));
    return found != turnstilesValues.end() && found->second;
}

void AppState::TurnstilesState::pass(Turnstile turnstile) { turnstilesValues[std::string(toString(turnstile))] = true; }

std::optional<AppState::CodingKeys> AppState::codingKeyFromString(std::string_view text) {
    // The index in codingKeyTexts is cast straight to the enum, so both must keep the same order:
    // "migrationState" stands at index 3, which is CodingKeys::migrationState.
    for (std::size_t i = 0; i < codingKeyTexts.size(); ++i)
        if (codingKeyTexts[i] == text) return static_cast<CodingKeys>(i);
    return std::nullopt;
}

// A failing slice ends the encoding at once with its own error, and the keys after it are not
// written.
Foundation::EncodeResult AppState::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    if (auto r = c.encode("mivell", mivell); !r) return r;
    if (auto r = c.encode("userData", userData); !r) return r;
    if (auto r = c.encode("turnstilesState", turnstilesState.turnstilesValues); !r) return r;
    if (auto r = encodeMigrationState(c, migrationState); !r) return r;
    if (auto r = c.encode("internalMigration", internalMigration); !r) return r;
    return c.encodeIfPresent("restorableClassState", restorableClassState);
}

Foundation::Decoded<AppState> AppState::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    const auto& c = *container;
    // Filled step by step and returned only at the end, so a caller gets either a complete state
    // or an error. Slices not read here keep their initial values.
    AppState state;
    auto mivell = c.decode<MivellStateType>("mivell");
    if (!mivell) return tl::unexpected(std::move(mivell.error()));
    state.mivell = std::move(*mivell);
    auto userData = c.decode<Models::UserData>("userData");
    if (!userData) return tl::unexpected(std::move(userData.error()));
    state.userData = std::move(*userData);
    auto turnstiles = c.decode<std::map<std::string, bool>>("turnstilesState");
    if (!turnstiles) return tl::unexpected(std::move(turnstiles.error()));
    state.turnstilesState.turnstilesValues = std::move(*turnstiles);
    auto migration = decodeMigrationState(c);
    if (!migration) return tl::unexpected(std::move(migration.error()));
    state.migrationState = *migration;
    auto internalMigration = c.decode<std::int64_t>("internalMigration");
    if (!internalMigration) return tl::unexpected(std::move(internalMigration.error()));
    state.internalMigration = *internalMigration;
    auto restorable = c.decodeIfPresent<RestorableClassState>("restorableClassState");
    if (restorable) {
        state.restorableClassState = std::move(*restorable);
    } else {
        // restorableClassState stays empty here, and decoding still succeeds.
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "state",
                            "The unfinished class could not be read and is dropped: " +
                                restorable.error().description());
    }
    return state;
}

std::string_view toString(AppState::TurnstilesState::Turnstile turnstile) { return Runtime::toRawText(turnstileTexts, turnstile); }

std::optional<AppState::TurnstilesState::Turnstile> turnstileFromString(std::string_view text) {
    return Runtime::fromRawText(turnstileTexts, text);
}

std::optional<AppState::MigrationState> migrationStateFromRawValue(long long rawValue) {
    // The bounds must follow the enum's cases, 0 to 3; a new case needs a higher limit or its
    // stored value would be refused on reading.
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<AppState::MigrationState>(rawValue);
}
