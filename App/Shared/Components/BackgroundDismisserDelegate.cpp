/*
 * Routes the tap action's selector to the stored closure and leaves other selectors to the base
 * class. The tap's argument is dropped, since the closure takes none.
 */
#include "App/Shared/Components/BackgroundDismisserDelegate.hpp"

namespace Components {

bool BackgroundDismisserDelegate::respondsTo(std::string_view selector) const {
    return selector == tapAction || Foundation::NSObject::respondsTo(selector);
}

bool BackgroundDismisserDelegate::perform(std::string_view selector,
                                          const std::shared_ptr<Foundation::NSObject>& argument) {
    if (selector != tapAction) return Foundation::NSObject::perform(selector, argument);
    didTapBackground();
    return true;
}

} // namespace Components
