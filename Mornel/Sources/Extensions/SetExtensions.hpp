#pragma once

#include <functional>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace Mornel {

// The set of the transformed elements; elements that map to equal results
// collapse into one. What the transform throws reaches the caller.
template <class Sequence, class Transform>
auto mapToSet(const Sequence& elements, Transform&& transform) {
    using Result = std::decay_t<std::invoke_result_t<Transform&, decltype(*std::begin(elements))>>;
    std::unordered_set<Result> result;
    for (const auto& element : elements) result.insert(std::invoke(transform, element));
    return result;
}

} // namespace Mornel
