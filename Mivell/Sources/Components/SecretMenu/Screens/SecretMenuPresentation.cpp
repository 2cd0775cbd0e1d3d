/*
 * Turns requests to show or hide the menu into UIKit presentations. Installation stores two
 * closures in the services; a show hops to the main queue, asks for the current store, and then
 * picks by access level between a flat action sheet and a stack of staff screens. The sheet
 * reports back through the store: a tapped button dispatches Execute, and its disappearance clears
 * the visibility flag. The same flag is cleared when no presenter is found, because the menu opens
 * on a change of it.
 */
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuPresentation.hpp"

#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Mornel/Sources/UIKit/UIWindowExtensions.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Sardel/Navigation.hpp"

namespace Mivell {

using Models::SecretMenu::AccessLevel;
using Models::SecretMenu::Item;
using Models::SecretMenu::ItemList;

namespace {

// Appends in pre-order: an item goes in before its children, and sections and menus stay in the
// list beside them. Their `items` is a provider that returns a provider, hence the double call; an
// unset one counts as having no children.
void flatten(const ItemList& items, ItemList& out) {
    for (const auto& item : items) {
        out.push_back(item);
        if (const auto* section = item.as<Item::Section>()) {
            if (section->items) flatten(section->items()(), out);
        } else if (const auto* menu = item.as<Item::Menu>()) {
            if (menu->items) flatten(menu->items()(), out);
        }
    }
}

} // namespace

ItemList collectPublicActions(const ItemList& items) {
    ItemList all;
    flatten(items, all);
    ItemList actions;
    // Items can be moved out of `all`, a local copy that is not read again. For a section holding
    // actions A and B, followed by a toggle, `all` has four entries and the result is A, B.
    for (auto& item : all)
        if (item.as<Item::Action>()) actions.push_back(std::move(item));
    return actions;
}

std::string publicActionTitle(const Item& item) {
    const auto& ui = item.ui();
    const std::string title = ui.titleProvider ? ui.titleProvider() : std::string();
    const auto emoji = ui.emojiProvider ? ui.emojiProvider() : std::nullopt;
    return emoji ? emoji->text() + " " + title : title;
}

SecretMenuPublicViewController::SecretMenuPublicViewController(std::shared_ptr<Vornic::AnyStore> store, std::string title,
                                                               ItemList publicActions)
    : UIKit::UIAlertController(title, std::nullopt, Style::actionSheet) {
    this->store = store;
    localState = SecretMenuPublicViewControllerLocalState{std::move(title), std::move(publicActions)};
    for (const auto& item : localState->publicActions) {
        const auto* action = item.as<Item::Action>();
        // The handler holds its own copy of the action kind and a strong reference to the store,
        // so it needs neither the sheet nor `localState` when it runs.
        addAction(std::make_shared<UIKit::UIAlertAction>(
            publicActionTitle(item), UIKit::UIAlertAction::Style::defaultStyle,
            [store, kind = action->action](UIKit::UIAlertAction&) {
                store->dispatch(std::make_shared<const SecretMenu::Execute>(kind));
            }));
    }
    // No handler is needed here: closing the sheet goes through viewWillDisappear, which clears
    // the flag.
    addAction(std::make_shared<UIKit::UIAlertAction>("Cancel", UIKit::UIAlertAction::Style::cancel, nullptr));
}

void SecretMenuPublicViewController::viewWillDisappear(bool animated) {
    UIKit::UIAlertController::viewWillDisappear(animated);
    (*store)->dispatch(std::make_shared<const SecretMenu::SetSecretMenuVisibility>(false));
}

void presentSecretMenu(const SecretMenuViewControllerNavigationContext& context, const std::shared_ptr<Vornic::AnyStore>& store,
                       const std::shared_ptr<UIKit::UIWindow>& window, const UIApplicationWitness& uiApplication) {
    auto presenter = uiApplication._topMostViewController ? uiApplication._topMostViewController() : nullptr;
    // Nothing to show the menu on: clear the flag, else the next activation
    // would set it again without a change and the menu would never open.
    auto giveUp = [&] { store->dispatch(std::make_shared<const SecretMenu::SetSecretMenuVisibility>(false)); };

    if (context.accessLevel == AccessLevel::universal) {
        auto sheet = std::make_shared<SecretMenuPublicViewController>(
            store, context.title, collectPublicActions(context.items ? context.items() : ItemList()));
        auto anchor = window ? Mornel::topViewController(*window) : nullptr;
        auto& popover = sheet->popoverPresentationController();
        if (anchor) {
            auto view = anchor->view();
            popover.sourceView = view;
            // An action sheet shown as a popover needs an anchor. This one is an empty rectangle
            // at the lower left corner of the top view: a frame of (0, 0, 390, 844) gives the
            // point (0, 844).
            popover.sourceRect = UIKit::CGRect(view->frame().minX(), view->frame().maxY(), 0, 0);
        } else {
            popover.sourceRect = UIKit::CGRect(0, 0, 0, 0);
        }
        if (!presenter) return giveUp();
        presenter->present(sheet, true);
        return;
    }

    auto screen = std::make_shared<SecretMenuQuillfernerViewController>(
        store, SecretMenuQuillfernerViewControllerLocalState{context.items, context.onLeaveViewActions}, false);
    if (!presenter) return giveUp();
    // Pushing requires both that the presenter is the staff stack and that a staff screen is what
    // it currently shows. If something else is visible there, a new stack is presented instead.
    if (auto stack = std::dynamic_pointer_cast<SecretMenuNavigationViewController>(presenter)) {
        if (std::dynamic_pointer_cast<SecretMenuQuillfernerViewController>(stack->visibleViewController())) {
            stack->pushViewController(screen, true);
            return;
        }
    }
    presenter->present(SecretMenuNavigationViewController::make(screen, store, context.title), true);
}

void installSecretMenuPresentation(SecretMenuServices& services, std::function<std::shared_ptr<Vornic::AnyStore>()> store,
                                   std::shared_ptr<UIKit::UIWindow> window, UIApplicationWitness uiApplication) {
    // The closures live as long as the services keep them, so they hold the window weakly and do
    // not extend its life.
    std::weak_ptr<UIKit::UIWindow> weakWindow = window;
    services.showMenu = [store, weakWindow, uiApplication](AccessLevel level, const std::string& title,
                                                           std::function<ItemList()> items) {
        SecretMenuViewControllerNavigationContext context{level, title, std::move(items), {}};
        // UIKit work belongs on the main queue. The store and the window are looked up when the
        // block runs, not when the show was requested; a window that is gone by then only costs
        // the sheet its anchor.
        Dispatch::DispatchQueue::main().async([store, weakWindow, uiApplication, context] {
            if (auto current = store ? store() : nullptr) presentSecretMenu(context, current, weakWindow.lock(), uiApplication);
        });
    };
    services.hideMenu = [weakWindow] {
        Dispatch::DispatchQueue::main().async([weakWindow] {
            auto liveWindow = weakWindow.lock();
            if (!liveWindow || !liveWindow->rootViewController()) return;
            for (const auto& controller : Sardel::controllersOnScreen(liveWindow->rootViewController()))
                if (auto stack = std::dynamic_pointer_cast<SecretMenuNavigationViewController>(controller)) {
                    // The search ends at the first staff stack either way; one that is already on
                    // its way out gets no second dismiss.
                    if (!stack->isBeingDismissed()) stack->dismiss(true);
                    return;
                }
        });
    };
}

} // namespace Mivell
