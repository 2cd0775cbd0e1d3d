#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatched.hpp"

// Waits for a dispatched action and keeps only whether it succeeded.
namespace LogicSupport {

template <class R>
tl::expected<void, Foundation::Error> waitFor(const Vornic::Dispatched<R>& dispatched) {
    auto result = dispatched.wait();
    if (!result) return tl::unexpected(std::move(result.error()));
    return {};
}

} // namespace LogicSupport
