#pragma once

#include "Platform/Promises/PromiseCore.hpp"

#include <tl/expected.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Promises {

template <class T>
class Promise;

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct FulfillFunction { using type = std::function<void(T)>; };
template <>
struct FulfillFunction<void> { using type = std::function<void()>; };

template <class R>
struct IsPromise : std::false_type {};
template <class U>
struct IsPromise<Promise<U>> : std::true_type { using Value = U; };

template <class R>
struct IsExpected : std::false_type {};
template <class U>
struct IsExpected<tl::expected<U, Foundation::Error>> : std::true_type { using Value = U; };

// What a continuation's result R becomes: Promise<U> and expected<U> give U,
// void keeps the incoming value type `In`, any other R is the new value.
template <class R, class In>
struct Chained { using Value = R; };
template <class U, class In>
struct Chained<Promise<U>, In> { using Value = U; };
template <class U, class In>
struct Chained<tl::expected<U, Foundation::Error>, In> { using Value = U; };
template <class In>
struct Chained<void, In> { using Value = In; };

// Calls `f` with the fulfilled value of `source` (with nothing for void).
template <class T, class F>
decltype(auto) invokeWithValue(F& f, const Core& source) {
    if constexpr (std::is_void_v<T>) return f();
    else return f(*static_cast<const T*>(source.value().get()));
}

// A settled value lives in a box that promises share (a chain passes it on
// without copying). The object itself is not const, so that the last reader
// may move it out.
template <class T>
std::shared_ptr<const void> box(Stored<T> value) {
    if constexpr (std::is_void_v<T>) {
        // Nothing to hold: every promise without a value points at one object
        // that lives as long as the program, and shares no count.
        static const Stored<void> unit{};
        return std::shared_ptr<const void>(std::shared_ptr<const void>(), &unit);
    } else {
        return std::make_shared<Stored<T>>(std::move(value));
    }
}

// Whether `box` is held by nobody but the caller, so that the value in it can
// be moved out: no promise and no continuation can read it any more.
inline bool soleOwner(const std::shared_ptr<const void>& box) {
    if (box.use_count() != 1) return false;
    // Reads made through owners that have let go happen before the move.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

// The value of `box`, moved out when the caller is its only owner, else copied.
template <class T>
T takeOrCopy(const std::shared_ptr<const void>& box) {
    auto* value = const_cast<T*>(static_cast<const T*>(box.get()));
    if (soleOwner(box)) return std::move(*value);
    return *value;
}

} // namespace detail

// A promise of a value of type T (or of nothing, for void) or an error
// (Foundation::Error). A Promise is a handle: copies share one outcome, which
// is settled once; later attempts to settle are ignored. Continuations run on
// the queue given to them (the default queue when none is given), each once,
// after the promise settled. Safe on any thread.
template <class T>
class Promise {
public:
    using Value = T;
    using Result = tl::expected<T, Foundation::Error>;
    using Fulfill = typename detail::FulfillFunction<T>::type;
    using Reject = std::function<void(Foundation::Error)>;

    // A pending promise, settled later through fulfill or reject.
    Promise() : core_(std::make_shared<detail::Core>()) {}
    static Promise pending() { return Promise(); }
    // A pending promise whose outcome lives in `core`, which the caller made
    // in one allocation with whatever settles it.
    static Promise sharing(std::shared_ptr<detail::Core> core) {
        Promise p(nullptr);
        p.core_ = std::move(core);
        return p;
    }

    // Already settled promises.
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    static Promise resolved(U value) {
        Promise p;
        p.fulfill(std::move(value));
        return p;
    }
    template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
    static Promise resolved() {
        Promise p;
        p.fulfill();
        return p;
    }
    static Promise rejected(Foundation::Error error) {
        Promise p;
        p.reject(std::move(error));
        return p;
    }

    // A promise whose body runs on `queue` with the functions that settle it.
    static Promise make(Dispatch::DispatchQueue queue, std::function<void(Fulfill, Reject)> body) {
        Promise p;
        queue.async([p, body = std::move(body)] { body(p.fulfiller(), p.rejecter()); });
        return p;
    }
    static Promise make(std::function<void(Fulfill, Reject)> body) { return make(defaultQueue(), std::move(body)); }

