#pragma once

#include "Platform/Dispatch/DispatchQoS.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Dispatch {

class DispatchGroup;

enum class DispatchWorkItemFlags { none, barrier };

// A key for values attached to queues. Every key object is distinct; copies
// of one key name the same slot.
template <class T>
class DispatchSpecificKey {
public:
    DispatchSpecificKey() : id_(std::make_shared<char>()) {}
    const void* id() const { return id_.get(); }

private:
    std::shared_ptr<char> id_;
};

// A queue of work: the main queue (run by the main loop on the main thread),
// the global concurrent queues, or a serial or concurrent queue of its own.
// A DispatchQueue is a handle: copies refer to the same queue, which lives as
// long as a handle or its queued work does.
class DispatchQueue {
public:
    enum class Attributes { serial, concurrent };

    explicit DispatchQueue(std::string label, DispatchQoS qos = DispatchQoS::unspecified,
                           Attributes attributes = Attributes::serial);

    // The serial queue whose work runs on the main thread when the main loop runs
    // (see MainLoop.hpp).
    static DispatchQueue main();
    // The process-wide concurrent queue of a quality of service.
    static DispatchQueue global(DispatchQoS qos = DispatchQoS::default_);

    const std::string& label() const;
    DispatchQoS qos() const;
    bool isConcurrent() const;
    bool isMain() const;

    // Runs `work` later on this queue. A barrier runs alone: after everything
    // queued before it has finished and before anything queued after it starts.
    void async(std::function<void()> work);
    void async(DispatchWorkItemFlags flags, std::function<void()> work);
    // The same, as part of `group` (entered now, left when `work` returns).
    void async(const DispatchGroup& group, std::function<void()> work,
               DispatchWorkItemFlags flags = DispatchWorkItemFlags::none);

    // The same as async(work), for work handed over by queue work that is
    // about to end (a completion it found done on its way out): when the
    // caller is a thread of the pool and `work` can start at once, the caller
    // runs it once its own work returns instead of waking another thread
    // (see ThreadPool::submitAfterCurrent).
    void asyncAfterCurrentWork(std::function<void()> work);

    // The same as async(work), for a thread that hands work over and then has
    // nothing else to do (a dispatcher's own thread, never one running other
    // work or waiting on a caller's behalf): when this queue could start
    // `work` at once, it runs on the calling thread as work of this queue, and
    // on a serial queue the work queued behind it runs there too until
    // `budget` has passed; the rest is left to the queue's threads. This
    // saves waking a thread for work that starts now. The main queue's work
    // is always queued for the main thread.
    void asyncRunningHere(std::function<void()> work, std::chrono::microseconds budget);

    // Runs `work` as if queued on this queue and waits for it; returns its
    // result. Work of the main queue runs on the main thread, other work on the
    // calling thread. Calls that would wait for themselves stop the program
    // instead: on the main queue from the main thread; from work of the same
    // queue on a serial queue, as a barrier, or from inside a barrier. Shared
    // work of a concurrent queue that syncs onto its own queue runs at once.
    template <class F>
    std::invoke_result_t<F&> sync(F&& work) {
        return sync(DispatchWorkItemFlags::none, std::forward<F>(work));
    }
    template <class F>
    std::invoke_result_t<F&> sync(DispatchWorkItemFlags flags, F&& work) {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            runSync(flags, [&work] { work(); });
        } else {
            std::optional<R> result;
            runSync(flags, [&work, &result] { result.emplace(work()); });
            return std::move(*result);
        }
    }

    // Calls `work` once with each index in [0, iterations), on the calling
    // thread and on up to `width` - 1 threads of the global queue, each
    // taking the next index left; returns when every call has returned. The
    // caller never waits for an index nobody took, so it ends even when no
    // thread of the queue is free.
    static void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& work,
                                  std::size_t width = 4);

    // Runs `work` on this queue once `deadline` has passed.
    void asyncAfter(DispatchTime deadline, std::function<void()> work,
                    DispatchWorkItemFlags flags = DispatchWorkItemFlags::none);

    // Values attached to this queue; an empty value removes the entry.
    template <class T>
    void setSpecific(const DispatchSpecificKey<T>& key, std::optional<T> value) {
        setSpecificValue(key.id(), value ? std::make_shared<const T>(std::move(*value)) : nullptr);
    }
    template <class T>
    std::optional<T> getSpecific(const DispatchSpecificKey<T>& key) const {
        auto value = getSpecificValue(key.id());
        if (!value) return std::nullopt;
        return *std::static_pointer_cast<const T>(value);
    }
    // The value under `key` of the queue running the caller (the main queue for
    // the main thread outside any queue's work); none on other threads.
    template <class T>
    static std::optional<T> currentSpecific(const DispatchSpecificKey<T>& key) {
        auto value = currentSpecificValue(key.id());
        if (!value) return std::nullopt;
        return *std::static_pointer_cast<const T>(value);
    }

    // The queue whose work runs the caller, if any.
    static std::optional<DispatchQueue> current();

    friend bool operator==(const DispatchQueue& a, const DispatchQueue& b) { return a.impl_ == b.impl_; }

    struct Impl;

private:
    explicit DispatchQueue(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    void runSync(DispatchWorkItemFlags flags, const std::function<void()>& body);
    void setSpecificValue(const void* key, std::shared_ptr<const void> value);
    std::shared_ptr<const void> getSpecificValue(const void* key) const;
    static std::shared_ptr<const void> currentSpecificValue(const void* key);

    std::shared_ptr<Impl> impl_;
};

} // namespace Dispatch
