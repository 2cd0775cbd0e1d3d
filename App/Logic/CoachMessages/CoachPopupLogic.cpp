/*
 * Both side effects dispatch a navigation action for the same route and block on its result, so a
 * failed navigation comes back as their own error.
 */
#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"

#include "Platform/Sardel/Navigation.hpp"

namespace CoachPopupLogic {

tl::expected<void, Foundation::Error> GoToPopup::sideEffect(const Vornic::AnySideEffectContext& store) const {
    return (store.dispatch(Sardel::Show(std::string(routeID), false, context)).wait());
}

tl::expected<void, Foundation::Error> HidePopup::sideEffect(const Vornic::AnySideEffectContext& store) const {
    return (store.dispatch(Sardel::Hide(std::string(routeID), false, {}, false)).wait());
}

} // namespace CoachPopupLogic
