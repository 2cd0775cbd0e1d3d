/*
 * Holds the pending events in memory and mirrors them to one JSON file. Inserts and removals run
 * on eventStorageQueue, change the list under mutex_ and mark it dirty; a repeating timer then
 * queues alignment, which writes a snapshot, while in the background a change is written at once.
 * Loading takes the file or, without one, an entry in key-value storage, which it moves to the
 * file. Single events that cannot be encoded or decoded are reported and left out, so that they do
 * not cost the others. start has to come first, as it supplies the queue, the storage and the
 * scheduler.
 */
#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <utility>

namespace Tavlo::Tavlo {

namespace {

// One element of the stored list: the event, or why it cannot be read. Read
// so, one unreadable event does not make the whole list unreadable.
struct StoredElement {
    std::optional<StoredEvent> event;
    std::string problem;

    static Foundation::Decoded<StoredElement> decode(const Foundation::Decoder& decoder) {
        // Both outcomes count as a successful decode: a failure is kept as text in `problem` with
        // `event` empty, so the list decoder goes on to the next element.
        auto event = Foundation::decodeValue<StoredEvent>(decoder);
        if (!event) return StoredElement{std::nullopt, event.error().description()};
        return StoredElement{std::move(*event), {}};
    }
};

// How many of the reasons a report of unreadable events carries.
constexpr std::size_t reportedReasons = 10;

Mornel::JSONValue count(std::size_t value) { return Mornel::JSONValue(static_cast<long long>(value)); }

} // namespace

const Stovra::KVStorageKey<std::vector<StoredEvent>> EventStorageImpl::pendingEventsKey("tavlo_pending_events");

EventStorageImpl::~EventStorageImpl() {
    if (cancellable_) cancellable_();
    cancellable_ = nullptr;
    if (unwrappedDependencies_) {
        if (sessionStartToken_) unwrappedDependencies_->sessionListener.detachSessionStart(*sessionStartToken_);
        if (sessionEndToken_) unwrappedDependencies_->sessionListener.detachSessionEnd(*sessionEndToken_);
    }
}

const EventStorageDependencies& EventStorageImpl::dependencies() const {
    if (!unwrappedDependencies_) Runtime::fatalError("Call start before using the EventStorage");
    return *unwrappedDependencies_;
}

std::filesystem::path EventStorageImpl::defaultPendingEventsFile() {
    return Runtime::Sandbox::applicationSupport() / "Tavlo" / "pending-events.json";
}

void EventStorageImpl::start(EventStorageDependencies dependencies) {
    unwrappedDependencies_ = std::move(dependencies);
    file_ = unwrappedDependencies_->pendingEventsFile.empty() ? defaultPendingEventsFile()
                                                              : unwrappedDependencies_->pendingEventsFile;
    // Needs the dependencies and file_ set above. The disk is read before mutex_ is taken, so the
    // lock covers only the handover of the list.
    auto loaded = loadStoredList();
    {
        std::lock_guard lock(mutex_);
        pendingEvents_ = std::move(loaded);
    }
    startTimer();
    // The callbacks hold weak pointers: they are detached only in the destructor, which a strong
    // pointer kept by one of them could prevent from running.
    std::weak_ptr<EventStorageImpl> weak = weak_from_this();
    sessionStartToken_ = unwrappedDependencies_->sessionListener.onSessionStart([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            if (!self->cancellable_) self->startTimer();
        }
    });
    sessionEndToken_ = unwrappedDependencies_->sessionListener.onSessionEnd([weak] {
        if (auto self = weak.lock()) {
            self->reportDropped();
            // Written at the session's end without waiting for a tick, whether or not the list is
            // dirty.
            self->dependencies().eventStorageQueue->enqueue([weak] {
                if (auto strong = weak.lock()) strong->alignment();
            });
        }
    });
}

void EventStorageImpl::startTimer() {
    std::weak_ptr<EventStorageImpl> weak = weak_from_this();
    auto interval = Dispatch::DispatchTimeInterval::seconds(static_cast<std::int64_t>(syncInterval));
    cancellable_ = dependencies().scheduler->schedule(interval, interval, [weak](const Oclund::CancelOperation&) {
        if (auto self = weak.lock()) self->timerTick();
    });
}

void EventStorageImpl::reportUnreadable(std::string description, Mornel::JSONValue::Object info) const {
    dependencies().quivet.track(MonitoringEvent{MonitoringEvent::Severity::error,
                                                {"unreadable_pending_events"},
                                                std::move(description),
                                                std::nullopt,
                                                std::move(info),
                                                __FILE__,
                                                "loadStoredList()",
                                                __LINE__});
}

