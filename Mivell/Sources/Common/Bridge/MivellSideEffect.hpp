#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffectContext.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

namespace Mivell {

// A framework side effect yielding R (void: nothing). The store's entries
// bridge to the body: the store's context becomes the framework context
// (stopping the program when it is of another kind) and the body's result or
// error passes back unchanged. Nothing else happens on the way.
template <class R = void>
struct MivellSideEffect : Vornic::ReturningSideEffect<R> {
    using ReturnType = R;

    virtual tl::expected<R, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const = 0;

    tl::expected<R, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const final {
        return sideEffect(MivellSideEffectContext::bridging(context));
    }
};

// A framework side effect whose body starts its work and returns the work's
// promise at once: no thread is held while the work waits (for a tap, a
// state, another dispatch). The dispatch settles as the promise does.
template <class R = void>
struct MivellAsyncSideEffect : Vornic::AnySideEffect {
    using ReturnValue = R;

    virtual Promises::Promise<R> sideEffect(const MivellSideEffectContext& context) const = 0;

    Vornic::DispatchOutcome anySideEffect(const Vornic::AnySideEffectContext& context) const final {
        return Vornic::pendingOutcome(sideEffect(MivellSideEffectContext::bridging(context)));
    }
};

// A framework state updater: changes the framework slice in place. The store's
// entry hands it a copy of the slice and puts the result back into a copy of
// the state, which is otherwise unchanged.
struct MivellStateUpdater : Vornic::AnyStateUpdater {
    virtual void updateState(InternalMivellState& state) const = 0;

    Vornic::AnyState updatedState(const Vornic::AnyState& currentState) const final;
};

} // namespace Mivell
