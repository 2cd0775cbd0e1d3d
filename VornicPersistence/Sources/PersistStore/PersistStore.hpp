#pragma once

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Vornic/Store.hpp"
#include "VornicPersistence/Sources/Migrations/Migration.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStoreMiddleware.hpp"
#include "VornicPersistence/Sources/PersistStore/RawBackup.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

namespace VornicPersistence {

// An action that decides whether the state is saved after it.
struct PersistenceAwareDispatchable : virtual Vornic::Dispatchable {
    virtual bool shouldPersistState(const Vornic::AnyState& state, const Vornic::AnyState& oldState) const = 0;
};

// An action after which the state is not saved.
struct SkipPersistenceDispatchable : PersistenceAwareDispatchable {
    bool shouldPersistState(const Vornic::AnyState&, const Vornic::AnyState&) const override { return false; }
};

// Replaces the stored backup, and the store's state, with the one it carries.
// The persistence's interceptor does the work; the dispatch fails when the
// backup does not migrate or decode.
struct ReplacePersistedBackup : Vornic::AnySideEffect {
    struct RawBackupCase {
        RawBackup rawBackup;
    };
    struct RawStateCase {
        RawState rawState;
    };
    using ReplacingInstance = std::variant<RawBackupCase, RawStateCase>;

    explicit ReplacePersistedBackup(RawBackup backup) : replacingInstance(RawBackupCase{std::move(backup)}) {}
    template <class S>
    static ReplacePersistedBackup fromState(const S& state) {
        return ReplacePersistedBackup(RawStateCase{RawBackup::raw(state)});
    }

    Vornic::DispatchOutcome anySideEffect(const Vornic::AnySideEffectContext&) const override { return std::any(); }

    ReplacingInstance replacingInstance;

private:
    explicit ReplacePersistedBackup(RawStateCase state) : replacingInstance(std::move(state)) {}
};

namespace detail {

void logPersistError(std::string_view message);
Foundation::Error unreadableBackupError();
inline constexpr std::string_view unexpectedStateMessage = "[PersistStore] middleware intercepted a state with unexpected type";

// Sets the whole state of a store to a replacing one.
template <class S>
struct ReplaceState : Vornic::StateUpdater<S> {
    explicit ReplaceState(S s) : state(std::move(s)) {}
    S state;
    void updateState(S& current) const override { current = state; }
};

} // namespace detail

// Restores a store's first state from the stored backup: snapshot step, open,
// migrate, decode (merging over a default state when needed).
template <class S>
class PersistStoreStateInitializer {
public:
    struct Restore {
        S state;
        // The metadata that saves after this launch carry: the registered list,
        // or the backup's own list when its migrations did not match.
        MigrationsMetadata savedMetadata;
    };

    PersistStoreStateInitializer(std::shared_ptr<PersistStoreMiddleware> middleware, std::string key,
                                 std::optional<MigrationOutcomeHandler> handler, Migrator migrator,
                                 std::function<S()> stateInitForNoRawBackupStored)
        : middleware_(std::move(middleware)),
          key_(std::move(key)),
          handler_(std::move(handler)),
          migrator_(std::move(migrator)),
          stateInitForNoRawBackupStored_(std::move(stateInitForNoRawBackupStored)) {}

