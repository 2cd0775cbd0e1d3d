#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <functional>

namespace Mivell {

// Asks the system to open `url`; yields whether it was opened. The completion
// handler, when given, is called exactly once with the same answer, on the
// main queue, before the dispatcher sees the result.
struct OpenURL final : MivellSideEffect<bool> {
    OpenURL(Foundation::URL url, std::function<void(bool)> completionHandler = nullptr)
        : url(std::move(url)), completionHandler(std::move(completionHandler)) {}
    Foundation::URL url;
    std::function<void(bool)> completionHandler;
    tl::expected<bool, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

} // namespace Mivell
