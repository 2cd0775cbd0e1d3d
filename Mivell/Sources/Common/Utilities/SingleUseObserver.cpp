/*
 * Delivers one notification to a handler and then removes the registration. The callback and the
 * registering function share a box, because the callback may run before addObserver has returned
 * the token.
 */
#include "Mivell/Sources/Common/Utilities/SingleUseObserver.hpp"

#include <atomic>
#include <mutex>

namespace Mivell {
namespace {

// The registration token, stored once the registration returns it.
struct TokenBox {
    std::mutex mutex;
    std::shared_ptr<Foundation::NSObject> token;
    std::atomic<bool> fired{false};
};

} // namespace

void addSingleUseObserver(Foundation::NotificationCenter& center, std::optional<Foundation::Notification::Name> name,
                          const Foundation::NSObject* object, std::shared_ptr<Foundation::OperationQueue> queue,
                          std::function<void(const Foundation::Notification&)> handler) {
    auto box = std::make_shared<TokenBox>();
    auto token = center.addObserver(
        std::move(name), object, std::move(queue),
        [box, centerPointer = &center, handler = std::move(handler)](const Foundation::Notification& notification) {
            // The exchange lets a single caller through, even when several threads post at once.
            if (box->fired.exchange(true, std::memory_order_acq_rel)) return;
            std::shared_ptr<Foundation::NSObject> registered;
            {
                // The lock covers only the copy, so neither the removal nor the handler runs under
                // it here.
                std::lock_guard lock(box->mutex);
                registered = box->token;
            }
            // Before the token is stored, the registration removes itself below.
            if (registered) centerPointer->removeObserver(registered.get());
            handler(notification);
        });
    // The lock settles who removes: either the callback finds the stored token, or this code sees
    // that it has fired.
    std::lock_guard lock(box->mutex);
    if (box->fired.load(std::memory_order_acquire)) {
        center.removeObserver(token.get());
        return;
    }
    box->token = std::move(token);
}

} // namespace Mivell
