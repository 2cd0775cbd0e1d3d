/*
 * Keeps a list of registrations and runs the handlers of those that match a posted notification.
 * Both forms of addObserver fill in a Registration and pass it to add(); post() copies the
 * matching ones out under the mutex and calls them after releasing it, so a handler may itself
 * post, add or remove observers. Removal takes entries off the list and clears their `active`
 * flag, which is how a post under way or an operation already queued learns to skip them.
 */
#include "Platform/Foundation/System/NotificationCenter.hpp"

#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <atomic>

namespace Foundation {

namespace {
// What a block registration hands back: only its identity matters.
class ObserverToken final : public NSObject {};
} // namespace

// One observer's entry, held through shared pointers because the list, a running post and queued
// operations may refer to it at the same time.
struct NotificationCenter::Registration {
    std::optional<Notification::Name> name;
    const NSObject* object = nullptr;
    // Only compared as an address, never followed, so it may outlast the observer it came from.
    const NSObject* observerIdentity = nullptr;
    std::shared_ptr<NSObject> token;         // block form: kept until removed
    std::weak_ptr<NSObject> observer;        // observer form: not kept alive
    // An empty weak pointer also reports itself expired, so without this flag gone() would be true
    // for each block registration.
    bool weakObserver = false;
    std::shared_ptr<OperationQueue> queue;
    Handler handler;
    // Atomic because removal clears it after releasing the centre's mutex, while posts on other
    // threads may be reading it.
    std::atomic<bool> active{true};

    bool matches(const Notification& notification) const {
        if (name && *name != notification.name) return false;
        return object == nullptr || object == notification.object.get();
    }
    bool gone() const { return weakObserver && observer.expired(); }
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter(); // lives until the process ends
    return *center;
}

void NotificationCenter::add(std::shared_ptr<Registration> registration) {
    std::lock_guard lock(mutex_);
    // The end of an observer is not announced to the centre, so entries of destroyed ones are
    // swept when the next one is added; until then post() passes over them.
    std::erase_if(registrations_, [](const auto& r) { return r->gone(); });
    registrations_.push_back(std::move(registration));
}

std::shared_ptr<NSObject> NotificationCenter::addObserver(std::optional<Notification::Name> name,
                                                          const NSObject* object,
                                                          std::shared_ptr<OperationQueue> queue, Handler handler) {
    Runtime::precondition(static_cast<bool>(handler), "A notification observer needs a handler");
    auto token = std::make_shared<ObserverToken>();
    auto registration = std::make_shared<Registration>();
    registration->name = std::move(name);
    registration->object = object;
    registration->observerIdentity = token.get();
    // Sharing the token keeps its address from being reused by another object while the entry
    // exists, so removal by address cannot hit the wrong registration.
    registration->token = token;
    registration->queue = std::move(queue);
    registration->handler = std::move(handler);
    add(std::move(registration));
    return token;
}

void NotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, Handler handler,
                                     std::optional<Notification::Name> name, const NSObject* object) {
    Runtime::precondition(observer != nullptr, "A notification observer needs an object");
    Runtime::precondition(static_cast<bool>(handler), "A notification observer needs a handler");
    auto registration = std::make_shared<Registration>();
    registration->name = std::move(name);
    registration->object = object;
    registration->observerIdentity = observer.get();
    registration->observer = observer;
    // From here on gone() follows the observer's lifetime. The handler is owned by the entry, so
    // one that captures the observer by shared pointer would keep it alive after all.
    registration->weakObserver = true;
    registration->handler = std::move(handler);
    add(std::move(registration));
}

void NotificationCenter::removeObserver(const NSObject* observer) {
    removeObserver(observer, std::nullopt, nullptr);
}

// The name is compared with the one given at registration, not with notifications: removing for
// "A" leaves an entry that was registered for any name.
void NotificationCenter::removeObserver(const NSObject* observer, std::optional<Notification::Name> name,
                                        const NSObject* object) {
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(mutex_);
        auto keep = std::partition(registrations_.begin(), registrations_.end(), [&](const auto& r) {
            bool match = r->observerIdentity == observer && (!name || r->name == name) &&
                         (object == nullptr || r->object == object);
            return !match;
        });
        removed.assign(keep, registrations_.end());
        registrations_.erase(keep, registrations_.end());
    }
    // Handlers and tokens are released outside the lock.
    for (auto& registration : removed) registration->active = false;
}

void NotificationCenter::post(const Notification& notification) {
    // The receivers are settled before the first handler runs, so an observer added by a handler
    // does not get the notification being delivered.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& registration : registrations_)
            if (registration->matches(notification) && !registration->gone()) matching.push_back(registration);
    }
    for (const auto& registration : matching) {
        if (!registration->active) continue;
        if (registration->queue) {
            // The operation holds its own copies, since post() may have returned and the caller's
            // notification may be gone when it runs. It checks `active` again because removal can
            // happen while it waits.
            registration->queue->addOperation([registration, notification] {
                if (registration->active && !registration->gone()) registration->handler(notification);
            });
            continue;
        }
        if (registration->weakObserver) {
            auto observer = registration->observer.lock(); // alive for the call
            if (!observer) continue;
            registration->handler(notification);
        } else {
            registration->handler(notification);
        }
    }
}

void NotificationCenter::post(Notification::Name name, std::shared_ptr<NSObject> object,
                              std::map<std::string, std::any> userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

} // namespace Foundation