    Restore restore() const {
        const MigrationsMetadata registered = migrator_.currentMigrationsMetadata();
        middleware_->createSnapshotIfNeeded();
        auto& storage = *middleware_->storage();
        auto text = storage.getPersistedState(storagePersistenceKey);
        if (!text) return {stateInitForNoRawBackupStored_(), registered};

        std::optional<OpenedBackup> opened;
        if (auto bytes = unsealText(*text, key_)) opened = openEnvelope(*bytes);
        // The backup as written by this shape of the state: decoded straight from its text.
        if (opened && opened->metadata == registered) {
            if (auto state = RawBackup::decodeState<S>(opened->stateJSON)) return {std::move(*state), registered};
        }
        std::optional<RawBackup> backup;
        if (opened) {
            auto parsed = Foundation::JSONSerialization::jsonObject(opened->stateJSON);
            if (parsed && parsed->objectValue())
                backup = RawBackup{std::move(opened->metadata), std::move(*parsed->objectValue())};
        }
        if (!backup) {
            keepFirst(storage, *text, storagePersistenceUnreadableKey);
            detail::logPersistError("[PersistStore] The stored state could not be opened; it is kept under " +
                                    std::string(storagePersistenceUnreadableKey) + " and the app starts afresh");
            if (handler_) handler_->handler(detail::unreadableBackupError(), RawState(), MigrationOutcomeHandler::AtAppStart{});
            return {stateInitForNoRawBackupStored_(), registered};
        }

        RawState rawState;
        std::vector<std::string> performedNow;
        MigrationsMetadata savedMetadata = registered;
        auto migrated = migrator_.performMigrations(*backup);
        if (migrated) {
            rawState = std::move(migrated->migratedRawBackup.rawState);
            performedNow = std::move(migrated->performedMigrations);
        } else {
            // Keep the backup as it is and record what was really performed.
            keepFirst(storage, *text, storagePersistenceMismatchKey);
            detail::logPersistError(migrated.error().logDescription());
            savedMetadata = MigrationsMetadata{migrated.error().performed};
            rawState = std::move(backup->rawState);
        }

        auto state = RawBackup::typedStateOf<S>(rawState, true);
        const MigrationOutcomeHandler::MigrationContext context =
            performedNow.empty() ? MigrationOutcomeHandler::MigrationContext(MigrationOutcomeHandler::AtAppStart{})
                                 : MigrationOutcomeHandler::MigrationContext(
                                       MigrationOutcomeHandler::AfterPerformingMigrations{performedNow});
        if (state) {
            if (handler_ && !performedNow.empty()) handler_->handler(std::nullopt, rawState, context);
            return {std::move(*state), savedMetadata};
        }
        if (handler_) handler_->handler(state.error(), rawState, context);
        handleAbort(rawState, savedMetadata);
        return {S(), registered};
    }

    // Writes the raw state that did not decode as the aborted copy.
    void handleAbort(const RawState& rawState, const MigrationsMetadata& metadata) const {
        middleware_->persistAbortedBackup(RawBackup{metadata, rawState}, key_);
        middleware_->storage()->synchronize();
    }

private:
    // Keeps a copy of a stored text under `key` unless one is kept there
    // already: the first copy is the original, later launches find the
    // re-saved text and must not replace it.
    static void keepFirst(PersistStoreMiddlewareStorage& storage, const std::string& text, std::string_view key) {
        if (storage.getPersistedState(key)) return;
        storage.persistState(text, key);
        storage.synchronize();
    }

    std::shared_ptr<PersistStoreMiddleware> middleware_;
    std::string key_;
    std::optional<MigrationOutcomeHandler> handler_;
    Migrator migrator_;
    std::function<S()> stateInitForNoRawBackupStored_;
};

// The one object through which a store's state is persisted: its interceptor
// saves the state after dispatches, its state initialiser restores it.
template <class S>
class PersistStore {
    static_assert(std::is_base_of_v<Vornic::State, S>, "a persisted state is a store state");

public:
    // `encryptionKey` is a setting handed in by the app; it is never stored or logged.
    PersistStore(std::shared_ptr<PersistStoreMiddlewareStorage> storage, std::string encryptionKey,
                 std::int64_t currentBuildVersion, std::vector<Migration> migrations,
                 std::optional<MigrationOutcomeHandler> migrationOutcomeHandler,
                 std::function<S()> stateInitForNoRawBackupStored)
        : shared_(std::make_shared<Shared>()) {
        Runtime::precondition(!encryptionKey.empty(), "The encryption key of the persisted state is empty");
        shared_->middleware = PersistStoreMiddleware::make(storage, currentBuildVersion);
        shared_->encryptionKey = std::move(encryptionKey);
        shared_->migrations = migrations;
        shared_->savedMetadata = migrationsMetadata(migrations);
        auto* log = dynamic_cast<const LegacyMigrationLog*>(storage.get());
        shared_->legacyLog = log ? std::shared_ptr<const LegacyMigrationLog>(storage, log) : nullptr;
        shared_->initializer = std::make_shared<PersistStoreStateInitializer<S>>(
            shared_->middleware, shared_->encryptionKey, std::move(migrationOutcomeHandler),
            Migrator(std::move(migrations), shared_->legacyLog.get()), std::move(stateInitForNoRawBackupStored));
    }