std::vector<StoredEvent> EventStorageImpl::loadStoredList() {
    const auto& files = Foundation::FileManager::defaultManager();
    auto& kv = *dependencies().kvStorage;
    const auto inDefaults = kv.unsafeGet(pendingEventsKey);
    // The file wins over the entry: later changes are written only to the file, so an entry found
    // beside it may be out of date.
    if (files.fileExists(file_.string())) {
        // A move that stopped after the file was written left the entry.
        if (inDefaults) kv.remove(pendingEventsKey);
        auto bytes = files.contents(file_.string());
        if (!bytes) {
            reportUnreadable("The pending events file cannot be read: none of its events can be read",
                             {{"reasons", Mornel::JSONValue(Mornel::JSONValue::Array{
                                              Mornel::JSONValue(bytes.error().localizedDescription())})}});
            return {};
        }
        return decodeStoredList(*bytes);
    }
    if (!inDefaults) return {};
    const Foundation::Data* bytes = inDefaults->data();
    if (!bytes) {
        reportUnreadable("The stored pending events are not a data entry: none of them can be read", {});
        return {};
    }
    // The raw bytes are written below, not `events`, so elements that could not be read are
    // carried into the file too, until the next write replaces it.
    auto events = decodeStoredList(*bytes);
    // The list moves to its file as it was stored; the entry goes only once
    // the file holds it, so that nothing pending is lost on the way.
    if (writeFile(*bytes)) kv.remove(pendingEventsKey);
    return events;
}

std::vector<StoredEvent> EventStorageImpl::decodeStoredList(const Foundation::Data& bytes) const {
    auto elements = Foundation::JSONDecoder().decode<std::vector<StoredElement>>(bytes);
    if (!elements) {
        reportUnreadable("The stored pending events are not a JSON list: none of them can be read",
                         {{"reasons", Mornel::JSONValue(Mornel::JSONValue::Array{
                                          Mornel::JSONValue(elements.error().description())})}});
        return {};
    }
    std::vector<StoredEvent> events;
    events.reserve(elements->size());
    Mornel::JSONValue::Array reasons;
    std::size_t unreadable = 0;
    for (auto& element : *elements) {
        if (element.event) {
            // The stored order is kept, which insert relies on when it drops from the front as the
            // oldest.
            events.push_back(std::move(*element.event));
            continue;
        }
        ++unreadable;
        // Unreadable elements are all counted, but only the first ten reasons are kept: with 12 of
        // 15 elements unreadable, the report carries a count of 12, 3 kept and 10 reasons.
        if (reasons.size() < reportedReasons) reasons.emplace_back(std::move(element.problem));
    }
    if (unreadable > 0)
        reportUnreadable("Stored pending events that cannot be read were set aside; the others are kept",
                         {{"unreadable_count", count(unreadable)},
                          {"kept_count", count(events.size())},
                          {"reasons", Mornel::JSONValue(std::move(reasons))}});
    return events;
}

bool EventStorageImpl::writeFile(const Foundation::Data& bytes) {
    std::string problem;
    // The folder has to exist before the file can be written in it. Either failure leaves its text
    // in `problem`, and an empty `problem` is taken as success.
    if (auto error = Runtime::Sandbox::createPrivateDirectories(file_.parent_path())) {
        problem = error.message();
    } else if (auto written = Foundation::FileManager::writeAtomically(
                   file_.string(), std::span<const std::uint8_t>(bytes.data(), bytes.count()));
               !written) {
        problem = written.error().localizedDescription();
    }
    if (problem.empty()) {
        writeFailureReported_ = false;
        return true;
    }
    // The exchange returns the earlier flag, so the first failure in a row goes on to the report
    // and later ones return here. A success resets the flag: failure, failure, success, failure
    // gives two reports.
    if (std::exchange(writeFailureReported_, true)) return false;
    dependencies().quivet.track(MonitoringEvent{MonitoringEvent::Severity::error,
                                                {"pending_events_not_written"},
                                                "The pending events cannot be written: they are kept in memory only",
                                                std::nullopt,
                                                {{"error_message", Mornel::JSONValue(problem)}},
                                                __FILE__,
                                                "write(events:)",
                                                __LINE__});
    return false;
}

void EventStorageImpl::reportDropped() {
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        // Read and reset in one locked step, so a drop counted after it goes into the next report.
        // The report itself is sent once the lock is released.
        dropped = std::exchange(droppedSinceReport_, 0);
    }
    if (dropped == 0) return;
    dependencies().quivet.track(MonitoringEvent{MonitoringEvent::Severity::error,
                                                {"pending_events_dropped"},
                                                "The pending list is at its bound: the oldest events were dropped",
                                                std::nullopt,
                                                {{"dropped_count", count(dropped)},
                                                 {"maximum_pending_events", count(maximumPendingEvents)}},
                                                __FILE__,
                                                "insert(event:)",
                                                __LINE__});
}

