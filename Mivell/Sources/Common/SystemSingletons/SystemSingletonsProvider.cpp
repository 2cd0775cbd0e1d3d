#include "Mivell/Sources/Common/SystemSingletons/SystemSingletonsProvider.hpp"

#include "Ostrel/Sources/Core/Ostrel.hpp"

namespace Mivell {

std::shared_ptr<ShakeRecognizingWindow> SystemSingletonsProvider::sharedWindow() {
    // Made once, never cleared; a concurrent first reader waits for it.
    static const std::shared_ptr<ShakeRecognizingWindow> window = std::make_shared<ShakeRecognizingWindow>();
    return window;
}

std::shared_ptr<UIKit::UIWindow> SystemSingletonsProvider::window() const { return sharedWindow(); }

std::shared_ptr<Ostrel::Cache> CacheProvider::cache() const { return Ostrel::cache(); }

} // namespace Mivell
