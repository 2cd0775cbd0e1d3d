#pragma once

#include "Platform/Foundation/Operations/Operation.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace Quivet {

// An operation that can tell whether its last run failed.
class Failable {
public:
    virtual ~Failable() = default;
    virtual bool isFailed() const = 0;
};

// When to attempt an upload after failures, counted in attempts.
struct Backoff {
    std::function<bool()> shouldAttempt;
    std::function<void()> registerAttempt;
    std::function<void()> registerSkip;
    std::function<void()> registerFailure;
    std::function<void()> registerSuccess;

    // Counts consecutive failures and the attempts skipped since the last
    // attempt; an attempt may run once the skipped attempts reach
    // attemptsToSkip(failures). Copies share the counters, which are used from
    // one serial queue.
    static Backoff live(std::function<std::int64_t(std::int64_t failures)> attemptsToSkip, std::int64_t initialFailures,
                        std::int64_t initialSkippedAttempts);

    // 2 to the power min(failures, 10), minus 1.
    static std::int64_t exponential(std::int64_t failures);
};

// Runs its inner operation (on the calling thread, never through a queue)
// only when the back-off allows, and tells the back-off how it went.
class OperationWithBackoff final : public Foundation::Operation {
public:
    template <class Inner>
        requires(std::derived_from<Inner, Foundation::Operation> && std::derived_from<Inner, Failable>)
    OperationWithBackoff(Backoff backoff, std::shared_ptr<Inner> inner)
        : backoff(std::move(backoff)), inner(inner), failable_(inner.get()) {}

    void main() override;

    const Backoff backoff;
    const std::shared_ptr<Foundation::Operation> inner;

private:
    const Failable* failable_;
};

} // namespace Quivet
