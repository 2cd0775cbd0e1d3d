#pragma once

#include <memory>
#include <typeinfo>

namespace Vornic {

// The root state of a store. A store's state type derives from it (so that a
// type-erased state can be converted to the interfaces it adopts), is a value
// type with a parameterless constructor giving all its defaults, and is held by
// the store as an immutable snapshot: every update makes a new one, readers keep
// the snapshot they got for as long as they like.
struct State {
    State() = default;
    State(const State&) = default;
    State(State&&) = default;
    State& operator=(const State&) = default;
    State& operator=(State&&) = default;
    virtual ~State() = default;

    bool operator==(const State&) const = default;
};

// A state as the store hands it out without its type.
using AnyState = std::shared_ptr<const State>;

// The dynamic type of a state.
inline const std::type_info& dynamicTypeOf(const State& state) { return typeid(state); }

// The same snapshot seen as its own type S, which the caller knows it is (a
// store checks the type of every state it takes).
template <class S>
std::shared_ptr<const S> stateAs(const AnyState& state) {
    if constexpr (requires(const State* base) { static_cast<const S*>(base); }) {
        return std::shared_ptr<const S>(state, static_cast<const S*>(state.get()));
    } else {
        return std::shared_ptr<const S>(state, dynamic_cast<const S*>(state.get()));
    }
}

// The same without a new reference to the snapshot.
template <class S>
const S& stateRef(const State& state) {
    if constexpr (requires(const State* base) { static_cast<const S*>(base); }) {
        return static_cast<const S&>(state);
    } else {
        return dynamic_cast<const S&>(state);
    }
}

} // namespace Vornic
