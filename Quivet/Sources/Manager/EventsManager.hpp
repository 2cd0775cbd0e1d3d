#pragma once

#include "Quivet/Sources/Manager/Backoff.hpp"
#include "Quivet/Sources/Manager/ThrowingOperation.hpp"
#include "Quivet/Sources/Shared/CallSite.hpp"
#include "Quivet/Sources/Shared/FileStorage.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Quivet {

// The persisted queue of the live client: events appended to a JSON file,
// uploaded oldest first in batches by the process that owns the queue, and
// removed after a successful upload. All file and network work runs as
// operations on one serial queue.
struct EventsManager {
    // The identifier of the process run that owns the queue.
    struct ProcessID {
        Foundation::UUID id;
        static const Foundation::CodingKeys<ProcessID>& codingKeys();
        friend bool operator==(const ProcessID&, const ProcessID&) = default;
    };

    using EventsStorage = FileStorage<std::vector<DebugEventWithMetadata>>;
    using ProcessIDStorage = FileStorage<ProcessID>;

    // The events handed to addEvent and not yet written, and the events file
    // as the manager wrote it last. Adds that wait behind one another are
    // written together: one AddEvent is queued for them, and when it runs it
    // takes every event waiting then. While the file on disk is the one the
    // manager wrote (same identity), an append reuses its encoded events
    // instead of reading and decoding the file again, and writes the new
    // events in place over the list's end rather than the whole file anew.
    // Older events beyond the maximum, which count as dropped, may stay in
    // the file until they are more than half the maximum; then the
    // file is written anew without them.
    class Appender {
    public:
        // Keeps the event; true when no AddEvent is queued for it yet.
        bool wait(DebugEventWithMetadata event);
        // Every waiting event, oldest first; a later event waits for a new AddEvent.
        std::vector<DebugEventWithMetadata> takeWaiting();

        // Used by the AddEvent operations only, one at a time on the queue.
        std::optional<FileIdentity> writtenIdentity;
        std::deque<std::string> writtenEvents;  // the JSON text of each event in the file, dropped ones included
        std::size_t writtenSize = 0;            // their total length

    private:
        std::mutex mutex_;
        std::vector<DebugEventWithMetadata> waiting_;
        bool scheduled_ = false;
    };

    // Appends events to the events file (the default information laid over
    // their info): its own event, or with an appender every event waiting in it.
    class AddEvent final : public ThrowingOperation {
    public:
        AddEvent(DebugEventWithMetadata event, EventsStorage eventsStorage, std::int64_t maximumPendingEvents,
                 ErrorWrapper errorWrapper, Environment environment, std::shared_ptr<Appender> appender = nullptr);
        tl::expected<void, Foundation::Error> throwingMain() override;

        const DebugEventWithMetadata event;
        const EventsStorage eventsStorage;
        const std::int64_t maximumPendingEvents;
        const std::shared_ptr<Appender> appender;

    private:
        tl::expected<void, Foundation::Error> appendKnown(const MutexFileHandler<std::vector<DebugEventWithMetadata>>& handler,
                                                          const std::vector<DebugEventWithMetadata>& events);
    };

    // Uploads the oldest events when this process owns the queue.
    class SendNextBatch final : public ThrowingOperation, public Failable {
    public:
        SendNextBatch(EventsStorage eventsStorage, ProcessIDStorage currentProcessIDStorage,
                      std::function<void(const DebugEventWithMetadata&)> addEvent, Foundation::UUID currentProcessID,
                      std::int64_t batchSize, ErrorWrapper errorWrapper, Environment environment,
                      std::int64_t maximumPendingEvents = std::numeric_limits<std::int64_t>::max());
        tl::expected<void, Foundation::Error> throwingMain() override;
        bool isFailed() const override { return isFailed_; }

