#pragma once

#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>

namespace Mornel {

// The seconds a block took, on the monotonic clock (a change of the wall clock
// while the block runs does not count). What the block throws passes through.
// `Clock` is any clock with a static now(); the steady clock unless given.
template <class Clock = std::chrono::steady_clock, class Block>
    requires std::is_void_v<std::invoke_result_t<Block&>>
double timing(Block&& block) {
    const auto start = Clock::now();
    std::invoke(block);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds a block took and the value it returned.
template <class Clock = std::chrono::steady_clock, class Block>
    requires(!std::is_void_v<std::invoke_result_t<Block&>>)
std::pair<double, std::invoke_result_t<Block&>> timing(Block&& block) {
    const auto start = Clock::now();
    auto value = std::invoke(block);
    return {std::chrono::duration<double>(Clock::now() - start).count(), std::move(value)};
}

} // namespace Mornel
