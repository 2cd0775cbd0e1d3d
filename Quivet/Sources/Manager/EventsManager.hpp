#pragma once

#include "Quivet/Sources/Manager/Backoff.hpp"
#include "Quivet/Sources/Manager/ThrowingOperation.hpp"
#include "Quivet/Sources/Shared/CallSite.hpp"
#include "Quivet/Sources/Shared/FileStorage.hpp"

#include <cstdint>
#include <functional>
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

    // Appends one event to the events file (the default information laid over its info).
    class AddEvent final : public ThrowingOperation {
    public:
        AddEvent(DebugEventWithMetadata event, EventsStorage eventsStorage, std::int64_t maximumPendingEvents,
                 ErrorWrapper errorWrapper, Environment environment);
        tl::expected<void, Foundation::Error> throwingMain() override;

        const DebugEventWithMetadata event;
        const EventsStorage eventsStorage;
        const std::int64_t maximumPendingEvents;
    };

    // Uploads the oldest events when this process owns the queue.
    class SendNextBatch final : public ThrowingOperation, public Failable {
    public:
        SendNextBatch(EventsStorage eventsStorage, ProcessIDStorage currentProcessIDStorage,
                      std::function<void(const DebugEventWithMetadata&)> addEvent, Foundation::UUID currentProcessID,
                      std::int64_t batchSize, ErrorWrapper errorWrapper, Environment environment);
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

} // namespace Quivet