    ~PersistStore() { flush(); }
    PersistStore(const PersistStore&) = delete;
    PersistStore& operator=(const PersistStore&) = delete;

    // The store's first interceptor.
    Vornic::Interceptor vornicInterceptor() const {
        return [shared = shared_](const Vornic::AnySideEffectContext& context, Vornic::DispatchStep next) -> Vornic::DispatchStep {
            return [shared, context, next = std::move(next)](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                auto before = typedState(context);
                auto outcome = next(action);
                if (!outcome) return outcome;
                auto after = typedState(context);
                if (auto replace = dynamic_cast<const ReplacePersistedBackup*>(action.get()))
                    return shared->replace(*replace, context, std::move(outcome));
                if (action->asSideEffect()) return outcome;
                if (auto aware = dynamic_cast<const PersistenceAwareDispatchable*>(action.get()))
                    if (!aware->shouldPersistState(after, before)) return outcome;
                shared->save(std::move(after));
                return outcome;
            };
        };
    }

    // The store's state initialiser.
    std::function<S()> vornicStateInitializer() const {
        return [shared = shared_] {
            auto restored = shared->initializer->restore();
            shared->setSavedMetadata(std::move(restored.savedMetadata));
            (void)Foundation::JSONEncoder().encodeToString(S());  // decoding the backup made the rest
            PersistStoreMiddleware::registerExitFlush();
            return std::move(restored.state);
        };
    }

    // Told (on the saving thread) the first time a state could be saved only
    // with a number JSON has no form for written as text.
    void setProblemReporter(std::function<void(const std::string&)> reporter) const {
        std::lock_guard lock(shared_->problems->mutex);
        shared_->problems->reporter = std::move(reporter);
    }

    // Waits for queued saves and makes them durable (also done at orderly exit).
    void flush() const { shared_->middleware->flush(); }
    // Finishes the queued saves and saves nothing more until resumed.
    void pause() const { shared_->middleware->pause(); }
    // Saves again after a pause, first `current` (what was stored may have
    // been wiped meanwhile).
    void resume(std::shared_ptr<const S> current) const {
        shared_->middleware->resume();
        if (current) shared_->save(std::move(current));
    }

    const std::shared_ptr<PersistStoreMiddleware>& persistStoreMiddleware() const { return shared_->middleware; }

private:
    struct Shared {
        std::shared_ptr<PersistStoreMiddleware> middleware;
        std::string encryptionKey;
        std::vector<Migration> migrations;
        std::shared_ptr<const LegacyMigrationLog> legacyLog;
        std::shared_ptr<PersistStoreStateInitializer<S>> initializer;
        mutable std::mutex metadataMutex;
        MigrationsMetadata savedMetadata;

        MigrationsMetadata currentSavedMetadata() const {
            std::lock_guard lock(metadataMutex);
            return savedMetadata;
        }
        void setSavedMetadata(MigrationsMetadata metadata) {
            std::lock_guard lock(metadataMutex);
            savedMetadata = std::move(metadata);
        }

