/*
 * Keeps debug events in a queue file and uploads them in batches, with the work done by operations
 * on one shared queue. addEvent completes an event and parks it in the Appender, and one AddEvent
 * then writes everything that waits. sendNextBatch runs a SendNextBatch behind the back-off: it
 * holds the process ID storage, takes the events storage inside it, uploads the oldest events and
 * removes them by identifier. An operation that fails with an error does not report it through the
 * queue file: ThrowingOperation hands the report to SendDirectEvents, which retries with growing
 * delays.
 */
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

// An error of another type, or a different locking error, gives false and is treated as a real
// failure.
bool isWouldBlock(const Foundation::Error& error) {
    const auto* locking = error.as<LockedFile::LockingError>();
    return locking && *locking == LockedFile::LockingError::wouldBlock();
}

// Builds the function that turns an operation's error into a report event. The member pointer
// picks the file system category of the report, so each kind of operation can be told apart.
ThrowingOperation::ErrorWrapper fileSystemWrapper(SimpleCategory Categories::FileSystem::*leaf) {
    return [leaf](const Foundation::Error& error, const ThrowingOperation::Environment& environment) {
        return MetaEvents::FileSystem::error(error, leaf, environment);
    };
}

} // namespace

// These statuses judge the request itself: 400 is a bad request, 413 content too large, 422
// content that cannot be processed. Other statuses, such as 500, and errors without such a
// response give false, which leaves the batch queued for another try.
bool refusesBatch(const RequestExecutor::Error& error) {
    const auto* unsuccessful = std::get_if<RequestExecutor::Error::UnsuccessfulResponse>(&error.value);
    if (!unsuccessful) return false;
    const auto status = unsuccessful->statusCode;
    return status == 400 || status == 413 || status == 422;
}

// {"a", "b"} gives "a/b", and an empty list gives an empty text.
std::string joinedCategories(const std::vector<std::string>& categories) {
    std::string joined;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (i > 0) joined.push_back('/');
        joined += categories[i];
    }
    return joined;
}

// The identifier is stored under the single key "id"; another key would no longer match the files
// already written.
const Foundation::CodingKeys<EventsManager::ProcessID>& EventsManager::ProcessID::codingKeys() {
    static const Foundation::CodingKeys<ProcessID> keys{{"id", &ProcessID::id}};
    return keys;
}

// ---------------------------------------------------------------------------
// AddEvent

bool EventsManager::Appender::wait(DebugEventWithMetadata event) {
    // True tells the caller to enqueue an AddEvent, false that one is already scheduled and will
    // take this event too. The push and the flag are handled under one lock, so no event can land
    // in the list while the flag promises an operation that has already emptied it.
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(event));
    if (scheduled_) return false;
    scheduled_ = true;
    return true;
}

// Hands over the events in the order they were added. The flag goes down here, before they are
// written, so an event that arrives during the write schedules the next AddEvent.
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

// The most events the queue holds (at least one).
std::size_t pendingLimit(std::int64_t maximumPendingEvents) {
    // A maximum of zero or less counts as 1. Without this floor the cast would turn a negative
    // number into a huge limit.
    return static_cast<std::size_t>(std::max<std::int64_t>(maximumPendingEvents, 1));
}

// How many of the oldest events give way so that `count` events plus `adding`
// fit the limit: the file never holds more than the limit (also when it was
// filled beyond it under another limit).
std::size_t overflow(std::size_t count, std::size_t adding, std::int64_t maximumPendingEvents) {
    const std::size_t limit = pendingLimit(maximumPendingEvents);
    // With a limit of 100, 100 stored events and 1 new one give 1 to drop. A file left with 150
    // events gives min(150, 51) = 51, so 99 stay and the new one makes 100. The min keeps the
    // result from exceeding the events that are there.
    return count + adding > limit ? std::min(count, count + adding - limit) : 0;
}

