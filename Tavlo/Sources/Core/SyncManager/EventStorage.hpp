#pragma once

#include "Oclund/Sources/Queue/Queue.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/BackgroundChecker.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/MonitoringClient.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/SessionListener.hpp"
#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tavlo {

// Holds recorded events until they are delivered.
class EventStorage {
public:
    virtual ~EventStorage() = default;
    virtual std::vector<Tavlo::StoredEvent> pendingEvents() const = 0;
    // Queues the append; returns at once.
    virtual void insert(Tavlo::StoredEvent event) = 0;
    // Queues the removal of every event whose id is in the set; returns at once.
    virtual void removeEvents(std::set<std::string> ids) = 0;
    virtual bool isDirty() const = 0;
};

namespace Tavlo {

struct EventStorageDependencies {
    BackgroundChecker backgroundChecker;
    std::shared_ptr<Oclund::Scheduler> scheduler;
    std::shared_ptr<Oclund::Queue> eventStorageQueue;
    std::shared_ptr<Stovra::KVStorage> kvStorage;
    SessionListener sessionListener;
    // Where the storage reports what it cannot keep: an event that cannot be
    // written, stored events that cannot be read, events dropped at the bound
    // (scoped to "tavlo" by the facade).
    MonitoringClient quivet = MonitoringClient::noop();
    // The file that holds the pending list; empty: the default file,
    // EventStorageImpl::defaultPendingEventsFile().
    std::filesystem::path pendingEventsFile = {};
};

// The pending list in memory, mirrored into a file of its own (the JSON list
// of the events): every 10 s when it changed, at once while the app is in the
// background, and at every session end. The list can grow to tens of
// megabytes, so it stays out of the user defaults, which are rewritten whole
// at every change of any setting. A list that an earlier version kept in the
// user defaults under "ZoKVStorage" + "tavlo_pending_events" is read from
// there once, moved to the file, and the entry removed. An event that
// cannot be encoded (a number JSON cannot express) would make every write of
// the list fail: it is dropped with a "json_encoding_error" report and the
// rest is written. The stored list is read event by event: an event that
// cannot be read is set aside with an "unreadable_pending_events" report and
// the others are kept. Create it with std::make_shared.
class EventStorageImpl final : public EventStorage, public std::enable_shared_from_this<EventStorageImpl> {
public:
    static const Stovra::KVStorageKey<std::vector<StoredEvent>> pendingEventsKey;
    static constexpr double syncInterval = 10;
    // Application Support/Tavlo/pending-events.json in the sandbox.
    static std::filesystem::path defaultPendingEventsFile();
    // The oldest events give way beyond this many, so that a device that
    // never reaches the service does not grow the list without end. Dropping
    // is reported ("pending_events_dropped"): at once when the list first
    // reaches the bound, then with the count of the events dropped since, at
    // the timer ticks and session ends that follow.
    static constexpr std::size_t maximumPendingEvents = 50000;

    EventStorageImpl() = default;
    ~EventStorageImpl() override;

    void start(EventStorageDependencies dependencies);
    std::vector<StoredEvent> pendingEvents() const override;
    void insert(StoredEvent event) override;
    void removeEvents(std::set<std::string> ids) override;
    bool isDirty() const override;

private:
    const EventStorageDependencies& dependencies() const;
    void startTimer();
    void timerTick();
    void alignment();
    // The stored list, event by event; what cannot be read is reported. A
    // list still in the user defaults is moved to the file.
    std::vector<StoredEvent> loadStoredList();
    std::vector<StoredEvent> decodeStoredList(const Foundation::Data& bytes) const;
    void reportUnreadable(std::string description, Mornel::JSONValue::Object info) const;
    // Reports the events dropped at the bound since the last report.
    void reportDropped();
    // On the event-storage queue: changes the list, marks it dirty, writes at
    // once in the background.
    void update(const std::function<void(std::vector<StoredEvent>&)>& change);
    // Encodes and stores the list; returns the ids of events dropped because they do not encode.
    std::set<std::string> write(const std::vector<StoredEvent>& events);

    // Writes the bytes to the file; a failure is reported once until a write succeeds.
    bool writeFile(const Foundation::Data& bytes);

    std::optional<EventStorageDependencies> unwrappedDependencies_;
    std::filesystem::path file_;
    bool writeFailureReported_ = false;
    mutable std::mutex mutex_;
    std::vector<StoredEvent> pendingEvents_;
    bool isDirty_ = false;
    // Dropped at the bound and not yet reported; whether this stay at the
    // bound was reported already.
    std::size_t droppedSinceReport_ = 0;
    bool atBoundReported_ = false;
    std::optional<SessionListener::CancelToken> sessionStartToken_;
    std::optional<SessionListener::CancelToken> sessionEndToken_;
    Oclund::CancelOperation cancellable_;
};

} // namespace Tavlo
} // namespace Tavlo
