#include "Quivet/Sources/Manager/EventsManager.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Quivet/Sources/Manager/MetaEvents.hpp"
#include "Quivet/Sources/Shared/QuivetLog.hpp"

#include <chrono>
#include <thread>
#include <unordered_set>
#include <utility>

namespace Quivet {
namespace {

using Events = std::vector<DebugEventWithMetadata>;

bool isWouldBlock(const Foundation::Error& error) {
    const auto* locking = error.as<LockedFile::LockingError>();
    return locking && *locking == LockedFile::LockingError::wouldBlock();
}

ThrowingOperation::ErrorWrapper fileSystemWrapper(SimpleCategory Categories::FileSystem::*leaf) {
    return [leaf](const Foundation::Error& error, const ThrowingOperation::Environment& environment) {
        return MetaEvents::FileSystem::error(error, leaf, environment);
    };
}

} // namespace

bool refusesBatch(const RequestExecutor::Error& error) {
    const auto* unsuccessful = std::get_if<RequestExecutor::Error::UnsuccessfulResponse>(&error.value);
    if (!unsuccessful) return false;
    const auto status = unsuccessful->statusCode;
    return status == 400 || status == 413 || status == 422;
}

std::string joinedCategories(const std::vector<std::string>& categories) {
    std::string joined;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (i > 0) joined.push_back('/');
        joined += categories[i];
    }
    return joined;
}

const Foundation::CodingKeys<EventsManager::ProcessID>& EventsManager::ProcessID::codingKeys() {
    static const Foundation::CodingKeys<ProcessID> keys{{"id", &ProcessID::id}};
    return keys;
}

// ---------------------------------------------------------------------------
// AddEvent

bool EventsManager::Appender::wait(DebugEventWithMetadata event) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(event));
    if (scheduled_) return false;
    scheduled_ = true;
    return true;
}

std::vector<DebugEventWithMetadata> EventsManager::Appender::takeWaiting() {
    std::lock_guard lock(mutex_);
    scheduled_ = false;
    return std::exchange(waiting_, {});
}

EventsManager::AddEvent::AddEvent(DebugEventWithMetadata event, EventsStorage eventsStorage, std::int64_t maximumPendingEvents,
                                  ErrorWrapper errorWrapper, Environment environment, std::shared_ptr<Appender> appender)
    : ThrowingOperation(std::move(errorWrapper), std::move(environment)),
      event(std::move(event)),
      eventsStorage(std::move(eventsStorage)),
      maximumPendingEvents(maximumPendingEvents),
      appender(std::move(appender)) {}

namespace {

// How many of the oldest events give way so that `count` events plus `adding`
// fit the limit: the file never holds more than the limit (also when it was
// filled beyond it under another limit).
std::size_t overflow(std::size_t count, std::size_t adding, std::int64_t maximumPendingEvents) {
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(maximumPendingEvents, 1));
    return count + adding > limit ? std::min(count, count + adding - limit) : 0;
}

void logQueueTooBig(std::size_t count) {
    Logging::log(LogLevel::info, [&] { return "DebugEvents queue too big: " + std::to_string(count) + " elements."; });
}

} // namespace

tl::expected<void, Foundation::Error> EventsManager::AddEvent::throwingMain() {
    const Events events = appender ? appender->takeWaiting() : Events{event};
    if (events.empty()) return {};  // an earlier operation wrote them
    for (const auto& added : events)
        Logging::log(LogLevel::debug, [&] { return "Starting AddEvent operation for category " + joinedCategories(added.categories); });
    auto result = eventsStorage.withExclusiveAccess<void>(
        true, [&](const MutexFileHandler<Events>& handler) -> tl::expected<void, Foundation::Error> {
            if (appender && handler.file) return appendKnown(handler, events);
            Events stored;
            if (auto read = handler.read(); read && *read) stored = std::move(**read);
            for (const auto& added : events) {
                if (auto drop = overflow(stored.size(), 1, maximumPendingEvents); drop > 0) {
                    stored.erase(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(drop));
                    logQueueTooBig(stored.size());
                }
                stored.push_back(added);
            }
            return handler.write(stored);
        });
    if (!result) return result;
    for (const auto& added : events)
        Logging::log(LogLevel::debug, [&] {
            return "Event with category " + joinedCategories(added.categories) + " added to the queue and persisted";
        });
    return {};
}

