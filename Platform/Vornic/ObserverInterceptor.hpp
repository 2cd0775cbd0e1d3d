#pragma once

#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Vornic/DispatchableType.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <functional>
#include <vector>

namespace Vornic {

// An interceptor that dispatches fresh actions of the listed types when
// something happens: when the store starts, when a notification of a name is
// posted on the notification centre, or after a state update for which a
// condition over the old and the new state holds. Each observation lists its
// types in the order they are dispatched; observations fire in list order.
class ObserverInterceptor {
public:
    using StateCondition = std::function<bool(const AnyState& oldState, const AnyState& newState)>;

    class Observation {
    public:
        // When the store starts; every type must adopt OnStartObserverDispatchable.
        static Observation onStart(std::vector<DispatchableType> types);
        // For every notification of `name` posted on the centre (on the posting
        // thread); every type must adopt NotificationObserverDispatchable and is
        // made from the notification.
        static Observation onNotification(Foundation::Notification::Name name, std::vector<DispatchableType> types);
        // After every state update for which `condition` holds; every type must
        // adopt StateObserverDispatchable and is made from the two states.
        static Observation onStateChange(StateCondition condition, std::vector<DispatchableType> types);

        enum class Kind { start, notification, stateChange };
        Kind kind() const { return kind_; }
        const std::vector<DispatchableType>& types() const { return types_; }

    private:
        friend class ObserverInterceptor;
        Observation(Kind kind, StateCondition condition, std::vector<DispatchableType> types);

        Kind kind_;
        StateCondition condition_;
        Foundation::Notification::Name name_;
        std::vector<DispatchableType> types_;
    };

    // The centre must outlive the stores that use the interceptor.
    ObserverInterceptor(std::vector<Observation> observations, Foundation::NotificationCenter& notificationCenter);

    // The store interceptor; a store calls it once when it starts, which is
    // when the on-start actions go out (held until the first state) and the
    // notification observers are registered (until the store is gone).
    Interceptor interceptor() const;

private:
    std::vector<Observation> observations_;
    Foundation::NotificationCenter* notificationCenter_;
};

} // namespace Vornic
