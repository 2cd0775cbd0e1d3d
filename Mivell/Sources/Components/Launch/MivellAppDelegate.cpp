/*
 * Holds the parts of the app delegate that do not depend on the app's state and dependencies
 * types: the platform entry points, which stop the program unless overridden, and the helpers that
 * setUp in the class template calls. There the window is fetched from the new store's dependencies
 * and shown first; the navigator is asked for only once the store is kept.
 */
#include "Mivell/Sources/Components/Launch/MivellAppDelegate.hpp"

#include "Platform/UIKit/Drawing/UIScreen.hpp"

namespace Mivell {

namespace {
// Being noreturn lets the two bool entry points end in this call without a return value.
[[noreturn]] void mustBeOverridden() {
    Logger::fatal("This method must be overriden in MivellAppDelegate", Logger::MivellCategory::generic);
}
} // namespace

bool TypeErasedMivellAppDelegate::open(UIKit::UIApplication&, const Foundation::URL&, const OpenURLOptions&) { mustBeOverridden(); }
bool TypeErasedMivellAppDelegate::continueUserActivity(UIKit::UIApplication&, const UIKit::NSUserActivity&) { mustBeOverridden(); }
void TypeErasedMivellAppDelegate::didRegisterForRemoteNotifications(UIKit::UIApplication&, const Foundation::Data&) {
    mustBeOverridden();
}
void TypeErasedMivellAppDelegate::didFailToRegisterForRemoteNotifications(UIKit::UIApplication&, const Foundation::Error&) {
    mustBeOverridden();
}

namespace detail {

std::shared_ptr<UIKit::UIWindow> managerWindow(const MivellManagerProvider& provider) {
    auto manager = std::dynamic_pointer_cast<InternalMivellManager>(provider.mivellManager());
    if (!manager) Logger::fatal("The MivellManager does not conform to InternalMivellManager", Logger::MivellCategory::generic);
    return manager->dependencies().window();
}

// A frame that already has a size is left as it is.
void showWindow(UIKit::UIWindow& window) {
    // The application window is made without a size: it covers the screen.
    if (window.frame().isEmpty()) window.setFrame(UIKit::UIScreen::main().bounds());
    window.makeKeyAndVisible();
}

std::shared_ptr<Sardel::Navigator> navigatorOf(const Sardel::NavigationProvider& provider) { return provider.navigator(); }

} // namespace detail
} // namespace Mivell
