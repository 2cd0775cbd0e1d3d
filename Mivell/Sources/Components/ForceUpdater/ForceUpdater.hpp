#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <optional>
#include <string>

namespace Mivell {

// The address of the app's page in the store: "itms-apps://" + host +
// "/us/app/pages/id" + the store identifier, then the suffix unchanged. An
// address that cannot be parsed stops the program ("Cannot create URL from
// template").
Foundation::URL storePageURL(const std::string& appStoreID, const std::optional<std::string>& suffix = std::nullopt);

namespace ForceUpdater {

// "Failed: " followed by the message.
Foundation::Error failedError(const std::string& message);

// How long after a tap the blocking alert is shown again, in seconds.
inline constexpr double representationDelay = 0.1;

// These hold no thread while the alert waits for its tap.

// Checks the version, then records the forced-update step as ready, or as
// failed with the check's error (which it also fails with).
struct Bootstrap final : MivellAsyncSideEffect<void> {
    Promises::Promise<void> sideEffect(const MivellSideEffectContext& context) const override;
};

// Shows the blocking alert while the app's version is lower than the minimum
// the backend requires; succeeds at once otherwise.
struct CheckForceUpdater final : MivellAsyncSideEffect<void> {
    Promises::Promise<void> sideEffect(const MivellSideEffectContext& context) const override;
};

// The blocking alert with its one go-to-store button. A tap opens the store
// page, fails this action with the configured set-up error message and shows
// the alert again `representationDelay` later.
struct PresentAndWaitForAlert final : MivellAsyncSideEffect<void> {
    Promises::Promise<void> sideEffect(const MivellSideEffectContext& context) const override;
};

} // namespace ForceUpdater
} // namespace Mivell
