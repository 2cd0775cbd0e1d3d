#pragma once

#include "Oclund/Sources/DateProvider/TimeProvider.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Quivet {

// The outcome of ending a timed operation.
struct PopResult {
    // An open start was found: the time since it and the starts of the key left open.
    struct MatchedPush {
        double duration = 0;
        std::int64_t remaining = 0;
        friend bool operator==(const MatchedPush&, const MatchedPush&) = default;
    };
    // The key has no open start.
    struct NoMatch {
        friend bool operator==(const NoMatch&, const NoMatch&) = default;
    };

    std::variant<MatchedPush, NoMatch> value;

    static PopResult matchedPush(double duration, std::int64_t remaining) { return {MatchedPush{duration, remaining}}; }
    static PopResult noMatch() { return {NoMatch{}}; }
    const MatchedPush* asMatchedPush() const { return std::get_if<MatchedPush>(&value); }

    friend bool operator==(const PopResult&, const PopResult&) = default;
};

// Start times of operations that began and have not ended, per key (category
// words and an optional identifier), oldest first. Thread-safe.
struct TimingCache {
    struct Key {
        std::vector<std::string> categories;
        std::optional<std::string> id;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // Records a start now; returns the number of open starts of the key.
    std::function<std::int64_t(const std::vector<std::string>& categories, const std::optional<std::string>& id)> _push;
    // Ends the oldest open start of the key.
    std::function<PopResult(const std::vector<std::string>& categories, const std::optional<std::string>& id)> _pop;

    // A cache with an empty table and its own lock, reading `timeProvider`.
    static TimingCache live(Oclund::TimeProvider timeProvider);

    // A cache over this one's table whose keys get `categories` in front.
    TimingCache pullback(std::vector<std::string> categories) const;
};

} // namespace Quivet