        const EventsStorage eventsStorage;
        const ProcessIDStorage currentProcessIDStorage;
        const QuivetNetrove netrove;
        const std::function<void(const DebugEventWithMetadata&)> addEvent;
        const Oclund::TimeProvider timeProvider;
        const std::function<Foundation::UUID()> idGenerator;
        const InfoProviders metaEventInfoProvider;
        const Foundation::UUID currentProcessID;
        const std::int64_t batchSize;
        // Events in the file beyond this many, the oldest, count as dropped
        // (appends may leave some there until the file is written anew).
        const std::int64_t maximumPendingEvents;

    private:
        bool isFailed_ = false;
    };

    // Writes this process's identifier into the process-id file.
    class WriteProcessID final : public ThrowingOperation {
    public:
        WriteProcessID(ProcessIDStorage processIDStorage, Foundation::UUID currentProcessID, ErrorWrapper errorWrapper,
                       Environment environment);
        tl::expected<void, Foundation::Error> throwingMain() override;

        const ProcessIDStorage processIDStorage;
        const Foundation::UUID currentProcessID;
    };

    // Stops the program with the message.
    class Crash final : public Foundation::Operation {
    public:
        Crash(std::string message, std::string file, std::uint32_t line)
            : message(std::move(message)), file(std::move(file)), line(line) {}
        void main() override;

        const std::string message;
        const std::string file;
        const std::uint32_t line;
    };

    // Uploads a given list directly, without any file; a failure is retried
    // after 1, 3, 7, ... up to 1023 seconds with a network self-diagnostic
    // event in front of the list.
    class SendDirectEvents final : public Foundation::Operation {
    public:
        // The most retry reports kept in front of the list: a newer report
        // replaces the oldest one beyond this.
        static constexpr std::int64_t maximumRetryReports = 10;

        SendDirectEvents(std::vector<DebugEventWithMetadata> debugEvents, QuivetNetrove netrove, std::int64_t previousFailures,
                         InfoProviders additionalInfoProvider, std::function<Foundation::UUID()> idGenerator,
                         std::shared_ptr<Oclund::Queue> queue, std::shared_ptr<Oclund::Scheduler> scheduler,
                         Oclund::TimeProvider timeProvider);
        void main() override;

        // 2 to the power min(previousFailures + 1, 10), minus 1, in seconds.
        static std::int64_t nextDelay(std::int64_t previousFailures);

        const std::vector<DebugEventWithMetadata> debugEvents;
        const QuivetNetrove netrove;
        const std::int64_t previousFailures;
        const InfoProviders additionalInfoProvider;
        const std::function<Foundation::UUID()> idGenerator;
        const std::shared_ptr<Oclund::Queue> queue;
        const std::shared_ptr<Oclund::Scheduler> scheduler;
        const Oclund::TimeProvider timeProvider;
    };

    std::function<void(const DebugEventWithMetadata& event)> addEvent;
    std::function<void()> sendNextBatch;
    // Enqueues a Crash behind the work already queued and waits for good.
    CrashOperation waitForEventsPersistenceAndCrash;

    // Builds the manager; its first work on the queue writes the process identifier.
    static EventsManager live(EventsStorage eventsFileStorage, ProcessIDStorage currentProcessIDFileStorage,
                              QuivetNetrove netrove, std::shared_ptr<Oclund::Queue> operationQueue,
                              std::shared_ptr<Oclund::Scheduler> scheduler, Oclund::TimeProvider timeProvider,
                              std::function<Foundation::UUID()> idGenerator, InfoProviders libraryDefaultInfoProvider,
                              Foundation::UUID currentProcessID, std::int64_t batchSize, std::int64_t maximumPendingEvents,
                              Backoff backoff);
};

// Categories joined with "/".
std::string joinedCategories(const std::vector<std::string>& categories);

// Whether the service refused the batch itself (400, 413, 422), so that
// sending it again cannot succeed. Other statuses and transport failures are
// transient: the batch stays for the next attempt.
bool refusesBatch(const RequestExecutor::Error& error);

} // namespace Quivet
