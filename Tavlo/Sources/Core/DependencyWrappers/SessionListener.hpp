#pragma once

#include "Platform/Foundation/Values/UUID.hpp"

#include <functional>

namespace Foundation {
class NotificationCenter;
}

namespace Tavlo::Tavlo {

// The source of session starts and ends. Copies share their callback tables.
struct SessionListener {
    struct CancelToken {
        Foundation::UUID uuid;
        friend bool operator==(const CancelToken&, const CancelToken&) = default;
        friend auto operator<=>(const CancelToken&, const CancelToken&) = default;
    };
    using Callback = std::function<void()>;

    std::function<CancelToken(Callback)> onSessionStart;
    std::function<CancelToken(Callback)> onSessionEnd;
    std::function<void(const CancelToken&)> detachSessionStart;
    std::function<void(const CancelToken&)> detachSessionEnd;
    bool disableAutomaticSession = false;

    struct ManualSessionListener;

    // Fed by "UIApplicationWillEnterForegroundNotification" (start) and
    // "UIApplicationDidEnterBackgroundNotification" (end); one observer per
    // notification while at least one callback of its kind is attached.
    static SessionListener notificationCenter(Foundation::NotificationCenter& centre);
    // Fed only by the trigger functions; automatic sessions are off.
    static ManualSessionListener manual();
};

struct SessionListener::ManualSessionListener {
    SessionListener witness;
    std::function<void()> triggerSessionStart;
    std::function<void()> triggerSessionEnd;
};

} // namespace Tavlo::Tavlo