void logQueueTooBig(std::size_t count) {
    Logging::log(LogLevel::info, [&] { return "DebugEvents queue too big: " + std::to_string(count) + " elements."; });
}

// How many events an append may leave in the file beyond the maximum before
// the file is written anew without them: appending in place costs the same
// whatever the length of the queue, a new file costs its whole length.
std::size_t appendSlack(std::int64_t maximumPendingEvents) {
    // A maximum of 100 lets the file grow to 150 events before it is rewritten; a maximum of 1
    // leaves no slack.
    return pendingLimit(maximumPendingEvents) / 2;
}

// The queue as readers see it: the file may hold up to the slack of older
// events beyond the maximum, which count as dropped.
void dropSurplus(Events& events, std::int64_t maximumPendingEvents) {
    // With a limit of 100, a file of 130 events loses the 30 at the front, which are the oldest.
    const std::size_t limit = pendingLimit(maximumPendingEvents);
    if (events.size() > limit)
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events.size() - limit));
}

// The text of each whole element of a JSON array whose end may be missing or
// damaged (an append in place cut short by a kill or a loss of power): the
// elements up to the first one that is cut short or followed by bytes that
// were never written. Nothing when the text does not start as an array.
std::optional<std::vector<std::string_view>> wholeElements(std::string_view text) {
    // The four whitespace characters of JSON. The control character test below needs them set
    // apart, or a line break between elements would end the scan.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i == text.size() || text[i] != '[') return std::nullopt;
    ++i;
    std::vector<std::string_view> elements;
    while (true) {
        const std::size_t start = i;
        // Counts the objects and arrays open within the current element, braces and brackets
        // alike. A mismatched pair passes here and is left to the decoder.
        int depth = 0;
        // Commas and brackets inside a string do not count, and an escaped quote does not end it:
        // in "a\"],b" the scan stays inside the string up to the last quote.
        bool inString = false, escaped = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) break; // the array's own end
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            } else if (static_cast<unsigned char>(c) < 0x20 && !isSpace(c)) {
                return elements; // bytes that were never written
            }
        }
        auto element = text.substr(start, i - start);
        while (!element.empty() && isSpace(element.front())) element.remove_prefix(1);
        while (!element.empty() && isSpace(element.back())) element.remove_suffix(1);
        // Reached for an empty array, and for a comma with nothing after it; the elements found so
        // far are returned.
        if (element.empty()) return elements;
        // For [{"a":1},{"b":2 only the first element is returned, because the second ends at depth
        // 1. A bare number at the cut, as in [1,2, is left out as well, since more digits may have
        // been lost.
        if (i == text.size()) {
            // The array's end is missing: an object or array that closed is whole.
            if (depth == 0 && !inString && (element.back() == '}' || element.back() == ']'))
                elements.push_back(element);
            return elements;
        }
        elements.push_back(element);
        if (text[i] == ']') return elements;
        ++i; // the comma
    }
}

// The stored events. A file that does not read as a list but starts as one
// (an append cut short) gives the events of its whole elements that decode;
// when there are none, the reader's error stands.
tl::expected<std::optional<Events>, Foundation::Error> readEvents(const MutexFileHandler<Events>& handler) {
    auto read = handler.read();
    // Without a file behind the handler there is no raw text to recover from, so the reader's
    // result stands.
    if (read || !handler.file) return read;
    auto bytes = handler.file->read();
    if (!bytes) return read;
    // The elements are views into bytes, which therefore has to stay alive until the decoding loop
    // is done.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->count());
    const auto elements = wholeElements(text);
    if (!elements) return read;
    Events recovered;
    const Foundation::JSONDecoder decoder;
    // Each element is decoded on its own, so one that does not decode costs only itself.
    for (const auto element : *elements) {
        auto event = decoder.decode<DebugEventWithMetadata>(
            Foundation::Data(std::vector<Foundation::Data::Byte>(element.begin(), element.end())));
        if (event) recovered.push_back(std::move(*event));
    }
    if (recovered.empty()) return read;
    Logging::log(LogLevel::info, [&] {
        return "Recovered " + std::to_string(recovered.size()) + " event(s) of a queue file whose end was cut short";
    });
    // Only the returned list is repaired. The file keeps its damaged end until a caller writes the
    // whole list again.
    return std::optional<Events>(std::move(recovered));
}

} // namespace

