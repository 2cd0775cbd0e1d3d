#pragma once

#include "Platform/Promises/Promise.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace Vornic {

namespace detail {

// A run that carries the promise of its outcome in its own allocation (a
// handle's promise shares the run). The outcome settles that promise only once
// someone asked for it: an outcome nobody reads is never turned into an R, so
// a value of another type (an interceptor standing in for the action) troubles
// no one who only held the handle.
template <class R>
struct AwaitableRun : DispatchRun, Promises::detail::Core {
    AwaitableRun() : Core(&AwaitableRun::settleWithKept) {}

    void complete(DispatchOutcome outcome, bool observed) override {
        if (asked()) {
            settleWith(std::move(outcome));
            return;
        }
        if (!observed) {
            // `observed` came from the run's count, which the last handle's
            // release lowered after any ask it made: the fence makes that
            // ask's mark visible here. A continuation chained on that
            // promise holds no handle while it waits.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!asked(std::memory_order_relaxed)) return;
        }
        outcome_ = std::make_unique<DispatchOutcome>(std::move(outcome));
        // Whichever of this and the first ask comes second settles.
        if (park()) settleWithKept(*this);
    }

private:
    // Settles with the outcome that complete() kept for a promise asked later.
    static void settleWithKept(Core& core) {
        auto& run = static_cast<AwaitableRun&>(core);
        Runtime::precondition(run.outcome_ != nullptr, "The outcome of a dispatch was dropped while awaited");
        const std::unique_ptr<DispatchOutcome> outcome = std::move(run.outcome_);
        run.settleWith(std::move(*outcome));
    }

    void settleWith(DispatchOutcome outcome) {
        if (!outcome) {
            reject(std::move(outcome).error());
        } else if constexpr (std::is_void_v<R>) {
            fulfill(Promises::detail::box<void>({}));
        } else if constexpr (std::is_same_v<R, std::any>) {
            fulfill(Promises::detail::box<std::any>(std::move(*outcome)));
        } else {
            fulfill(Promises::detail::box<R>(std::any_cast<R>(std::move(*outcome))));
        }
    }

    // Kept only while a handle that has not asked yet is left: an outcome is
    // larger than the rest of the run.
    std::unique_ptr<DispatchOutcome> outcome_;
};

} // namespace detail

// What a dispatch gives back: a handle on its outcome (promise(), a conversion
// to Promises::Promise<R>, wait, then...). The promise lives in the dispatch's
// own allocation, so awaiting a dispatch allocates none of its own.
template <class R>
class Dispatched {
public:
    explicit Dispatched(const std::shared_ptr<detail::AwaitableRun<R>>& run)
        : promise_(Promises::Promise<R>::sharing(run)), run_(run.get()) {}

    Promises::Promise<R> promise() const { return asked(); }
    operator Promises::Promise<R>() const { return asked(); }

    // Waiting and observing ask for the outcome as they start.
    auto wait() const { return promise_.wait(); }
    auto wait(Dispatch::DispatchTime deadline) const { return promise_.wait(deadline); }
    auto result() const { return asked().result(); }
    bool isPending() const { return asked().isPending(); }
    bool isFulfilled() const { return asked().isFulfilled(); }
    bool isRejected() const { return asked().isRejected(); }

    template <class... A>
    void forwardResult(A&&... arguments) const {
        promise_.forwardResult(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto then(A&&... arguments) const {
        return promise_.then(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto map(A&&... arguments) const {
        return promise_.map(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto recover(A&&... arguments) const {
        return promise_.recover(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto catchError(A&&... arguments) const {
        return promise_.catchError(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto ensure(A&&... arguments) const {
        return promise_.ensure(std::forward<A>(arguments)...);
    }

private:
    const Promises::Promise<R>& asked() const {
        run_->ask();
        return promise_;
    }

    Promises::Promise<R> promise_;  // shares the run
    detail::AwaitableRun<R>* run_;
};

} // namespace Vornic
