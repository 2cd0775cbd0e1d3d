#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Promises/Promise.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace Mivell {

// A delay strategy: runs work after the next delay.
class DelayManager {
public:
    virtual ~DelayManager() = default;
    virtual void scheduleNext(std::function<void()> work) = 0;
};

// Delays of 0.5 s doubling after each one scheduled, never longer than
// maxDelay (30 s). The doubling stops once the cap is reached, so no count
// overflows the delay.
class BackoffDelayManager final : public DelayManager {
public:
    // Runs the work once after the delay, in seconds.
    using AsyncProvider = std::function<void(double seconds, std::function<void()> work)>;

    static constexpr double initialDelay = 0.5;
    static constexpr double maxDelay = 30;

    explicit BackoffDelayManager(AsyncProvider asyncProvider = live(), std::int64_t count = 0);

    // On the global background queue, after the delay.
    static AsyncProvider live();

    // The delay after `count` delays were scheduled.
    static double delay(std::int64_t count);

    std::int64_t count() const { return count_.load(); }
    void scheduleNext(std::function<void()> work) override;

private:
    AsyncProvider asyncProvider_;
    std::atomic<std::int64_t> count_;
};

// Tries `block` until one attempt succeeds; a failed attempt runs the
// remediation of its number (the first attempt is 1), reports its error
// through `onFailure`, then waits for the delay manager before the next one.
// With `maxAttempts`, the failure of the last allowed attempt rejects
// `promise` with its error. Whoever holds `promise` may settle it to stop the
// retrying; the action settles as `promise` does. Attempts hold no thread
// while they wait: each one goes on when its block's promise settles.
template <class T = void>
struct TryBackoffAndRetry : MivellSideEffect<T> {
    using Block = std::function<Promises::Promise<T>()>;
    using OnFailure = std::function<void(std::uint64_t attempt, const Foundation::Error& error)>;

    TryBackoffAndRetry(Promises::Promise<T> promise, std::shared_ptr<DelayManager> delayManager, Block block,
                       std::shared_ptr<std::atomic<std::uint64_t>> counter = std::make_shared<std::atomic<std::uint64_t>>(0),
                       std::map<std::uint64_t, std::function<void()>> remediations = {},
                       std::optional<std::uint64_t> maxAttempts = std::nullopt, OnFailure onFailure = nullptr)
        : promise(std::move(promise)), delayManager(std::move(delayManager)), block(std::move(block)),
          counter(std::move(counter)), remediations(std::move(remediations)), maxAttempts(maxAttempts),
          onFailure(std::move(onFailure)) {}

    Promises::Promise<T> promise;
    std::shared_ptr<DelayManager> delayManager;
    Block block;
    std::shared_ptr<std::atomic<std::uint64_t>> counter;
    std::map<std::uint64_t, std::function<void()>> remediations;
    std::optional<std::uint64_t> maxAttempts;
    OnFailure onFailure;

    tl::expected<T, Foundation::Error> sideEffect(const MivellSideEffectContext&) const override {
        attempt(*this);
        return promise.wait();
    }

    // One attempt; the next is scheduled from the block's promise settling.
    static void attempt(TryBackoffAndRetry retry) {
        if (!retry.promise.isPending()) return;
        const std::uint64_t number = ++*retry.counter;
        Promises::Promise<T> tried = retry.block();
        tried.forwardResult([retry = std::move(retry), number](typename Promises::Promise<T>::Result result) {
            if (result) {
                retry.promise.settle(std::move(result));
                return;
            }
            if (auto remedy = retry.remediations.find(number); remedy != retry.remediations.end()) remedy->second();
            if (retry.onFailure) retry.onFailure(number, result.error());
            if (retry.maxAttempts && number >= *retry.maxAttempts) {
                retry.promise.reject(result.error());
                return;
            }
            retry.delayManager->scheduleNext([retry] { attempt(retry); });
        });
    }
};

} // namespace Mivell
