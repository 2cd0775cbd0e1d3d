#pragma once

#include "Platform/Promises/Promise.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace Vornic {

namespace detail {

// Settles `promise` with what a dispatch came to.
template <class R>
void settle(const Promises::Promise<R>& promise, DispatchOutcome outcome) {
    if (!outcome) {
        promise.reject(std::move(outcome).error());
    } else if constexpr (std::is_void_v<R>) {
        promise.fulfill();
    } else if constexpr (std::is_same_v<R, std::any>) {
        promise.fulfill(std::move(*outcome));
    } else {
        promise.fulfill(std::any_cast<R>(std::move(*outcome)));
    }
}

// A run that holds the promise of its outcome in the same allocation; a
// handle's promise keeps the run alive. The outcome is settled into it while a
// handle is left (someone may still ask), or when a promise was made: a
// continuation chained on that promise holds no handle while it waits.
template <class R>
struct AwaitableRun : DispatchRun, Promises::detail::Core {
    void complete(DispatchOutcome outcome, bool observed) override {
        if (!observed) {
            // `observed` came from the run's count, which the last handle's
            // release lowered after any promise() it made: the fence makes
            // that promise()'s flag visible here.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!promiseMade_.load(std::memory_order_relaxed)) return;
        }
        Vornic::detail::settle(promise(), std::move(outcome));
    }

    Promises::Promise<R> promise() {
        promiseMade_.store(true, std::memory_order_relaxed);
        return Promises::Promise<R>::sharing(std::shared_ptr<Promises::detail::Core>(shared_from_this()));
    }

private:
    std::atomic<bool> promiseMade_{false};
};

} // namespace detail

// What a dispatch gives back: a handle on its outcome (promise(), a
// conversion to Promises::Promise<R>, wait, then...). The promise lives in the
// dispatch's own allocation, so awaiting a dispatch allocates none of its own.
template <class R>
class Dispatched {
public:
    explicit Dispatched(std::shared_ptr<detail::AwaitableRun<R>> run) : run_(std::move(run)) {}

    Promises::Promise<R> promise() const { return run_->promise(); }
    operator Promises::Promise<R>() const { return promise(); }

    auto wait() const { return promise().wait(); }
    auto wait(Dispatch::DispatchTime deadline) const { return promise().wait(deadline); }
    auto result() const { return promise().result(); }
    bool isPending() const { return promise().isPending(); }
    bool isFulfilled() const { return promise().isFulfilled(); }
    bool isRejected() const { return promise().isRejected(); }

    template <class... A>
    void forwardResult(A&&... arguments) const {
        promise().forwardResult(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto then(A&&... arguments) const {
        return promise().then(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto map(A&&... arguments) const {
        return promise().map(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto recover(A&&... arguments) const {
        return promise().recover(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto catchError(A&&... arguments) const {
        return promise().catchError(std::forward<A>(arguments)...);
    }
    template <class... A>
    auto ensure(A&&... arguments) const {
        return promise().ensure(std::forward<A>(arguments)...);
    }

private:
    std::shared_ptr<detail::AwaitableRun<R>> run_;
};

} // namespace Vornic