    // Settle; false when the promise was settled already (nothing changes then).
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    bool fulfill(U value) const {
        return core_->fulfill(detail::box<T>(std::move(value)));
    }
    template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
    bool fulfill() const {
        return core_->fulfill(detail::box<T>({}));
    }
    bool reject(Foundation::Error error) const { return core_->reject(std::move(error)); }
    // Settles with a result.
    bool settle(Result result) const {
        if (!result) return reject(std::move(result.error()));
        if constexpr (std::is_void_v<T>) return fulfill();
        else return fulfill(std::move(*result));
    }

    Fulfill fulfiller() const {
        if constexpr (std::is_void_v<T>) return [p = *this] { p.fulfill(); };
        else return [p = *this](T value) { p.fulfill(std::move(value)); };
    }
    Reject rejecter() const {
        return [p = *this](Foundation::Error error) { p.reject(std::move(error)); };
    }

    bool isPending() const { return core_->state() == detail::Core::State::pending; }
    bool isFulfilled() const { return core_->state() == detail::Core::State::fulfilled; }
    bool isRejected() const { return core_->state() == detail::Core::State::rejected; }

    // The outcome if settled, else nothing. The value is a copy; through the
    // last handle of a promise (an rvalue no other handle or continuation
    // shares), it is moved out instead, and the promise is left empty.
    std::optional<Result> result() const& {
        if (core_->state() == detail::Core::State::pending) return std::nullopt;
        return resultOf(*core_);
    }
    std::optional<Result> result() && {
        if (core_->state() == detail::Core::State::pending) return std::nullopt;
        return take(std::move(core_));
    }

    // Blocks the calling thread until the promise settles and returns the
    // outcome (moved out through the last handle, as result() does). Waiting
    // on the main thread stops the program (the main queue would stand still).
    Result wait() const& {
        detail::Core::wait(core_);
        return *result();
    }
    Result wait() && {
        detail::Core::wait(core_);
        return take(std::move(core_));
    }
    // The same, giving up at `deadline` (nothing then).
    std::optional<Result> wait(Dispatch::DispatchTime deadline) const& {
        if (!detail::Core::wait(core_, deadline)) return std::nullopt;
        return result();
    }
    std::optional<Result> wait(Dispatch::DispatchTime deadline) && {
        if (!detail::Core::wait(core_, deadline)) return std::nullopt;
        return take(std::move(core_));
    }

    // A promise of a part of this promise's value: `f` returns a reference
    // into the value (a member, the content of a std::any), and the new
    // promise holds that part in place, sharing the value rather than copying
    // it. A rejection passes on. Settles on the thread that settles this one.
    template <class U, class F>
    Promise<U> project(F f) const {
        Promise<U> next;
        core_->observe([next, f = std::move(f)](const detail::Core& source) mutable {
            if (source.state() == detail::Core::State::rejected) {
                next.reject(source.error());
                return;
            }
            const U& part = f(*static_cast<const T*>(source.value().get()));
            next.core_->fulfill(std::shared_ptr<const void>(source.value(), &part));
        });
        return next;
    }

    // On fulfilment, runs `f` with the value on `queue`. What `f` returns
    // decides the next promise: a Promise<U> is followed, a
    // tl::expected<U, Foundation::Error> settles it, void passes the value on
    // unchanged, any other value U fulfils a Promise<U>. A rejection skips `f`
    // and passes on.
    template <class F>
    auto then(Dispatch::DispatchQueue queue, F f) const;
    template <class F>
    auto then(F f) const { return then(defaultQueue(), std::move(f)); }

    // `then` for a function from the value to a new value.
    template <class F>
    auto map(Dispatch::DispatchQueue queue, F f) const { return then(std::move(queue), std::move(f)); }
    template <class F>
    auto map(F f) const { return then(defaultQueue(), std::move(f)); }

    // On rejection, runs `f` with the error on `queue`; it returns a T (void
    // for Promise<void>), a Promise<T> or a tl::expected<T, Foundation::Error>
    // that the next promise follows. A fulfilment skips `f` and passes on.
    template <class F>
    Promise<T> recover(Dispatch::DispatchQueue queue, F f) const;
    template <class F>
    Promise<T> recover(F f) const { return recover(defaultQueue(), std::move(f)); }

