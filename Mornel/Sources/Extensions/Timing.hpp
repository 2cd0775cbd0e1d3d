#pragma once

#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>

namespace Mornel {

// The seconds a block took, on the monotonic clock (a change of the wall clock
// while the block runs does not count). What the block throws passes through.
template <class Block>
    requires std::is_void_v<std::invoke_result_t<Block&>>
double timing(Block&& block) {
    const auto start = std::chrono::steady_clock::now();
    std::invoke(block);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds a block took and the value it returned.
template <class Block>
    requires(!std::is_void_v<std::invoke_result_t<Block&>>)
std::pair<double, std::invoke_result_t<Block&>> timing(Block&& block) {
    const auto start = std::chrono::steady_clock::now();
    auto value = std::invoke(block);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), std::move(value)};
}

} // namespace Mornel
