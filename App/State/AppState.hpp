#pragma once

#include "App/Backend/Settings.hpp"
#include "App/Models/AppResourceContainer.hpp"
#include "App/State/ResourceContainerCoding.hpp"
#include "App/State/RestorableClassState.hpp"
#include "App/State/UIState.hpp"
#include "App/State/UserData.hpp"
#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Everything the app knows at one moment: the one value the store holds.
// `mivell`, `userData`, `turnstilesState`, `migrationState`,
// `restorableClassState` and `internalMigration` are persisted; the other four
// slices start from their initial values at every launch.
class AppState final : public Mivell::StateWithMivell<AppState, Backend::Settings, AppResourceContainer> {
public:
    // One-time flags, by the raw text of the flag. Texts that name no flag of
    // this build are kept as they were stored.
    struct TurnstilesState {
        enum class Turnstile { genericMessageShown };

        std::map<std::string, bool> turnstilesValues;

        bool isPassed(Turnstile turnstile) const;
        void pass(Turnstile turnstile);
        void reflectFields(Mivell::ReflectedFields& fields) const;
        friend bool operator==(const TurnstilesState&, const TurnstilesState&) = default;
    };

    // Progress of the one-time instance migration, coded as {"rawValue": n}.
    enum class MigrationState { unknown = 0, inProgress = 1, done = 2, failed = 3 };

    // Whether the software keyboard is on screen, and where.
    struct KeyboardState {
        struct Rect {
            double x = 0, y = 0, width = 0, height = 0;
            friend bool operator==(const Rect&, const Rect&) = default;
        };
        struct Visible {
            Rect frame;
            friend bool operator==(const Visible&, const Visible&) = default;
        };
        struct Hidden {
            friend bool operator==(const Hidden&, const Hidden&) = default;
        };

        std::variant<Hidden, Visible> value;

        static KeyboardState hidden() { return {Hidden{}}; }
        static KeyboardState visible(Rect frame) { return {Visible{frame}}; }
        friend bool operator==(const KeyboardState&, const KeyboardState&) = default;
    };

    // The HTTP client's last reported reachability.
    enum class ReachabilityStatus { unknown, notReachable, reachableEthernetOrWiFi, reachableCellular };

    struct EnvironmentState {
        ReachabilityStatus reachability = ReachabilityStatus::unknown;
        KeyboardState keyboardState = KeyboardState::hidden();
        bool shouldShowLiveViewDebugInformation = false;
        bool is24HourFormat = true;
        void reflectFields(Mivell::ReflectedFields& fields) const;
    };

    // Local copies of remote files downloaded in this process: remote URL text
    // to local path.
    struct LocalFilesState {
        std::map<std::string, std::string> paths;
        void reflectFields(Mivell::ReflectedFields& fields) const;
    };

    struct ConsentState {
        bool isConsentLoading = false;
        void reflectFields(Mivell::ReflectedFields& fields) const;
    };

    using RestorableClassState = ::RestorableClassState;

    // The persisted keys, in coding order.
    enum class CodingKeys { mivell, userData, turnstilesState, migrationState, internalMigration, restorableClassState };
    static constexpr std::array<std::string_view, 6> codingKeyTexts{
        "mivell", "userData", "turnstilesState", "migrationState", "internalMigration", "restorableClassState"};
    static std::optional<CodingKeys> codingKeyFromString(std::string_view text);

    AppState() = default;

    Models::UserData userData;
    TurnstilesState turnstilesState;
    MigrationState migrationState = MigrationState::unknown;
    std::optional<RestorableClassState> restorableClassState;
    std::int64_t internalMigration = 0;
    EnvironmentState environment;
    UIState uiState;
    LocalFilesState localFileState;
    ConsentState consentState;

    // Every field, the framework slice and the slices never stored included.
    void reflectFields(Mivell::ReflectedFields& fields) const;
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    // The five persisted slices are required. A restorable class that cannot
    // be read is dropped alone (and logged): it must not cost the rest.
    static Foundation::Decoded<AppState> decode(const Foundation::Decoder& decoder);
};

std::string_view toString(AppState::TurnstilesState::Turnstile turnstile);
std::optional<AppState::TurnstilesState::Turnstile> turnstileFromString(std::string_view text);
std::optional<AppState::MigrationState> migrationStateFromRawValue(long long rawValue);

// Marks a turnstile as passed.
struct PassTurnstile : Vornic::StateUpdater<AppState> {
    explicit PassTurnstile(AppState::TurnstilesState::Turnstile t) : turnstile(t) {}
    AppState::TurnstilesState::Turnstile turnstile;
    void updateState(AppState& state) const override { state.turnstilesState.pass(turnstile); }
};

// Records the progress of the instance migration.
struct SetMigrationState : Vornic::StateUpdater<AppState> {
    explicit SetMigrationState(AppState::MigrationState m) : migrationState(m) {}
    AppState::MigrationState migrationState;
    void updateState(AppState& state) const override { state.migrationState = migrationState; }
};
