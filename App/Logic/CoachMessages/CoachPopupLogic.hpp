#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <functional>
#include <string>
#include <string_view>

// Shows and hides the coach's question popup.
namespace CoachPopupLogic {

// The route of the popup.
inline constexpr std::string_view routeID = toString(Screen::coachPopup);

// One question of the coach. Copies share the closures.
struct Context {
    std::string message;
    std::string confirmText;
    std::string cancelText;
    bool isDismissibleOnOutsideTap = false;
    std::function<void()> didConfirmClosure;
    std::function<void()> didCancelClosure;
};

// Shows the popup with `context`, without animation, and waits for the navigation.
struct GoToPopup final : Vornic::ReturningSideEffect<void> {
    explicit GoToPopup(Context context) : context(std::move(context)) {}
    Context context;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Hides the popup, without animation, and waits for the navigation.
struct HidePopup final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace CoachPopupLogic
