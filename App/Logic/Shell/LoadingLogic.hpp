#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

// The second stage of start-up, once the framework's set-up is ready: the
// consent trackers, the class generator, the local files, the daily class and
// the clock format; then the main tab bar (with the legal check and the sounds'
// download) for a user who passed the onboarding, else the onboarding.
namespace LoadingLogic {

struct LoadApp final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace LoadingLogic
