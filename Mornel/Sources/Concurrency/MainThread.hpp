#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace Mornel {

// Runs `block` on the main thread and returns when it has finished: directly
// when the caller is the main thread, else through the main queue (so the
// caller must hold nothing the main thread may wait for).
void mainThread(const std::function<void()>& block);

// The same, handing back the block's result.
template <class Block>
    requires(!std::is_void_v<std::invoke_result_t<Block&>>)
std::invoke_result_t<Block&> mainThread(Block&& block) {
    std::optional<std::invoke_result_t<Block&>> result;
    mainThread(std::function<void()>([&] { result.emplace(block()); }));
    return std::move(*result);
}

} // namespace Mornel
