#pragma once

#include "Platform/Foundation/System/NSObject.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Foundation {

class OperationQueue;

// A message broadcast through a notification centre: a name, the object that
// sent it (if any) and extra values.
struct Notification {
    using Name = std::string;

    Name name;
    std::shared_ptr<NSObject> object;
    std::map<std::string, std::any> userInfo;
};

// Hands posted notifications to the observers registered for their name and
// sender. Observers without a queue run on the posting thread before post()
// returns, in the order they were registered; observers with a queue get an
// operation on that queue, and post() does not wait for it. Once removal
// returns, an observer is not called again (an operation already queued for it
// does nothing). Safe to use from any thread.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's centre.
    static NotificationCenter& defaultCenter();

    // Runs `handler` for each notification of `name` (any name when absent)
    // from `object` (any sender when null; the sender is compared by identity
    // and not kept alive), on `queue` when given. The centre keeps the
    // registration until the returned token is removed.
    std::shared_ptr<NSObject> addObserver(std::optional<Notification::Name> name, const NSObject* object,
                                          std::shared_ptr<OperationQueue> queue, Handler handler);
    // The same for an observer object, which the centre does not keep alive:
    // once it is destroyed its handler is no longer called.
    void addObserver(const std::shared_ptr<NSObject>& observer, Handler handler,
                     std::optional<Notification::Name> name, const NSObject* object);

    // Removes every registration of the observer (or of the token).
    void removeObserver(const NSObject* observer);
    // Removes the observer's registrations that match the name and sender
    // (an absent name or a null sender matches any).
    void removeObserver(const NSObject* observer, std::optional<Notification::Name> name, const NSObject* object);

    void post(const Notification& notification);
    void post(Notification::Name name, std::shared_ptr<NSObject> object = nullptr,
              std::map<std::string, std::any> userInfo = {});

private:
    struct Registration;
    void add(std::shared_ptr<Registration> registration);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

} // namespace Foundation
