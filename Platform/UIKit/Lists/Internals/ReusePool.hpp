#pragma once

#include "Platform/Runtime/FatalError.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace UIKit::detail {

// Hands out a view for a dequeue call: the last one put back in `pool`, made
// ready again through prepareForReuse(), or, with the pool empty, a new one
// from `make` (which must make one; else the program stops with `nothingMade`)
// that `stamp` marks with its reuse identifier.
template <class View, class Pooled, class Make, class Stamp>
std::shared_ptr<View> dequeueFromPool(std::vector<std::shared_ptr<Pooled>>& pool, const Make& make, const Stamp& stamp,
                                      std::string_view nothingMade) {
    if (!pool.empty()) {
        auto view = std::dynamic_pointer_cast<View>(std::move(pool.back()));
        pool.pop_back();
        view->prepareForReuse();
        return view;
    }
    std::shared_ptr<View> view = make();
    Runtime::precondition(view != nullptr, nothingMade);
    stamp(*view);
    return view;
}

} // namespace UIKit::detail
