#pragma once

#include "Platform/Vornic/DispatchableType.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <functional>
#include <vector>

namespace Vornic {

// An interceptor that dispatches fresh actions of the listed types when
// something happens: when the store starts, or after a state update for which
// a condition over the old and the new state holds. Each observation lists its
// types in the order they are dispatched; observations fire in list order.
class ObserverInterceptor {
public:
    using StateCondition = std::function<bool(const AnyState& oldState, const AnyState& newState)>;

    class Observation {
    public:
        // When the store starts; every type must adopt OnStartObserverDispatchable.
        static Observation onStart(std::vector<DispatchableType> types);
        // After every state update for which `condition` holds; every type must
        // adopt StateObserverDispatchable and is made from the two states.
        static Observation onStateChange(StateCondition condition, std::vector<DispatchableType> types);

        enum class Kind { start, stateChange };
        Kind kind() const { return kind_; }
        const std::vector<DispatchableType>& types() const { return types_; }

    private:
        friend class ObserverInterceptor;
        Observation(Kind kind, StateCondition condition, std::vector<DispatchableType> types);

        Kind kind_;
        StateCondition condition_;
        std::vector<DispatchableType> types_;
    };

    explicit ObserverInterceptor(std::vector<Observation> observations);

    // The store interceptor; a store calls it once when it starts, which is
    // when the on-start actions go out (held until the first state).
    Interceptor interceptor() const;

private:
    std::vector<Observation> observations_;
};

} // namespace Vornic
