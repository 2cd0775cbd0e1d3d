#pragma once

#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Oclund/Sources/Queue/Queue.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Quivet/Sources/Manager/Defaults.hpp"
#include "Quivet/Sources/Manager/FailableOperations.hpp"
#include "Quivet/Sources/Manager/ManualFailableOperations.hpp"
#include "Quivet/Sources/Manager/Networking/QuivetNetrove.hpp"
#include "Quivet/Sources/Shared/QuivetLog.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Stovra {
class SecretsStorage;
}

namespace Quivet {

struct EventsManager;

// The monitoring client: a record of operations. Copies share whatever the
// operations captured, so every client derived from one live client feeds the
// same queue.
struct Quivet {
    using FailableOperations = ::Quivet::FailableOperations;
    using ManualFailableOperations = ::Quivet::ManualFailableOperations;
    using Environment = ::Quivet::Environment;

    // The identifier the monitoring service sees as "user_id", kept in the
    // secrets storage as {"id": "<UUID>"}.
    struct UserID {
        Foundation::UUID id;
        static const Foundation::CodingKeys<UserID>& codingKeys();
        friend bool operator==(const UserID&, const UserID&) = default;
    };

    TrackOperation track;
    // Waits until the queued events are persisted, then stops the program.
    CrashOperation waitForEventsPersistenceAndCrash;
    FileLineOperation<void, const std::string&> assertionFailureClosure;
    FailableOperations failableOperations;
    ManualFailableOperations manualFailableOperations;

    // A programming error: the assertion operation first (with the event's
    // description, or the whole event rendered), then the event is tracked.
    void trackAssertionFailure(const DebugEvent& event, std::string_view file = __builtin_FILE(),
                               std::string_view function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE()) const;
    // The same with a critical event under "assertion_failure".
    void trackAssertionFailure(const std::string& message, std::string_view file = __builtin_FILE(),
                               std::string_view function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE()) const;
    // Tracks the event, then stops once it is persisted (with its description, or "").
    [[noreturn]] void trackFatal(const DebugEvent& event, std::string_view file = __builtin_FILE(),
                                 std::string_view function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE()) const;
    // The same with a critical event under "fatal_error".
    [[noreturn]] void trackFatal(const std::string& message, std::string_view file = __builtin_FILE(),
                                 std::string_view function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE()) const;

    // A client that puts a category prefix in front of every event, failable
    // operation and timing key.
    Quivet scoped(const std::vector<std::string>& prefix) const;
    template <DebugEventCategory T>
    Quivet scoped(const CategoriesPathUpTo<T>& path) const {
        return scoped(path.asStrings());
    }
    template <DebugEventCategory T>
    Quivet scoped(const T& node) const {
        return scoped(CategoriesPathUpTo<T>::root(node).asStrings());
    }

    // A client that adds default information to every tracked event (the
    // event's own entries win); failable operations are not affected.
    Quivet withDefaults(InfoProviders infoProviders) const;
    Quivet withDefaults(const Info& info) const;

    // The library's minimum log level (initially error). Lines are formed and
    // discarded whatever it holds.
    static LogLevel logLevel();
    static void setLogLevel(LogLevel level);

    // The region, locale, device, OS version, app version and build number,
    // and process identifier, each read when called.
    static InfoProviders libraryDefinedDefaults(std::shared_ptr<const MockableLocale> locale,
                                                std::shared_ptr<const MockableDevice> device,
                                                std::shared_ptr<const MockableBundle> bundle, Foundation::UUID processID);

    // The client over a track operation and a crash operation, with its own
    // timing cache; its assertion operation does nothing.
    static Quivet make(TrackOperation track, CrashOperation waitForEventsPersistenceAndCrash, Oclund::TimeProvider timeProvider);

    // A client that records nothing.
    static Quivet noop();

    // The production client: events queued in Application Support and sent
    // every second to the monitoring service of `environment`. When its files
    // cannot be placed it reports that directly and returns the no-op client.
    static Quivet live(const std::string& appID, Environment environment, Stovra::SecretsStorage& storage);

    // The user identifier under "quivet:user_id:v1": the stored record, else
    // the earlier bare UUID form, else a new one; the record is written back
    // unless it was read as is.
    static Foundation::UUID resolveUserID(Stovra::SecretsStorage& storage);

    // The assembly behind live, with every platform piece injected.
    static Quivet internalLive(const std::string& appID, Environment environment, Foundation::UUID userID,
                               std::function<tl::expected<Foundation::URL, Foundation::Error>()> applicationSupportURL,
                               std::function<Foundation::UUID()> idGenerator, std::shared_ptr<Oclund::Queue> queue,
                               Dispatch::DispatchTimeInterval sendNextBatchInterval,
                               std::shared_ptr<Oclund::Scheduler> scheduler, Oclund::TimeProvider timeProvider,
                               RequestExecutor requestExecutor = RequestExecutor::live());
    static Quivet internalLive(const EventsManager& eventsManager, std::function<Foundation::UUID()> idGenerator,
                               std::shared_ptr<Oclund::Scheduler> scheduler,
                               Dispatch::DispatchTimeInterval sendNextBatchInterval, Oclund::TimeProvider timeProvider);
    static void startPeriodicBatchSend(Oclund::Scheduler& scheduler, Dispatch::DispatchTimeInterval interval,
                                       const EventsManager& eventsManager);
};

} // namespace Quivet