void EventStorageImpl::timerTick() {
    reportDropped();
    if (!isDirty()) return;
    std::weak_ptr<EventStorageImpl> weak = weak_from_this();
    dependencies().eventStorageQueue->enqueue([weak] {
        if (auto self = weak.lock()) self->alignment();
    });
}

void EventStorageImpl::alignment() {
    std::vector<StoredEvent> snapshot;
    {
        std::lock_guard lock(mutex_);
        // Copying the list and clearing the flag share one lock: a change made during the write
        // sets the flag again, and a later tick writes it. The write runs outside the lock, so
        // readers do not wait for the disk.
        snapshot = pendingEvents_;
        isDirty_ = false;
    }
    auto dropped = write(snapshot);
    if (dropped.empty()) return;
    // They would fail the upload the same way: they leave the list too.
    std::lock_guard lock(mutex_);
    // Erased by id from the live list; putting the snapshot back instead would undo inserts and
    // removals made during the write.
    std::erase_if(pendingEvents_, [&](const StoredEvent& event) { return dropped.contains(event.id); });
}

std::vector<StoredEvent> EventStorageImpl::pendingEvents() const {
    std::lock_guard lock(mutex_);
    return pendingEvents_;
}

bool EventStorageImpl::isDirty() const {
    std::lock_guard lock(mutex_);
    return isDirty_;
}

void EventStorageImpl::insert(StoredEvent event) {
    std::weak_ptr<EventStorageImpl> weak = weak_from_this();
    dependencies().eventStorageQueue->enqueue([weak, event = std::move(event)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        bool firstAtBound = false;
        self->update([&](std::vector<StoredEvent>& events) {
            events.push_back(std::move(event));
            if (events.size() <= maximumPendingEvents) return;
            // One for a list that was at its bound, more if the loaded list was over it, as
            // loading does not shorten it: 3 over after loading plus 1 inserted gives an excess of
            // 4, all taken from the front.
            const auto excess = events.size() - maximumPendingEvents;
            events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(excess));
            self->droppedSinceReport_ += excess;
            // True for the first drop after the flag was cleared, which removeEvents does once the
            // list is below its bound.
            firstAtBound = !std::exchange(self->atBoundReported_, true);
        });
        // The first drop is reported at once; later ones with the next tick.
        if (firstAtBound) self->reportDropped();
    });
}

void EventStorageImpl::removeEvents(std::set<std::string> ids) {
    std::weak_ptr<EventStorageImpl> weak = weak_from_this();
    dependencies().eventStorageQueue->enqueue([weak, ids = std::move(ids)] {
        auto self = weak.lock();
        if (!self) return;
        self->update([&](std::vector<StoredEvent>& events) {
            std::erase_if(events, [&](const StoredEvent& event) { return ids.contains(event.id); });
            // Strictly below: a removal that matches nothing in a full list leaves the flag set,
            // so the next drop waits for a later report.
            if (events.size() < maximumPendingEvents) self->atBoundReported_ = false;
        });
    });
}

void EventStorageImpl::update(const std::function<void(std::vector<StoredEvent>&)>& change) {
    {
        std::lock_guard lock(mutex_);
        change(pendingEvents_);
        isDirty_ = true;
    }
    // Comes after the locked block because alignment takes mutex_ itself. In the background a
    // later tick cannot be counted on, so the change is written now.
    if (dependencies().backgroundChecker.isInBackground()) alignment();
}

std::set<std::string> EventStorageImpl::write(const std::vector<StoredEvent>& events) {
    Foundation::JSONEncoder encoder;
    auto encoded = encoder.encode(events);
    std::set<std::string> dropped;
    // Only when the whole list fails is each event tried alone, so the ordinary case costs one
    // encoding. Of three events with one that cannot be encoded, two are written and the third's
    // id is returned.
    if (!encoded) {
        std::vector<StoredEvent> kept;
        for (const auto& event : events) {
            auto alone = encoder.encode(event);
            if (alone) {
                kept.push_back(event);
                continue;
            }
            dropped.insert(event.id);
            dependencies().quivet.track(jsonEncodingErrorReport(event, alone.error(), __FILE__, "write(events:)", __LINE__));
        }
        encoded = encoder.encode(kept);
        // Nothing is written in this case and the file stays as it was, but the ids still go back
        // so that alignment removes those events.
        if (!encoded) return dropped;
    }
    writeFile(*encoded);
    return dropped;
}

} // namespace Tavlo::Tavlo
