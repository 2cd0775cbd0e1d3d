/*
 * Provides session starts and ends from two sources: application notifications, or triggers called
 * by hand. Both keep their callbacks in a CallbackTable, one for starts and one for ends, and the
 * listener's functions share ownership of these tables. The notification form adds an observer
 * when a callback is attached and drops it once the table is empty.
 */
#include "Tavlo/Sources/Core/DependencyWrappers/SessionListener.hpp"

#include "Platform/Foundation/System/NotificationCenter.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tavlo::Tavlo {

namespace {
using Token = SessionListener::CancelToken;

// One table of callbacks. Rounds call a copy taken when they begin, so
// callbacks may attach or detach during a round.
class CallbackTable {
public:
    Token attach(SessionListener::Callback callback, bool& wasEmpty) {
        std::lock_guard lock(mutex_);
        Token token{Foundation::UUID()};
        wasEmpty = callbacks_.empty();
        callbacks_.emplace(token, std::move(callback));
        return token;
    }
    // Returns whether the table is empty afterwards. An unknown token removes nothing.
    bool detach(const Token& token) {
        std::lock_guard lock(mutex_);
        callbacks_.erase(token);
        return callbacks_.empty();
    }
    // The lock is released before the callbacks run, because the mutex is not recursive and a
    // callback that attaches or detaches would otherwise deadlock. A callback detached during a
    // round may therefore still be called in it. The order follows the tokens, not the order of
    // attaching.
    void fire() {
        std::vector<SessionListener::Callback> round;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [token, callback] : callbacks_) round.push_back(callback);
        }
        for (const auto& callback : round) callback();
    }

private:
    std::mutex mutex_;
    std::map<Token, SessionListener::Callback> callbacks_;
};

// A table fed by one notification of a centre.
struct ObservedTable {
    // Not owned: the centre must outlive this table, whose destructor may still call it.
    Foundation::NotificationCenter* centre;
    std::string name;
    CallbackTable table;
    std::mutex slotMutex;
    std::shared_ptr<Foundation::NSObject> observer;

    // `self` must be the shared pointer that owns this object; the observer keeps a weak one, so
    // the centre does not keep the table alive.
    Token attach(SessionListener::Callback callback, const std::shared_ptr<ObservedTable>& self) {
        bool wasEmpty = false;
        auto token = table.attach(std::move(callback), wasEmpty);
        std::lock_guard lock(slotMutex);
        // Later callbacks reuse the observer already in place. A second one would fire the whole
        // table twice for each notification.
        if (!observer) {
            std::weak_ptr<ObservedTable> weak = self;
            observer = centre->addObserver(name, nullptr, nullptr, [weak](const Foundation::Notification&) {
                if (auto strong = weak.lock()) strong->table.fire();
            });
        }
        return token;
    }
    void detach(const Token& token) {
        bool empty = table.detach(token);
        std::lock_guard lock(slotMutex);
        if (empty && observer) {
            centre->removeObserver(observer.get());
            observer.reset();
        }
    }
    // Covers a listener dropped while callbacks are still attached, when no detach has removed the
    // observer.
    ~ObservedTable() {
        if (observer) centre->removeObserver(observer.get());
    }
};
} // namespace

SessionListener SessionListener::notificationCenter(Foundation::NotificationCenter& centre) {
    auto starts = std::make_shared<ObservedTable>();
    starts->centre = &centre;
    starts->name = "UIApplicationWillEnterForegroundNotification";
    auto ends = std::make_shared<ObservedTable>();
    ends->centre = &centre;
    ends->name = "UIApplicationDidEnterBackgroundNotification";
    SessionListener listener;
    listener.onSessionStart = [starts](Callback callback) { return starts->attach(std::move(callback), starts); };
    listener.onSessionEnd = [ends](Callback callback) { return ends->attach(std::move(callback), ends); };
    listener.detachSessionStart = [starts](const Token& token) { starts->detach(token); };
    listener.detachSessionEnd = [ends](const Token& token) { ends->detach(token); };
    listener.disableAutomaticSession = false;
    return listener;
}

SessionListener::ManualSessionListener SessionListener::manual() {
    auto starts = std::make_shared<CallbackTable>();
    auto ends = std::make_shared<CallbackTable>();
    SessionListener listener;
    listener.onSessionStart = [starts](Callback callback) {
        bool wasEmpty = false;
        return starts->attach(std::move(callback), wasEmpty);
    };
    listener.onSessionEnd = [ends](Callback callback) {
        bool wasEmpty = false;
        return ends->attach(std::move(callback), wasEmpty);
    };
    listener.detachSessionStart = [starts](const Token& token) { starts->detach(token); };
    listener.detachSessionEnd = [ends](const Token& token) { ends->detach(token); };
    listener.disableAutomaticSession = true;
    // The triggers share the tables with the witness, so they reach callbacks attached through any
    // copy of it, and run them on the calling thread before returning.
    return {listener, [starts] { starts->fire(); }, [ends] { ends->fire(); }};
}

} // namespace Tavlo::Tavlo
