#pragma once

#include "App/Shared/Components/BackgroundDismisserDelegate.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The keyboard's place in the environment state, made from the platform's
// keyboard notifications.
namespace KeyboardLogic {

// From a will-show notification whose user information holds the end frame
// (a rectangle) under "UIKeyboardFrameEndUserInfoKey". Made from any other
// notification it holds no frame and changes nothing.
struct KeyboardWillShow final : Vornic::StateUpdater<AppState>, Vornic::NotificationObserverDispatchable {
    explicit KeyboardWillShow(const Foundation::Notification& notification);
    explicit KeyboardWillShow(AppState::KeyboardState::Rect frame) : frame(frame) {}
    std::optional<AppState::KeyboardState::Rect> frame;
    void updateState(AppState& state) const override;
};

// From a will-hide notification; made from another it changes nothing.
struct KeyboardWillHide final : Vornic::StateUpdater<AppState>, Vornic::NotificationObserverDispatchable {
    explicit KeyboardWillHide(const Foundation::Notification& notification);
    KeyboardWillHide() = default;
    bool applies = true;
    void updateState(AppState& state) const override;
};

} // namespace KeyboardLogic

namespace LifecycleLogic {

// Back in the foreground: refreshes the local files, the daily class, the
// coach message, the player's controls and the notification permission,
// each dispatched without waiting. Made from another notification it does nothing.
struct WillEnterForeground final : Vornic::ReturningSideEffect<void>, Vornic::NotificationObserverDispatchable {
    explicit WillEnterForeground(const Foundation::Notification& notification);
    WillEnterForeground() = default;
    bool applies = true;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The locale changed: records whether the framework's current locale writes
// a 24-hour clock.
struct UpdateIs24HourFormat final : Vornic::ReturningSideEffect<void>, Vornic::NotificationObserverDispatchable {
    explicit UpdateIs24HourFormat(const Foundation::Notification& notification);
    UpdateIs24HourFormat() = default;
    bool applies = true;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct SetIs24HourFormat final : Vornic::StateUpdater<AppState> {
    explicit SetIs24HourFormat(bool is24HourFormat) : is24HourFormat(is24HourFormat) {}
    bool is24HourFormat;
    void updateState(AppState& state) const override { state.environment.is24HourFormat = is24HourFormat; }
};

// What gives the framework's current locale: the store's dependencies.
struct LocaleSource {
    virtual ~LocaleSource() = default;
    virtual Foundation::Locale currentLocale() const = 0;
};

// The framework's current locale (the platform's when the store's
// dependencies give none).
Foundation::Locale currentLocale(const Vornic::AnySideEffectContext& context);

} // namespace LifecycleLogic

// The route ids on screen, root first: the logic's own reader when set, else
// the navigator of the store's dependencies, else none.
std::vector<std::string> currentRoutableIdentifiers(const Vornic::AnySideEffectContext& context);

// Shows the routes unless every one of them is on screen already; when one is
// missing, the whole list goes to the show action.
struct SafeShow final : Vornic::ReturningSideEffect<void> {
    SafeShow(std::vector<std::string> identifiersToShow, bool animated, std::any context = {})
        : identifiersToShow(std::move(identifiersToShow)), animated(animated), context(std::move(context)) {}
    std::vector<std::string> identifiersToShow;
    bool animated;
    std::any context;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The tap target that dismisses a sheet when its background is tapped.
using BackgroundDismisserDelegate = Components::BackgroundDismisserDelegate;
