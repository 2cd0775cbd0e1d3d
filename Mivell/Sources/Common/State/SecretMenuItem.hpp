#pragma once

#include "Mivell/Sources/Common/Models/SecretMenu/SecretMenuAlert.hpp"
#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Mivell::Models::SecretMenu {

// Who opened the menu: anyone (the public list) or a member of staff (the
// whole staff menu).
enum class AccessLevel { universal, quillferner };

// A row's leading symbol: one of the named symbols or any text of its own.
struct Emoji {
    enum class Named {
        id, notification, customerSupport, exploreState, clean, experiment, review, legal, privacySettings, analytics,
        userNotification, thirdPartyService, crash, augurel, mercanta, varnet, forceUpdater
    };
    std::variant<Named, std::string> value;

    static Emoji named(Named symbol) { return {symbol}; }
    static Emoji custom(std::string emoji) { return {std::move(emoji)}; }
    std::string text() const;
};

// How an entry looks; every part is read when a row is drawn.
struct ItemAppearance {
    std::function<std::optional<Emoji>()> emojiProvider;
    std::function<std::string()> titleProvider;
    std::function<std::optional<std::string>()> subtitleProvider;

    // No symbol, a fixed title, an optional fixed subtitle.
    static ItemAppearance titled(std::string title, std::optional<std::string> subtitle = std::nullopt);
    static ItemAppearance titled(std::optional<Emoji> emoji, std::string title,
                                 std::optional<std::string> subtitle = std::nullopt);
};

// Dispatches an action and waits for it; fails with its error.
using DispatchAndWait = std::function<tl::expected<void, Foundation::Error>(Vornic::DispatchablePtr)>;

// What a row runs: a closure, one action (dispatched and awaited), or a
// closure handed a function that dispatches and awaits.
struct ActionKind {
    struct Perform {
        std::function<void()> body;
    };
    struct Dispatch {
        Vornic::DispatchablePtr action;
    };
    struct DispatchClosure {
        std::function<void(const DispatchAndWait&)> body;
    };
    std::variant<Perform, Dispatch, DispatchClosure> kind;

    static ActionKind perform(std::function<void()> body) { return {Perform{std::move(body)}}; }
    template <class A>
    static ActionKind dispatch(A action) {
        return {Dispatch{std::make_shared<const A>(std::move(action))}};
    }
    static ActionKind dispatchPtr(Vornic::DispatchablePtr action) { return {Dispatch{std::move(action)}}; }
    static ActionKind dispatchClosure(std::function<void(const DispatchAndWait&)> body) {
        return {DispatchClosure{std::move(body)}};
    }
    // The action of a `dispatch`, none for the other kinds.
    const Vornic::Dispatchable* dispatched() const;
};

// What runs when a staff screen of an entry is pushed, popped, or dismissed
// with the menu.
struct ViewLeavingActions {
    std::optional<ActionKind> onMovingIn;
    std::optional<ActionKind> onMovingOut;
    std::optional<ActionKind> onDismiss;
};

enum class AppearanceLabelType { normal, highlighted, dimmed };

struct Item;
using ItemList = std::vector<Item>;
// The children of a section or menu: asking gives the closure that the screen
// keeps and calls at each rebuild.
using ChildrenProvider = std::function<std::function<ItemList()>()>;

struct Item {
    struct Section {
        ItemAppearance ui;
        ChildrenProvider items;
    };
    struct Menu {
        ItemAppearance ui;
        ChildrenProvider items;
        ViewLeavingActions onLeaveView;
    };
    struct RadioGroup {
        ItemAppearance ui;
        std::vector<ItemAppearance> itemsUI;
        std::function<std::optional<int>()> selectedIndex;
        std::function<ActionKind(int)> select;
        ViewLeavingActions onLeaveView;
    };
    struct Action {
        ItemAppearance ui;
        bool isEnabled = true;
        ActionKind action;
        std::optional<SecretMenuAlert> alertToPresent;
    };
    struct Toggle {
        ItemAppearance ui;
        bool isEnabled = true;
        std::function<bool(const AnyStateWithMivell&)> currentValue;
        ActionKind action;
        std::optional<SecretMenuAlert> alertToPresent;
    };
    struct RadioItem {
        ItemAppearance ui;
        bool isEnabled = true;
        int index = 0;
        std::function<bool()> isSelected;
        std::function<ActionKind(int)> action;
    };
    struct Text {
        ItemAppearance ui;
    };
    std::variant<Section, Menu, RadioGroup, Action, Toggle, RadioItem, Text> value;

    // A section with a fixed title, no symbol, no subtitle.
    static Item section(std::string title, std::function<ItemList()> children);
    // A menu whose children are built at each rebuild.
    static Item menu(ItemAppearance ui, std::function<ItemList()> children, ViewLeavingActions onLeaveView = {});
    static Item action(ItemAppearance ui, ActionKind action, bool isEnabled = true,
                       std::optional<SecretMenuAlert> alert = std::nullopt);
    static Item text(ItemAppearance ui) { return {Text{std::move(ui)}}; }

    // A switch over a Bool of the app state of type S: shows the value at
    // `member`, and each tap flips it through UpdateAppStateAtPathWithValue.
    template <class S>
    static Item stateToggle(ItemAppearance ui, bool isEnabled, bool S::*member,
                            std::optional<SecretMenuAlert> alert = std::nullopt);

    // The entry's appearance, whatever its kind.
    const ItemAppearance& ui() const;
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
};

} // namespace Mivell::Models::SecretMenu

namespace Mivell {

// A value that shows itself in the staff menu's state browser with a row of
// its own making instead of the row its kind would give.
class SecretMenuItemAware {
public:
    virtual ~SecretMenuItemAware() = default;
    // The row that shows this value under the label.
    virtual Models::SecretMenu::Item secretMenuItem(const std::string& label) const = 0;
};

} // namespace Mivell
