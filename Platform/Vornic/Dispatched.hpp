#pragma once

#include "Platform/Promises/Promise.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <any>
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

// A run whose promise is made only when someone asks for it. Until then the
// outcome is kept only while a handle that could ask still exists.
template <class R>
struct AwaitableRun : DispatchRun {
    void complete(DispatchOutcome outcome, bool observed) override {
        std::unique_lock lock(mutex_);
        completed_ = true;
        if (!promise_) {
            if (observed) outcome_ = std::move(outcome);
            return;
        }
        Promises::Promise<R> promise = *promise_;
        lock.unlock();
        settle(promise, std::move(outcome));
    }

    Promises::Promise<R> promise() {
        std::lock_guard lock(mutex_);
        if (!promise_) {
            promise_.emplace();
            if (completed_) {
                Runtime::precondition(outcome_.has_value(), "The outcome of a dispatch was dropped while awaited");
                settle(*promise_, std::move(*outcome_));
                outcome_.reset();
            }
        }
        return *promise_;
    }

private:
    std::mutex mutex_;
    bool completed_ = false;
    std::optional<Promises::Promise<R>> promise_;
    std::optional<DispatchOutcome> outcome_;
};

} // namespace detail

// What a dispatch gives back: a handle on its outcome. The promise of the
// outcome is made the first time it is asked for (promise(), a conversion to
// Promises::Promise<R>, wait, then...), so a dispatch that nobody awaits
// allocates none.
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
