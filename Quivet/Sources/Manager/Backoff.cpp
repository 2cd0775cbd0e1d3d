/*
 * Decides when an operation may run again after failures, by counting skipped attempts rather than
 * time. OperationWithBackoff::main asks shouldAttempt first, then registers either a skip or an
 * attempt followed by its outcome.
 */
#include "Quivet/Sources/Manager/Backoff.hpp"

#include <algorithm>

namespace Quivet {

Backoff Backoff::live(std::function<std::int64_t(std::int64_t)> attemptsToSkip, std::int64_t initialFailures,
                      std::int64_t initialSkippedAttempts) {
    struct Counters {
        std::int64_t failures;
        std::int64_t skippedAttempts;
    };
    auto counters = std::make_shared<Counters>(Counters{initialFailures, initialSkippedAttempts});
    Backoff backoff;
    backoff.shouldAttempt = [counters, attemptsToSkip] { return counters->skippedAttempts >= attemptsToSkip(counters->failures); };
    backoff.registerAttempt = [counters] { counters->skippedAttempts = 0; };
    backoff.registerSkip = [counters] { counters->skippedAttempts += 1; };
    backoff.registerFailure = [counters] { counters->failures += 1; };
    backoff.registerSuccess = [counters] {
        counters->failures = 0;
        counters->skippedAttempts = 0;
    };
    return backoff;
}

std::int64_t Backoff::exponential(std::int64_t failures) {
    // The clamp keeps the shift within range: 0 failures give 0, 3 give 7, and 10 or more give
    // 1023.
    const std::int64_t exponent = std::clamp<std::int64_t>(failures, 0, 10);
    return (std::int64_t(1) << exponent) - 1;
}

void OperationWithBackoff::main() {
    if (!backoff.shouldAttempt()) {
        backoff.registerSkip();
        return;
    }
    // Resets the skip count before the run, so after a failure the waiting starts again from zero.
    backoff.registerAttempt();
    inner->main();
    if (failable_->isFailed()) {
        backoff.registerFailure();
    } else {
        backoff.registerSuccess();
    }
}

} // namespace Quivet