        // Told once of a state that could be saved only with a number JSON
        // has no form for (NaN, ±infinity) written as text.
        struct ProblemReport {
            std::mutex mutex;
            std::function<void(const std::string&)> reporter;
            bool reported = false;
            void once(const std::string& message) {
                std::function<void(const std::string&)> told;
                {
                    std::lock_guard lock(mutex);
                    if (reported) return;
                    reported = true;
                    told = reporter;
                }
                detail::logPersistError(message);
                if (told) told(message);
            }
        };
        std::shared_ptr<ProblemReport> problems = std::make_shared<ProblemReport>();

        // A state with such a number would otherwise never be saved again,
        // and everything after it would be lost at the next launch: the
        // number is written as text, which the restore reads back.
        StateJSONProvider encoder(std::shared_ptr<const S> state) const {
            return [state = std::move(state), problems = problems]() -> tl::expected<std::string, Foundation::Error> {
                auto text = Foundation::JSONEncoder().encodeToString(*state);
                if (text) return std::move(*text);
                Foundation::JSONEncoder lenient;
                lenient.nonConformingFloatEncodingStrategy =
                    Foundation::JSONEncoder::NonConformingFloatEncodingStrategy::convertToText;
                auto kept = lenient.encodeToString(*state);
                if (!kept) return tl::unexpected(text.error().asError());
                problems->once("[PersistStore] The state holds a number JSON has no form for; it is saved as text: " +
                               text.error().asError().localizedDescription());
                return std::move(*kept);
            };
        }

        void save(std::shared_ptr<const S> state) {
            middleware->appendPersistOperation(encoder(std::move(state)), currentSavedMetadata(), encryptionKey);
        }

        Vornic::DispatchOutcome replace(const ReplacePersistedBackup& action, const Vornic::AnySideEffectContext& context,
                                        Vornic::DispatchOutcome outcome) {
            RawBackup backup = std::holds_alternative<ReplacePersistedBackup::RawBackupCase>(action.replacingInstance)
                                   ? std::get<ReplacePersistedBackup::RawBackupCase>(action.replacingInstance).rawBackup
                                   : RawBackup{migrationsMetadata(migrations),
                                               std::get<ReplacePersistedBackup::RawStateCase>(action.replacingInstance).rawState};
            auto migrated = Migrator(migrations).performMigrations(backup);
            if (!migrated) {
                detail::logPersistError("[PersistStore] The replacing backup was refused: " + migrated.error().logDescription());
                return tl::unexpected(migrated.error().asError());
            }
            auto state = migrated->migratedRawBackup.typedState<S>();
            if (!state) {
                detail::logPersistError("[PersistStore] The replacing backup does not decode: " +
                                        state.error().localizedDescription());
                return tl::unexpected(state.error());
            }
            auto replacing = std::make_shared<const S>(*state);
            middleware->appendReplaceStateOperation(encoder(replacing), *migrated->migratedRawBackup.metadata, encryptionKey);
            setSavedMetadata(*migrated->migratedRawBackup.metadata);
            // The store goes on with the replacing state at once; the dispatch
            // completes once that state is in and the saves are flushed, with
            // no thread held while it waits.
            auto applied = context.dispatch(detail::ReplaceState<S>(std::move(*state))).promise();
            return std::any(Vornic::PendingOutcome{
                [applied, middleware = middleware, outcome = std::move(outcome)](std::function<void(Vornic::DispatchOutcome)> done) {
                    applied.forwardResult([middleware, outcome, done = std::move(done)](auto result) {
                        if (!result) return done(tl::unexpected(std::move(result.error())));
                        middleware->flush();
                        done(outcome);
                    });
                }});
        }
    };

    static std::shared_ptr<const S> typedState(const Vornic::AnySideEffectContext& context) {
        Vornic::AnyState state = context.getAnyState();
        if (!state || Vornic::dynamicTypeOf(*state) != typeid(S)) Runtime::fatalError(detail::unexpectedStateMessage);
        return Vornic::stateAs<S>(state);
    }

    std::shared_ptr<Shared> shared_;
};

} // namespace VornicPersistence
