#pragma once

#include "Platform/Vornic/Dispatchable.hpp"

// The poses tab's search and filter use, dispatched only so that they are tracked.
namespace PoseMetrics {

struct TrackSearchStarted final : Vornic::ReturningSideEffect<void> {
    explicit TrackSearchStarted(bool withFilterOpen) : withFilterOpen(withFilterOpen) {}
    bool withFilterOpen;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

struct TrackFilterUsed final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

} // namespace PoseMetrics