    // On rejection, runs `f(error)` on `queue`; the next promise settles as
    // this one did, after `f` ran.
    Promise<T> catchError(Dispatch::DispatchQueue queue, std::function<void(const Foundation::Error&)> f) const;
    Promise<T> catchError(std::function<void(const Foundation::Error&)> f) const {
        return catchError(defaultQueue(), std::move(f));
    }

    // Runs `f()` on `queue` whatever the outcome; the next promise settles as
    // this one did, after `f` ran.
    Promise<T> ensure(Dispatch::DispatchQueue queue, std::function<void()> f) const;
    Promise<T> ensure(std::function<void()> f) const { return ensure(defaultQueue(), std::move(f)); }

    // Settles `target` as this promise settles, on the settling thread.
    void forward(const Promise<T>& target) const {
        core_->observe([target](const detail::Core& source) {
            if (source.state() == detail::Core::State::rejected) target.reject(source.error());
            else target.core_->fulfill(source.value());
        });
    }

    // Calls `f` with the outcome on the thread that settles the promise (at
    // once when it is settled already); the value is a copy. For glue between
    // promises and other waiting mechanisms; user code should name a queue.
    void forwardResult(std::function<void(Result)> f) const {
        core_->observe([f = std::move(f)](const detail::Core& source) { callWithResult(source, f); });
    }
    // The same for any callable, kept as it is (a small one needs no
    // allocation of its own).
    template <class F>
    void forwardResult(F f) const
        requires(!std::is_same_v<std::decay_t<F>, std::function<void(Result)>> && std::is_invocable_v<F&, Result>) {
        core_->observe([f = std::move(f)](const detail::Core& source) mutable { callWithResult(source, f); });
    }

    friend bool operator==(const Promise& a, const Promise& b) { return a.core_ == b.core_; }

private:
    template <class U>
    friend class Promise;

    explicit Promise(std::nullptr_t) {}

    // Settles `next` with what a continuation returned.
    template <class R, class In>
    static void settleWith(const Promise<typename detail::Chained<R, In>::Value>& next, R result);

    // Calls `f` with the outcome of a settled core, built in the call that
    // takes it, and returns what `f` returns: GCC clears a void result whole
    // (the room of an error, 96 bytes) when a function that may also return
    // an error returns it, where built in place it is one flag.
    template <class F>
    static decltype(auto) callWithResult(const detail::Core& core, F&& f) {
        if (core.state() == detail::Core::State::rejected) return f(Result(tl::unexpect, core.error()));
        if constexpr (std::is_void_v<T>)
            return f(Result());
        else
            return f(Result(*static_cast<const T*>(core.value().get())));
    }

    // The outcome of a settled core.
    static Result resultOf(const detail::Core& core) {
        return callWithResult(core, [](Result result) { return result; });
    }

    // The outcome of a settled core, its value moved out when `core` is the
    // last handle and the value is not shared with another promise.
    static Result take(std::shared_ptr<detail::Core> core) {
        if constexpr (!std::is_void_v<T>) {
            if (core->state() != detail::Core::State::rejected && core.use_count() == 1) {
                std::atomic_thread_fence(std::memory_order_acquire);
                return Result(detail::takeOrCopy<T>(core->value()));
            }
        }
        return resultOf(*core);
    }

    template <class U>
    friend auto all(std::vector<Promise<U>> promises);

    std::shared_ptr<detail::Core> core_;
};

template <class T>
template <class R, class In>
void Promise<T>::settleWith(const Promise<typename detail::Chained<R, In>::Value>& next, R result) {
    if constexpr (detail::IsPromise<R>::value) result.forward(next);
    else if constexpr (detail::IsExpected<R>::value) next.settle(std::move(result));
    else next.fulfill(std::move(result));
}