tl::expected<void, Foundation::Error> EventsManager::AddEvent::throwingMain() {
    // With an appender the operation writes all that waits, in which its own event is already
    // included by wait(); without one it writes just its own event.
    const Events events = appender ? appender->takeWaiting() : Events{event};
    if (events.empty()) return {};  // an earlier operation wrote them
    for (const auto& added : events)
        Logging::log(LogLevel::debug, [&] { return "Starting AddEvent operation for category " + joinedCategories(added.categories); });
    auto result = eventsStorage.withExclusiveAccess<void>(
        true, [&](const MutexFileHandler<Events>& handler) -> tl::expected<void, Foundation::Error> {
            // Called inside the exclusive access, because appendKnown checks the file's identity
            // and then writes at an offset taken from it. A change by another process between the
            // two would spoil the list.
            if (appender && handler.file) return appendKnown(handler, events);
            Events stored;
            // A queue that cannot be read counts as empty, so the write below starts it anew.
            if (auto read = readEvents(handler); read && *read) stored = std::move(**read);
            for (const auto& added : events) {
                // Room is made for one event at a time, so a large group can push out its own
                // earlier members: with a limit of 2 and a stored, adding b, c and d leaves c and
                // d.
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

// Writes the events with the help of what the Appender remembers of the last write: the JSON text
// of each element in the file and the file's identity afterwards. While the identity matches, the
// file need not be read, and the new elements can usually go in place at its end. Otherwise the
// memory is rebuilt from the file and the whole list is written. Needs the exclusive access, an
// appender and a handler with a file.
tl::expected<void, Foundation::Error> EventsManager::AddEvent::appendKnown(const MutexFileHandler<Events>& handler,
                                                                           const Events& events) {
    Appender& written = *appender;
    const Foundation::JSONEncoder encoder;
    const auto identity = handler.file->identity();
    // Both identities must be present and equal; if either is missing, the file counts as changed.
    const bool known = written.writtenIdentity && identity && *identity == *written.writtenIdentity;
    if (!known) {
        // Someone else changed the file (or it is the first write): read it.
        written.writtenIdentity.reset();
        // The identity is forgotten before the list is rebuilt, so the early return on an encoding
        // error cannot leave an identity that vouches for a half-filled list.
        written.writtenEvents.clear();
        written.writtenSize = 0;
        Events stored;
        if (auto read = readEvents(handler); read && *read) stored = std::move(**read);
        for (const auto& storedEvent : stored) {
            // Stored events are encoded again, so the memory holds each element as this encoder
            // writes it, whatever the spacing in the file.
            auto text = encoder.encodeToString(storedEvent);
            if (!text) return tl::unexpected(text.error().asError());
            written.writtenSize += text->size();
            written.writtenEvents.push_back(std::move(*text));
        }
    }
    // An event that does not encode is left out and reported; the others are written.
    std::vector<std::string> added;
    // Keeps the first encoding error only; it is returned once the other events have been dealt
    // with.
    std::optional<Foundation::Error> failure;
    for (const auto& pending : events) {
        auto text = encoder.encodeToString(pending);
        if (text) added.push_back(std::move(*text));
        else if (!failure) failure = text.error().asError();
    }
    // writtenEvents holds what the file holds; the oldest beyond the maximum
    // count as dropped. They stay in the file while the new events can be
    // appended in place, until they are more than the slack.
    const std::size_t limit = pendingLimit(maximumPendingEvents);
    // The index of the first new element, from which the tail for the write in place is built.
    const std::size_t before = written.writtenEvents.size();
    // The length as readers see it, without the surplus kept in the file. It only decides when the
    // queue is logged as too big: with a limit of 100 and 120 events in the file it starts at 100,
    // and a new event takes it to 99 and back to 100.
    std::size_t counted = std::min(before, limit);
    std::size_t addedSize = 0;
    for (auto& text : added) {
        if (auto drop = overflow(counted, 1, maximumPendingEvents); drop > 0) {
            counted -= drop;
            logQueueTooBig(counted);
        }
        ++counted;
        addedSize += text.size();
        written.writtenSize += text.size();
        written.writtenEvents.push_back(std::move(text));
    }
    const auto finish =
        [&](const tl::expected<void, Foundation::Error>& stored) -> tl::expected<void, Foundation::Error> {
        // After a failed write the file's content is uncertain, so no identity is kept and the
        // next call reads the file again.
        written.writtenIdentity = stored ? handler.file->identity() : std::nullopt;
        if (!stored) return stored;
        // Even when the write went well, the event that did not encode still makes the operation
        // fail and so gets reported.
        if (failure) return tl::unexpected(*failure);
        return {};
    };
    // Nothing to add and an unchanged file: the write is spared, and finish still returns the
    // encoding error.
    if (added.empty() && known) return finish({});
    // The shortest list that can be extended is [], hence the size of at least 2. With a limit of
    // 100, a file that would reach 150 elements is still extended, while 151 lead to a new file.
    if (known && !added.empty() && identity->size >= 2 &&
        written.writtenEvents.size() <= limit + appendSlack(maximumPendingEvents)) {
        // The file ends with the list's "]": the new elements go over it, and a new "]" after them.
        std::string tail;
        // Room for the new texts, at most one comma each, and the closing bracket.
        tail.reserve(addedSize + added.size() + 1);
        for (std::size_t i = before; i < written.writtenEvents.size(); ++i) {
            // The index runs over the whole list, so only the first element of a list that was
            // empty goes without a comma.
            if (i > 0) tail.push_back(',');
            tail += written.writtenEvents[i];
        }
        tail.push_back(']');
        // With [{A}] in the file, 5 bytes long, the tail ,{B}] goes to offset 4, over the old
        // bracket, and the file reads [{A},{B}]. A write cut short here leaves the kind of list
        // that readEvents recovers.
        return finish(handler.file->writeInPlace(
            identity->size - 1, std::span(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size())));
    }
    // A new file carries no surplus: the memory is trimmed to the limit, oldest first, so that it
    // matches what is written next.
    while (written.writtenEvents.size() > limit) {
        written.writtenSize -= written.writtenEvents.front().size();
        written.writtenEvents.pop_front();
    }
    // The same text the encoder gives for the whole list: "[" elements joined by "," "]".
    std::string document;
    // writtenSize has followed every push and pop, so the texts, their commas and the two brackets
    // fit without the buffer growing.
    document.reserve(written.writtenSize + written.writtenEvents.size() + 2);
    document.push_back('[');
    for (std::size_t i = 0; i < written.writtenEvents.size(); ++i) {
        if (i > 0) document.push_back(',');
        document += written.writtenEvents[i];
    }
    document.push_back(']');
    return finish(
        handler.file->write(std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size())));
}

// ---------------------------------------------------------------------------
// SendNextBatch

EventsManager::SendNextBatch::SendNextBatch(EventsStorage eventsStorage, ProcessIDStorage currentProcessIDStorage,
                                            std::function<void(const DebugEventWithMetadata&)> addEvent,
                                            Foundation::UUID currentProcessID, std::int64_t batchSize,
                                            ErrorWrapper errorWrapper, Environment environment,
                                            std::int64_t maximumPendingEvents)
    : ThrowingOperation(std::move(errorWrapper), environment), eventsStorage(std::move(eventsStorage)),
      currentProcessIDStorage(std::move(currentProcessIDStorage)), netrove(environment.netrove),
      addEvent(std::move(addEvent)), timeProvider(environment.timeProvider), idGenerator(environment.idGenerator),
      metaEventInfoProvider(environment.infoProviders), currentProcessID(currentProcessID), batchSize(batchSize),
      maximumPendingEvents(maximumPendingEvents) {}

// Uploads the oldest events if this process owns the queue. The process ID storage stays held
// through the upload, which keeps two processes from sending the same batch. The events storage is
// taken separately for reading and for removing, so other processes can go on adding events during
// the network call.
tl::expected<void, Foundation::Error> EventsManager::SendNextBatch::throwingMain() {
    Logging::log(LogLevel::debug, [] { return std::string("Starting SendNextBatch operation"); });
    auto sent = currentProcessIDStorage.withExclusiveAccess<void>(
        false, [&](const MutexFileHandler<ProcessID>& processIDHandler) -> tl::expected<void, Foundation::Error> {
            auto owner = processIDHandler.read();
            if (!owner) return tl::unexpected(std::move(owner.error()));
            // No identifier, or that of another process which has claimed the queue since. This is
            // a normal outcome, so it returns without an error and nothing is reported.
            if (!*owner || (*owner)->id != currentProcessID) {
                Logging::log(LogLevel::info, [&] {
                    return "Skipping send: the queue belongs to process " +
                           (*owner ? (*owner)->id.uuidString() : std::string("N/A")) + ", not to " +
                           currentProcessID.uuidString();
                });
                return {};
            }

            auto pending = eventsStorage.withExclusiveAccess<Events>(
                true, [&](const MutexFileHandler<Events>& handler) -> tl::expected<Events, Foundation::Error> {
                    auto stored = readEvents(handler);
                    if (!stored) return tl::unexpected(std::move(stored.error()));
                    Events events = stored->value_or(Events{});
                    // Cut before the batch is chosen; otherwise events that already count as
                    // dropped would be sent, as they are the oldest.
                    dropSurplus(events, maximumPendingEvents);
                    return events;
                });
            if (!pending) return tl::unexpected(std::move(pending.error()));
            if (pending->empty()) {
                Logging::log(LogLevel::debug, [] { return std::string("No events to send"); });
                return {};
            }

            // A batchSize of zero or less counts as 1, and 30 pending events with a batchSize of
            // 100 give 30.
            const auto count = std::min<std::size_t>(pending->size(), static_cast<std::size_t>(std::max<std::int64_t>(batchSize, 1)));
            // The events are moved out of pending, which must not be used for its contents after
            // this point.
            Events batch(std::make_move_iterator(pending->begin()),
                         std::make_move_iterator(pending->begin() + static_cast<std::ptrdiff_t>(count)));
            // Marks the events with the process that transmits them, which may differ from the one
            // that recorded them. Only the batch in memory changes, so a later try sets the value
            // afresh.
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
                        // The file is read again because the list read before the upload may be
                        // out of date by now.
                        auto stored = readEvents(handler);
                        if (!stored) return tl::unexpected(std::move(stored.error()));
                        Events rest = stored->value_or(Events{});
                        dropSurplus(rest, maximumPendingEvents);
                        std::erase_if(rest, [&](const DebugEventWithMetadata& event) { return sentIDs.count(event.id) > 0; });
                        // The Appender is not told of this write; appendKnown relies on the file's
                        // identity to notice it.
                        return handler.write(rest);
                    });
            };

            const double start = timeProvider.time().timeIntervalSince1970();
            auto uploaded = netrove.sendEvents(batch);
            if (!uploaded) {
                const auto& error = uploaded.error();
                Logging::log(LogLevel::error, [&] { return "Sending events failed. Error: " + error.description() + "."; });
                // OperationWithBackoff looks at the failure state after main. Only a failed upload
                // sets it here, so an empty queue or a skip for another owner counts as a success.
                isFailed_ = true;
                const double end = timeProvider.time().timeIntervalSince1970();
                const Foundation::Date now = timeProvider.time();
                // addEvent only parks the report and enqueues its write. It takes no storage
                // itself, so it can be called while the process ID storage is held.
                addEvent(MetaEvents::SendNextBatch::networkError(now, end - start, static_cast<std::int64_t>(batch.size()), error,
                                                                 idGenerator, metaEventInfoProvider));
                // Sent again it would be refused again, and every later event
                // would wait behind it: the refused batch leaves the queue,
                // reported by the event just queued.
                if (refusesBatch(error)) {
                    Logging::log(LogLevel::info, [&] { return "Dropped " + std::to_string(batch.size()) + " refused event(s)"; });
                    return removeBatch();
                }
                // The batch is still in the file, and a later send tries it again.
                return {};
            }
            Logging::log(LogLevel::info, [&] { return "Sent " + std::to_string(batch.size()) + " event(s)"; });
            return removeBatch();
        });
    // Another process at work is no failure and ends quietly. Other errors are returned to
    // ThrowingOperation::main, which reports them.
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

// Claims the queue for this process. The new identifier replaces the earlier one, and a process
// still running under that one skips its sends from then on.
tl::expected<void, Foundation::Error> EventsManager::WriteProcessID::throwingMain() {
    return processIDStorage.withExclusiveAccess<void>(
        true, [&](const MutexFileHandler<ProcessID>& handler) -> tl::expected<void, Foundation::Error> {
            auto old = handler.read();
            // The old identifier serves only the log, so a missing or unreadable one becomes "N/A"
            // and does not stop the write.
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

// The delay in seconds before the next try: 1 after the first failure (2 to the power 1, minus 1),
// then 3, 7 and 15, up to 1023 from nine previous failures on.
std::int64_t EventsManager::SendDirectEvents::nextDelay(std::int64_t previousFailures) {
    return Backoff::exponential(previousFailures + 1);
}

// Sends the events without the queue file. A failed send is not repeated by this operation: it
// schedules a new one with the same events and a report of the failure, and this goes on until a
// send succeeds.
void EventsManager::SendDirectEvents::main() {
    const double start = timeProvider.time().timeIntervalSince1970();
    auto sent = netrove.sendEvents(debugEvents);
    const double end = timeProvider.time().timeIntervalSince1970();
    if (sent) return;

    const Foundation::Error error = sent.error().asError();
    const double duration = end - start;
    // The closure holds copies of all it needs, because this operation may be gone when the delay
    // ends.
    scheduler->schedule(
        Dispatch::DispatchTimeInterval::seconds(nextDelay(previousFailures)),
        [events = debugEvents, netrove = netrove, failures = previousFailures, providers = additionalInfoProvider,
         idGenerator = idGenerator, queue = queue, scheduler = scheduler, timeProvider = timeProvider, error, duration] {
            std::vector<DebugEventWithMetadata> list;
            list.reserve(events.size() + 1);
            // The new report goes to the front, so the list runs from the newest report to the
            // oldest and then to the original events.
            list.push_back(MetaEvents::Network::error(timeProvider.time(), duration, error, idGenerator, providers));
            list.insert(list.end(), events.begin(), events.end());
            // When the chain started with zero failures, failures + 1 reports stand at the front,
            // and the one removed is the oldest of them, never an original event. If the maximum
            // were 2, the third failure would give r3, r2, r1, event, and r1 at index 2 would go.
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
    // The report goes to the network directly rather than through addEvent, because the error may
    // come from the very file that addEvent writes to.
    auto report = errorWrapper(error, environment);
    environment.queue->enqueue(std::make_shared<EventsManager::SendDirectEvents>(
        std::vector<DebugEventWithMetadata>{std::move(report)}, environment.netrove, 0, environment.infoProviders,
        environment.idGenerator, environment.queue, environment.scheduler, environment.timeProvider));
}

// Does nothing and succeeds, so an operation that does not override it finishes without a report.
tl::expected<void, Foundation::Error> ThrowingOperation::throwingMain() { return {}; }

// ---------------------------------------------------------------------------
// The manager

EventsManager EventsManager::live(EventsStorage eventsFileStorage, ProcessIDStorage currentProcessIDFileStorage,
                                  QuivetNetrove netrove, std::shared_ptr<Oclund::Queue> operationQueue,
                                  std::shared_ptr<Oclund::Scheduler> scheduler, Oclund::TimeProvider timeProvider,
                                  std::function<Foundation::UUID()> idGenerator, InfoProviders libraryDefaultInfoProvider,
                                  Foundation::UUID currentProcessID, std::int64_t batchSize, std::int64_t maximumPendingEvents,
                                  Backoff backoff) {
    // operationQueue is copied rather than moved, since it is used again below.
    const ThrowingOperation::Environment environment{std::move(netrove), std::move(libraryDefaultInfoProvider),
                                                     std::move(idGenerator), operationQueue, std::move(scheduler),
                                                     std::move(timeProvider)};
    // Enqueued before the manager is handed out, so it stands ahead of every send. A send that ran
    // first would find an older identifier and skip.
    operationQueue->enqueue(std::make_shared<WriteProcessID>(currentProcessIDFileStorage, currentProcessID,
                                                             fileSystemWrapper(&Categories::FileSystem::writingProcessID),
                                                             environment));

    EventsManager manager;
    // One Appender serves all copies of addEvent, including the one captured by sendNextBatch, so
    // they share one waiting list and one memory of the file.
    auto appender = std::make_shared<Appender>();
    manager.addEvent = [environment, eventsFileStorage, maximumPendingEvents, appender](const DebugEventWithMetadata& event) {
        DebugEventWithMetadata completed = event;
        // The providers are evaluated here, during the call, so the event carries the values of
        // the moment it was added rather than of the write. A provider's value replaces one the
        // event already has under the same key.
        for (auto& [key, value] : evaluate(environment.infoProviders)) completed.info.insert_or_assign(key, std::move(value));
        Logging::log(LogLevel::debug, [&] { return "Enqueued event with category " + joinedCategories(completed.categories); });
        // One AddEvent serves every event that waits for it.
        if (!appender->wait(completed)) return;
        environment.queue->enqueue(std::make_shared<AddEvent>(std::move(completed), eventsFileStorage, maximumPendingEvents,
                                                              fileSystemWrapper(&Categories::FileSystem::addingEvent),
                                                              environment, appender));
    };
    manager.sendNextBatch = [environment, eventsFileStorage, currentProcessIDFileStorage, addEvent = manager.addEvent,
                             currentProcessID, batchSize, maximumPendingEvents, backoff] {
        // Each call makes a new operation, so the failure state of an earlier send does not carry
        // over.
        auto send = std::make_shared<SendNextBatch>(
            eventsFileStorage, currentProcessIDFileStorage, addEvent, currentProcessID, batchSize,
            fileSystemWrapper(&Categories::FileSystem::sendingNextBatch), environment, maximumPendingEvents);
        Logging::log(LogLevel::debug, [] { return std::string("Enqueued SendNextBatch operation"); });
        // The send runs inside the wrapper and is not enqueued by itself. Successive calls use
        // copies of the same back-off, which share their counters when it comes from
        // Backoff::live.
        environment.queue->enqueue(std::make_shared<OperationWithBackoff>(backoff, send));
    };
    // Does not return. The crash is enqueued behind the AddEvents already waiting, and the caller
    // sleeps until it ends the process. Called from an operation on a serial queue, it would block
    // that queue and the crash would never run.
    manager.waitForEventsPersistenceAndCrash = [queue = operationQueue](const std::string& message, std::string_view file,
                                                                        std::uint32_t line) {
        queue->enqueue(std::make_shared<Crash>(message, std::string(file), line));
        while (true) std::this_thread::sleep_for(std::chrono::hours(1));
    };
    return manager;
}

} // namespace Quivet
