#pragma once

#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Mivell {

// Registers `handler` on `center` for the first notification of `name` from
// `object` only: the registration is removed when it fires, and the handler
// runs at most once even when notifications are posted concurrently, or
// before the registration has been stored. A notification that never comes
// leaves the registration in place. The centre drops its registrations when
// it goes, so a gone centre never calls the handler.
void addSingleUseObserver(Foundation::NotificationCenter& center, std::optional<Foundation::Notification::Name> name,
                          const Foundation::NSObject* object, std::shared_ptr<Foundation::OperationQueue> queue,
                          std::function<void(const Foundation::Notification&)> handler);

} // namespace Mivell
