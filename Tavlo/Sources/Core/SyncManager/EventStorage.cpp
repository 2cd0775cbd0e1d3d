#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"

namespace Tavlo::Tavlo {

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

void EventStorageImpl::start(EventStorageDependencies dependencies) {
    unwrappedDependencies_ = std::move(dependencies);
    auto loaded = unwrappedDependencies_->kvStorage->get(pendingEventsKey, Foundation::JSONDecoder());
    {
        std::lock_guard lock(mutex_);
        pendingEvents_ = loaded ? std::move(*loaded) : std::vector<StoredEvent>{};
    }
    startTimer();
    std::weak_ptr<EventStorageImpl> weak = weak_from_this();
    sessionStartToken_ = unwrappedDependencies_->sessionListener.onSessionStart([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            if (!self->cancellable_) self->startTimer();
        }
    });
    sessionEndToken_ = unwrappedDependencies_->sessionListener.onSessionEnd([weak] {
        if (auto self = weak.lock()) {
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

void EventStorageImpl::timerTick() {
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
        snapshot = pendingEvents_;
        isDirty_ = false;
    }
    auto dropped = write(snapshot);
    if (dropped.empty()) return;
    // They would fail the upload the same way: they leave the list too.
    std::lock_guard lock(mutex_);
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
        self->update([&](std::vector<StoredEvent>& events) {
            events.push_back(std::move(event));
            if (events.size() > maximumPendingEvents)
                events.erase(events.begin(),
                             events.begin() + static_cast<std::ptrdiff_t>(events.size() - maximumPendingEvents));
        });
    });
}

void EventStorageImpl::removeEvents(std::set<std::string> ids) {
    std::weak_ptr<EventStorageImpl> weak = weak_from_this();
    dependencies().eventStorageQueue->enqueue([weak, ids = std::move(ids)] {
        auto self = weak.lock();
        if (!self) return;
        self->update([&](std::vector<StoredEvent>& events) {
            std::erase_if(events, [&](const StoredEvent& event) { return ids.contains(event.id); });
        });
    });
}

void EventStorageImpl::update(const std::function<void(std::vector<StoredEvent>&)>& change) {
    {
        std::lock_guard lock(mutex_);
        change(pendingEvents_);
        isDirty_ = true;
    }
    if (dependencies().backgroundChecker.isInBackground()) alignment();
}

std::set<std::string> EventStorageImpl::write(const std::vector<StoredEvent>& events) {
    Foundation::JSONEncoder encoder;
    auto encoded = encoder.encode(events);
    std::set<std::string> dropped;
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
        if (!encoded) return dropped;
    }
    dependencies().kvStorage->unsafeSet(Foundation::PropertyListValue(std::move(*encoded)), pendingEventsKey);
    return dropped;
}

} // namespace Tavlo::Tavlo
