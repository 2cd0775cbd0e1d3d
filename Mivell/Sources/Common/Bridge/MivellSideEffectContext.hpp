#pragma once

#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Common/State/StateSnapshot.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <functional>
#include <memory>

namespace Mivell {

// What the body of a framework side effect receives: the store's context (its
// state, dispatch and dependencies stay available) plus the state seen as
// carrying the framework slice and the dependencies seen as the provider of the
// framework manager. Both are converted when read, never when the context is made.
class MivellSideEffectContext : public Vornic::AnySideEffectContext {
public:
    // The framework context of a store's context. A context that belongs to no
    // store is of another kind and stops the program with "The context does
    // not implements the MivellSideEffectContext protocol".
    static MivellSideEffectContext bridging(const Vornic::AnySideEffectContext& context);

    // A function that reads the store's state at each call, seen as carrying
    // the framework slice ("State does not conform to AnyStateWithMivell"
    // stops the program otherwise). It holds its own copy of the context. A
    // reading is read only once it is kept (see StateSnapshot).
    std::function<StateSnapshot<AnyStateWithMivell>()> getAnyStateWithMivell() const;

    // Calls `listener` after every change of the store's state until the
    // returned function is called.
    Vornic::ListenerRemoval addStateListener(Vornic::Listener listener) const { return lockedCore()->addListener(std::move(listener)); }

    // Whether the store of this context still exists.
    bool storeExists() const { return !core_.expired(); }

    // The store's dependencies as the manager provider; dependencies that are
    // not one stop the program with "The dependencies do not implement the
    // Provider protocol".
    MivellManagerProvider& managerProvider() const;

private:
    explicit MivellSideEffectContext(const Vornic::AnySideEffectContext& context) : AnySideEffectContext(context) {}
};

} // namespace Mivell