template <class T>
template <class F>
auto Promise<T>::then(Dispatch::DispatchQueue queue, F f) const {
    using R = decltype(detail::invokeWithValue<T>(f, *core_));
    using U = typename detail::Chained<std::decay_t<R>, T>::Value;
    Promise<U> next;
    detail::Core::observe(core_, std::move(queue), [next, f = std::move(f)](const detail::Core& source) mutable {
        if (source.state() == detail::Core::State::rejected) {
            next.reject(source.error());
        } else if constexpr (std::is_void_v<R>) {
            detail::invokeWithValue<T>(f, source);
            next.core_->fulfill(source.value());
        } else {
            settleWith<std::decay_t<R>, T>(next, detail::invokeWithValue<T>(f, source));
        }
    });
    return next;
}

template <class T>
template <class F>
Promise<T> Promise<T>::recover(Dispatch::DispatchQueue queue, F f) const {
    using R = std::decay_t<std::invoke_result_t<F&, const Foundation::Error&>>;
    Promise<T> next;
    detail::Core::observe(core_, std::move(queue), [next, f = std::move(f)](const detail::Core& source) mutable {
        if (source.state() == detail::Core::State::fulfilled) {
            next.core_->fulfill(source.value());
        } else if constexpr (std::is_void_v<R>) {
            static_assert(std::is_void_v<T>, "recover of a Promise<T> must give a T");
            f(source.error());
            next.fulfill();
        } else {
            settleWith<R, T>(next, f(source.error()));
        }
    });
    return next;
}

template <class T>
Promise<T> Promise<T>::catchError(Dispatch::DispatchQueue queue, std::function<void(const Foundation::Error&)> f) const {
    Promise<T> next;
    detail::Core::observe(core_, std::move(queue), [next, f = std::move(f)](const detail::Core& source) {
        if (source.state() == detail::Core::State::rejected) {
            f(source.error());
            next.reject(source.error());
        } else {
            next.core_->fulfill(source.value());
        }
    });
    return next;
}

template <class T>
Promise<T> Promise<T>::ensure(Dispatch::DispatchQueue queue, std::function<void()> f) const {
    Promise<T> next;
    detail::Core::observe(core_, std::move(queue), [next, f = std::move(f)](const detail::Core& source) {
        f();
        if (source.state() == detail::Core::State::rejected) next.reject(source.error());
        else next.core_->fulfill(source.value());
    });
    return next;
}

// A promise of the values of all `promises`, in their order, fulfilled once
// every one is; rejected with the first error as soon as one is rejected. A
// value that no other promise holds any more is moved into the result, any
// other is copied.
template <class T>
auto all(std::vector<Promise<T>> promises) {
    using Out = std::conditional_t<std::is_void_v<T>, void, std::vector<T>>;
    Promise<Out> combined;
    if (promises.empty()) {
        if constexpr (std::is_void_v<T>) combined.fulfill();
        else combined.fulfill({});
        return combined;
    }
    struct Gather {
        std::mutex mutex;
        std::vector<std::shared_ptr<const void>> boxes;  // each value, shared with its promise until that one goes
        std::size_t remaining = 0;
    };
    auto gather = std::make_shared<Gather>();
    gather->boxes.resize(promises.size());
    // One more than the promises: the registration below holds one until every
    // handle it was given is dropped, so that values settled already are
    // gathered with no handle left to share them.
    gather->remaining = promises.size() + 1;
    auto finish = [gather, combined] {
        if constexpr (std::is_void_v<T>) {
            combined.fulfill();
        } else {
            std::vector<T> values;
            values.reserve(gather->boxes.size());
            for (auto& box : gather->boxes) {
                values.push_back(detail::takeOrCopy<T>(box));
                box.reset();
            }
            combined.fulfill(std::move(values));
        }
    };
    for (std::size_t i = 0; i < promises.size(); ++i) {
        const Promise<T> source = std::move(promises[i]);
        source.core_->observe([gather, combined, finish, i](const detail::Core& core) {
            if (core.state() == detail::Core::State::rejected) {
                combined.reject(core.error());
                return;
            }
            std::unique_lock lock(gather->mutex);
            gather->boxes[i] = core.value();
            if (--gather->remaining > 0) return;
            lock.unlock();
            finish();
        });
    }
    std::unique_lock lock(gather->mutex);
    if (--gather->remaining > 0) return combined;
    lock.unlock();
    finish();
    return combined;
}

} // namespace Promises