tl::expected<void, Foundation::Error> EventsManager::AddEvent::appendKnown(const MutexFileHandler<Events>& handler,
                                                                           const Events& events) {
    Appender& written = *appender;
    const Foundation::JSONEncoder encoder;
    const auto identity = handler.file->identity();
    if (!written.writtenIdentity || !identity || *identity != *written.writtenIdentity) {
        // Someone else changed the file (or it is the first write): read it.
        written.writtenIdentity.reset();
        written.writtenEvents.clear();
        written.writtenSize = 0;
        Events stored;
        if (auto read = handler.read(); read && *read) stored = std::move(**read);
        for (const auto& storedEvent : stored) {
            auto text = encoder.encodeToString(storedEvent);
            if (!text) return tl::unexpected(text.error().asError());
            written.writtenSize += text->size();
            written.writtenEvents.push_back(std::move(*text));
        }
    }
    // An event that does not encode is left out and reported; the others are written.
    std::vector<std::string> added;
    std::optional<Foundation::Error> failure;
    for (const auto& pending : events) {
        auto text = encoder.encodeToString(pending);
        if (text) added.push_back(std::move(*text));
        else if (!failure) failure = text.error().asError();
    }
    for (auto& text : added) {
        if (auto drop = overflow(written.writtenEvents.size(), 1, maximumPendingEvents); drop > 0) {
            for (std::size_t i = 0; i < drop; ++i) {
                written.writtenSize -= written.writtenEvents.front().size();
                written.writtenEvents.pop_front();
            }
            logQueueTooBig(written.writtenEvents.size());
        }
        written.writtenSize += text.size();
        written.writtenEvents.push_back(std::move(text));
    }
    // The same text the encoder gives for the whole list: "[" elements joined by "," "]".
    std::string document;
    document.reserve(written.writtenSize + written.writtenEvents.size() + 2);
    document.push_back('[');
    for (std::size_t i = 0; i < written.writtenEvents.size(); ++i) {
        if (i > 0) document.push_back(',');
        document += written.writtenEvents[i];
    }
    document.push_back(']');
    auto stored = handler.file->write(std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
    written.writtenIdentity = stored ? handler.file->identity() : std::nullopt;
    if (!stored) return stored;
    if (failure) return tl::unexpected(*failure);
    return {};
}

// ---------------------------------------------------------------------------
// SendNextBatch

EventsManager::SendNextBatch::SendNextBatch(EventsStorage eventsStorage, ProcessIDStorage currentProcessIDStorage,
                                            std::function<void(const DebugEventWithMetadata&)> addEvent,
                                            Foundation::UUID currentProcessID, std::int64_t batchSize,
                                            ErrorWrapper errorWrapper, Environment environment)
    : ThrowingOperation(std::move(errorWrapper), environment),
      eventsStorage(std::move(eventsStorage)),
      currentProcessIDStorage(std::move(currentProcessIDStorage)),
      netrove(environment.netrove),
      addEvent(std::move(addEvent)),
      timeProvider(environment.timeProvider),
      idGenerator(environment.idGenerator),
      metaEventInfoProvider(environment.infoProviders),
      currentProcessID(currentProcessID),
      batchSize(batchSize) {}

tl::expected<void, Foundation::Error> EventsManager::SendNextBatch::throwingMain() {
    Logging::log(LogLevel::debug, [] { return std::string("Starting SendNextBatch operation"); });
    auto sent = currentProcessIDStorage.withExclusiveAccess<void>(
        false, [&](const MutexFileHandler<ProcessID>& processIDHandler) -> tl::expected<void, Foundation::Error> {
            auto owner = processIDHandler.read();
            if (!owner) return tl::unexpected(std::move(owner.error()));
            if (!*owner || (*owner)->id != currentProcessID) {
                Logging::log(LogLevel::info, [&] {
                    return "Skipping send: the queue belongs to process " +
                           (*owner ? (*owner)->id.uuidString() : std::string("N/A")) + ", not to " +
                           currentProcessID.uuidString();
                });
                return {};
            }

            auto pending = eventsStorage.withExclusiveAccess<Events>(
                true, [](const MutexFileHandler<Events>& handler) -> tl::expected<Events, Foundation::Error> {
                    auto stored = handler.read();
                    if (!stored) return tl::unexpected(std::move(stored.error()));
                    return stored->value_or(Events{});
                });
            if (!pending) return tl::unexpected(std::move(pending.error()));
            if (pending->empty()) {
                Logging::log(LogLevel::debug, [] { return std::string("No events to send"); });
                return {};
            }

            const auto count = std::min<std::size_t>(pending->size(), static_cast<std::size_t>(std::max<std::int64_t>(batchSize, 1)));
            Events batch(std::make_move_iterator(pending->begin()),
                         std::make_move_iterator(pending->begin() + static_cast<std::ptrdiff_t>(count)));
            const Mornel::JSONValue transmitter(currentProcessID.uuidString());
            for (auto& event : batch) event.info.insert_or_assign("transmission_process_id", transmitter);

            // The batch leaves the file by identifier: events that other
            // processes appended or dropped meanwhile do not shift what is
            // removed.
            const auto removeBatch = [&]() -> tl::expected<void, Foundation::Error> {
                std::unordered_set<Foundation::UUID> sentIDs;
                for (const auto& event : batch) sentIDs.insert(event.id);
                return eventsStorage.withExclusiveAccess<void>(
                    true, [&](const MutexFileHandler<Events>& handler) -> tl::expected<void, Foundation::Error> {
                        auto stored = handler.read();
                        if (!stored) return tl::unexpected(std::move(stored.error()));
                        Events rest = stored->value_or(Events{});
                        std::erase_if(rest, [&](const DebugEventWithMetadata& event) { return sentIDs.count(event.id) > 0; });
                        return handler.write(rest);
                    });
            };

            const double start = timeProvider.time().timeIntervalSince1970();
            auto uploaded = netrove.sendEvents(batch);
            if (!uploaded) {
                const auto& error = uploaded.error();
                Logging::log(LogLevel::error, [&] { return "Sending events failed. Error: " + error.description() + "."; });
                isFailed_ = true;
                const double end = timeProvider.time().timeIntervalSince1970();
                const Foundation::Date now = timeProvider.time();
                addEvent(MetaEvents::SendNextBatch::networkError(now, end - start, static_cast<std::int64_t>(batch.size()), error,
                                                                 idGenerator, metaEventInfoProvider));
                // Sent again it would be refused again, and every later event
                // would wait behind it: the refused batch leaves the queue,
                // reported by the event just queued.
                if (refusesBatch(error)) {
                    Logging::log(LogLevel::info, [&] { return "Dropped " + std::to_string(batch.size()) + " refused event(s)"; });
                    return removeBatch();
                }
                return {};
            }
            Logging::log(LogLevel::info, [&] { return "Sent " + std::to_string(batch.size()) + " event(s)"; });
            return removeBatch();
        });
    if (!sent && isWouldBlock(sent.error())) {
        Logging::log(LogLevel::info, [] { return std::string("Skipping send: another process is sending"); });
        return {};
    }
    return sent;
}

// ---------------------------------------------------------------------------
// WriteProcessID

EventsManager::WriteProcessID::WriteProcessID(ProcessIDStorage processIDStorage, Foundation::UUID currentProcessID,
                                              ErrorWrapper errorWrapper, Environment environment)
    : ThrowingOperation(std::move(errorWrapper), std::move(environment)),
      processIDStorage(std::move(processIDStorage)),
      currentProcessID(currentProcessID) {}

tl::expected<void, Foundation::Error> EventsManager::WriteProcessID::throwingMain() {
    return processIDStorage.withExclusiveAccess<void>(
        true, [&](const MutexFileHandler<ProcessID>& handler) -> tl::expected<void, Foundation::Error> {
            auto old = handler.read();
            const std::string oldText = (old && *old) ? (*old)->id.uuidString() : std::string("N/A");
            Logging::log(LogLevel::info, [&] {
                return "Writing own process ID to file. Old: " + oldText + ", new: " + currentProcessID.uuidString();
            });
            return handler.write(ProcessID{currentProcessID});
        });
}

// ---------------------------------------------------------------------------
// Crash

void EventsManager::Crash::main() { Runtime::fatalError(message, file.c_str(), static_cast<int>(line)); }

// ---------------------------------------------------------------------------
// SendDirectEvents

EventsManager::SendDirectEvents::SendDirectEvents(std::vector<DebugEventWithMetadata> debugEvents, QuivetNetrove netrove,
                                                  std::int64_t previousFailures, InfoProviders additionalInfoProvider,
                                                  std::function<Foundation::UUID()> idGenerator,
                                                  std::shared_ptr<Oclund::Queue> queue,
                                                  std::shared_ptr<Oclund::Scheduler> scheduler,
                                                  Oclund::TimeProvider timeProvider)
    : debugEvents(std::move(debugEvents)),
      netrove(std::move(netrove)),
      previousFailures(previousFailures),
      additionalInfoProvider(std::move(additionalInfoProvider)),
      idGenerator(std::move(idGenerator)),
      queue(std::move(queue)),
      scheduler(std::move(scheduler)),
      timeProvider(std::move(timeProvider)) {}

std::int64_t EventsManager::SendDirectEvents::nextDelay(std::int64_t previousFailures) {
    return Backoff::exponential(previousFailures + 1);
}

void EventsManager::SendDirectEvents::main() {
    const double start = timeProvider.time().timeIntervalSince1970();
    auto sent = netrove.sendEvents(debugEvents);
    const double end = timeProvider.time().timeIntervalSince1970();
    if (sent) return;

    const Foundation::Error error = sent.error().asError();
    const double duration = end - start;
    scheduler->schedule(
        Dispatch::DispatchTimeInterval::seconds(nextDelay(previousFailures)),
        [events = debugEvents, netrove = netrove, failures = previousFailures, providers = additionalInfoProvider,
         idGenerator = idGenerator, queue = queue, scheduler = scheduler, timeProvider = timeProvider, error, duration] {
            std::vector<DebugEventWithMetadata> list;
            list.reserve(events.size() + 1);
            list.push_back(MetaEvents::Network::error(timeProvider.time(), duration, error, idGenerator, providers));
            list.insert(list.end(), events.begin(), events.end());
            if (failures + 1 > maximumRetryReports) list.erase(list.begin() + maximumRetryReports);
            queue->enqueue(std::make_shared<SendDirectEvents>(std::move(list), netrove, failures + 1, providers, idGenerator,
                                                              queue, scheduler, timeProvider));
        });
}

// ---------------------------------------------------------------------------
// ThrowingOperation

void ThrowingOperation::main() {
    auto result = throwingMain();
    if (result) return;
    const Foundation::Error& error = result.error();
    Logging::log(LogLevel::error, [&] { return "Operation failed: " + error.localizedDescription(); });
    auto report = errorWrapper(error, environment);
    environment.queue->enqueue(std::make_shared<EventsManager::SendDirectEvents>(
        std::vector<DebugEventWithMetadata>{std::move(report)}, environment.netrove, 0, environment.infoProviders,
        environment.idGenerator, environment.queue, environment.scheduler, environment.timeProvider));
}

tl::expected<void, Foundation::Error> ThrowingOperation::throwingMain() { return {}; }

// ---------------------------------------------------------------------------
// The manager

EventsManager EventsManager::live(EventsStorage eventsFileStorage, ProcessIDStorage currentProcessIDFileStorage,
                                  QuivetNetrove netrove, std::shared_ptr<Oclund::Queue> operationQueue,
                                  std::shared_ptr<Oclund::Scheduler> scheduler, Oclund::TimeProvider timeProvider,
                                  std::function<Foundation::UUID()> idGenerator, InfoProviders libraryDefaultInfoProvider,
                                  Foundation::UUID currentProcessID, std::int64_t batchSize, std::int64_t maximumPendingEvents,
                                  Backoff backoff) {
    const ThrowingOperation::Environment environment{std::move(netrove), std::move(libraryDefaultInfoProvider),
                                                     std::move(idGenerator), operationQueue, std::move(scheduler),
                                                     std::move(timeProvider)};
    operationQueue->enqueue(std::make_shared<WriteProcessID>(currentProcessIDFileStorage, currentProcessID,
                                                             fileSystemWrapper(&Categories::FileSystem::writingProcessID),
                                                             environment));

    EventsManager manager;
    auto appender = std::make_shared<Appender>();
    manager.addEvent = [environment, eventsFileStorage, maximumPendingEvents, appender](const DebugEventWithMetadata& event) {
        DebugEventWithMetadata completed = event;
        for (auto& [key, value] : evaluate(environment.infoProviders)) completed.info.insert_or_assign(key, std::move(value));
        Logging::log(LogLevel::debug, [&] { return "Enqueued event with category " + joinedCategories(completed.categories); });
        // One AddEvent serves every event that waits for it.
        if (!appender->wait(completed)) return;
        environment.queue->enqueue(std::make_shared<AddEvent>(std::move(completed), eventsFileStorage, maximumPendingEvents,
                                                              fileSystemWrapper(&Categories::FileSystem::addingEvent),
                                                              environment, appender));
    };
    manager.sendNextBatch = [environment, eventsFileStorage, currentProcessIDFileStorage, addEvent = manager.addEvent,
                             currentProcessID, batchSize, backoff] {
        auto send = std::make_shared<SendNextBatch>(eventsFileStorage, currentProcessIDFileStorage, addEvent, currentProcessID,
                                                    batchSize, fileSystemWrapper(&Categories::FileSystem::sendingNextBatch),
                                                    environment);
        Logging::log(LogLevel::debug, [] { return std::string("Enqueued SendNextBatch operation"); });
        environment.queue->enqueue(std::make_shared<OperationWithBackoff>(backoff, send));
    };
    manager.waitForEventsPersistenceAndCrash = [queue = operationQueue](const std::string& message, std::string_view file,
                                                                        std::uint32_t line) {
        queue->enqueue(std::make_shared<Crash>(message, std::string(file), line));
        while (true) std::this_thread::sleep_for(std::chrono::hours(1));
    };
    return manager;
}

} // namespace Quivet
