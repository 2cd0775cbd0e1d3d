#pragma once

#include "Mivell/Sources/Common/Witnesses/UIApplicationWitness.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuQuillfernerViewController.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuServices.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Mivell {

struct SecretMenuPublicViewControllerLocalState {
    std::string title;
    Models::SecretMenu::ItemList publicActions;
};

// The public list: one button per action, then "Cancel". Leaving the screen
// clears the menu's flag.
class SecretMenuPublicViewController : public UIKit::UIAlertController {
public:
    SecretMenuPublicViewController(std::shared_ptr<Vornic::AnyStore> store, std::string title,
                                   Models::SecretMenu::ItemList publicActions);

    Mornel::LateInit<std::shared_ptr<Vornic::AnyStore>> store;
    Mornel::LateInit<SecretMenuPublicViewControllerLocalState> localState;

protected:
    void viewWillDisappear(bool animated) override;
};

// The actions of a tree, depth first: sections and menus are opened, radio
// groups are not; disabled actions are kept.
Models::SecretMenu::ItemList collectPublicActions(const Models::SecretMenu::ItemList& items);

// A button's title: the emoji, one space and the title, or the title alone.
std::string publicActionTitle(const Models::SecretMenu::Item& item);

// Shows the menu of the context: the public sheet, or a staff stack (pushed
// onto the staff stack on screen when there is one). When there is nothing
// to show it on, the menu's flag is cleared, so that the next activation
// opens it.
void presentSecretMenu(const SecretMenuViewControllerNavigationContext& context, const std::shared_ptr<Vornic::AnyStore>& store,
                       const std::shared_ptr<UIKit::UIWindow>& window, const UIApplicationWitness& uiApplication);

// Fills the services' showMenu and hideMenu: both go to the main queue; a
// show presents the menu over the window's top screen with the store that
// `store` gives (nothing without one), a hide dismisses the staff stack on
// screen.
void installSecretMenuPresentation(SecretMenuServices& services, std::function<std::shared_ptr<Vornic::AnyStore>()> store,
                                   std::shared_ptr<UIKit::UIWindow> window, UIApplicationWitness uiApplication);

} // namespace Mivell
