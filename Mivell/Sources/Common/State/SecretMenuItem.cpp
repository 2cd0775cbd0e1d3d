/*
 * Builds the entries and alerts of the staff menu from plain values and reads back what callers
 * need from them. Fixed titles, subtitles and symbols are wrapped in closures, so a constant row
 * is read the same way as one that computes its look. Child lists stay closures and are not run
 * here.
 */
#include "Mivell/Sources/Common/State/SecretMenuItem.hpp"

namespace Mivell {

SecretMenuAlert SecretMenuAlert::info(std::string title, std::string message, std::string closeTitle) {
    SecretMenuAlert alert;
    alert.title = std::move(title);
    alert.message = std::move(message);
    alert.dismissAction = Action{std::move(closeTitle), Style::cancel, true, nullptr};
    return alert;
}

} // namespace Mivell

namespace Mivell::Models::SecretMenu {

std::string Emoji::text() const {
    // Custom text is returned as it is, even when empty; past this line the variant is known to
    // hold a Named value, so std::get cannot throw.
    if (const auto* custom = std::get_if<std::string>(&value)) return *custom;
    switch (std::get<Named>(value)) {
    case Named::id: return "\U0001F194";
    case Named::notification: return "\U0001F4E3";
    case Named::customerSupport: return "\U0001F48C";
    case Named::exploreState: return "\U0001F50E";
    case Named::clean: return "\U0001F9FC";
    case Named::experiment: return "\U0001F9EA";
    case Named::review: return "\U0001F4DD";
    // Three code points, joined by U+200D, that draw as one symbol.
    case Named::legal: return "\U0001F469\u200D\u2696";
    case Named::privacySettings: return "\U0001F4CA";
    case Named::analytics: return "\U0001F6CE";
    case Named::userNotification: return "\U0001F4E3";
    case Named::thirdPartyService: return "\U0001F4E1";
    case Named::crash: return "\U0001F4A5";
    case Named::augurel: return "\U0001F30E";
    case Named::mercanta: return "\U0001F69B";
    case Named::varnet: return "\U0001F4E6";
    case Named::forceUpdater: return "\U0001F6A7";
    }
    // Reached only by a value outside the enumerators, which gives an empty string.
    return {};
}

ItemAppearance ItemAppearance::titled(std::string title, std::optional<std::string> subtitle) {
    return titled(std::nullopt, std::move(title), std::move(subtitle));
}

ItemAppearance ItemAppearance::titled(std::optional<Emoji> emoji, std::string title, std::optional<std::string> subtitle) {
    // Each closure owns its captured value and returns a copy per call, so the appearance does not
    // depend on the arguments' lifetime.
    return {[emoji = std::move(emoji)] { return emoji; }, [title = std::move(title)] { return title; },
            [subtitle = std::move(subtitle)] { return subtitle; }};
}

const Vornic::Dispatchable* ActionKind::dispatched() const {
    const auto* dispatch = std::get_if<Dispatch>(&kind);
    // The pointer is borrowed: the Dispatch alternative keeps ownership, so it must not outlive
    // this ActionKind or a change of its kind.
    return dispatch ? dispatch->action.get() : nullptr;
}

Item Item::section(std::string title, std::function<ItemList()> children) {
    // Two steps: calling the provider only hands back a copy of `children`; the list is built when
    // that copy is called.
    return {Section{ItemAppearance::titled(std::move(title)), [children = std::move(children)] { return children; }}};
}

Item Item::menu(ItemAppearance ui, std::function<ItemList()> children, ViewLeavingActions onLeaveView) {
    return {Menu{std::move(ui), [children = std::move(children)] { return children; }, std::move(onLeaveView)}};
}

Item Item::action(ItemAppearance ui, ActionKind action, bool isEnabled, std::optional<SecretMenuAlert> alert) {
    return {Action{std::move(ui), isEnabled, std::move(action), std::move(alert)}};
}

const ItemAppearance& Item::ui() const {
    // The explicit return type matters: without it the lambda would return a copy and the caller a
    // dangling reference. Every alternative of the variant must therefore have a `ui` member.
    return std::visit([](const auto& item) -> const ItemAppearance& { return item.ui; }, value);
}

} // namespace Mivell::Models::SecretMenu
