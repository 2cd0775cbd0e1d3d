/*
 * Turns platform notifications and screen requests into store actions. The notification types
 * check the name once, in their constructor, and keep the outcome in a field; their later state
 * update or side effect reads only that field, so an instance made from an unrelated notification
 * can still be dispatched and does nothing. State is changed only by the updaters, while the side
 * effects dispatch further actions. The locale and the routes on screen are read through the
 * store's dependencies, with a fallback when these don't offer them.
 */
#include "App/Logic/Shell/LifecycleLogic.hpp"

#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/Downloads/DownloadLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <algorithm>
#include <set>

namespace KeyboardLogic {

KeyboardWillShow::KeyboardWillShow(const Foundation::Notification& notification) {
    if (notification.name != UIKit::UIApplication::keyboardWillShowNotification) return;
    auto found = notification.userInfo.find(UIKit::UIApplication::keyboardFrameEndUserInfoKey);
    if (found == notification.userInfo.end()) return;
    // The pointer form of any_cast gives null instead of throwing when the value has another type,
    // so the frame then stays empty.
    if (const auto* rect = std::any_cast<UIKit::CGRect>(&found->second))
        frame = AppState::KeyboardState::Rect{rect->origin.x, rect->origin.y, rect->size.width, rect->size.height};
}

void KeyboardWillShow::updateState(AppState& state) const {
    if (frame) state.environment.keyboardState = AppState::KeyboardState::visible(*frame);
}

KeyboardWillHide::KeyboardWillHide(const Foundation::Notification& notification)
    : applies(notification.name == UIKit::UIApplication::keyboardWillHideNotification) {}

void KeyboardWillHide::updateState(AppState& state) const {
    if (applies) state.environment.keyboardState = AppState::KeyboardState::hidden();
}

} // namespace KeyboardLogic

namespace LifecycleLogic {

WillEnterForeground::WillEnterForeground(const Foundation::Notification& notification)
    : applies(notification.name == UIKit::UIApplication::willEnterForegroundNotification) {}

tl::expected<void, Foundation::Error> WillEnterForeground::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (!applies) return {};
    // The results of these dispatches are dropped, so a failure in one neither stops the next nor
    // reaches the caller.
    context.dispatch(DownloadLogic::RefreshLocalFilesState());
    context.dispatch(ClassLogic::GenerateDailyClassIfNeeded());
    context.dispatch(CoachMessageLogic::DismissMessageEventIfNeeded());
    context.dispatch(LiveLogic::SetControlsStatus(true));
    context.dispatch(PushNotificationLogic::CheckPushNotificationPermissionStatus());
    return {};
}

UpdateIs24HourFormat::UpdateIs24HourFormat(const Foundation::Notification& notification)
    : applies(notification.name == UIKit::UIApplication::currentLocaleDidChangeNotification) {}

tl::expected<void, Foundation::Error> UpdateIs24HourFormat::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (!applies) return {};
    // Waiting hands a failed state write back to the caller as this effect's own error.
    return LogicSupport::waitFor(context.dispatch(SetIs24HourFormat(Components::is24HourFormat(currentLocale(context)))));
}

Foundation::Locale currentLocale(const Vornic::AnySideEffectContext& context) {
    if (auto source = std::dynamic_pointer_cast<LocaleSource>(context.anyDependencies())) return source->currentLocale();
    return Foundation::Locale::current();
}

} // namespace LifecycleLogic

std::vector<std::string> currentRoutableIdentifiers(const Vornic::AnySideEffectContext& context) {
    // A reader that is set decides alone: even when it returns an empty list, the navigator is not
    // asked.
    if (const auto& read = logicDependencies(context).currentRoutableIdentifiers) return read();
    if (auto provider = std::dynamic_pointer_cast<Sardel::NavigationProvider>(context.anyDependencies()))
        if (auto navigator = provider->navigator()) return navigator->currentRoutableIdentifiers();
    return {};
}

// The parameter is called store because context here is the member, the value handed on to the
// shown routes.
tl::expected<void, Foundation::Error> SafeShow::sideEffect(const Vornic::AnySideEffectContext& store) const {
    const auto current = currentRoutableIdentifiers(store);
    std::set<std::string> missing;
    for (const auto& id : identifiersToShow)
        if (std::find(current.begin(), current.end(), id) == current.end()) missing.insert(id);
    // An empty request also ends here, with success and no dispatch.
    if (missing.empty()) return {};
    // With a and b on screen and b and c requested, c is missing, so Show is dispatched for b and
    // then for c. Each one is awaited before the next, and the first failure ends the loop with
    // the earlier routes already shown.
    for (const auto& id : identifiersToShow)
        if (auto r = LogicSupport::waitFor(store.dispatch(Sardel::Show(id, animated, context))); !r) return r;
    return {};
}
