#pragma once

#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuItemCells.hpp"
#include "Mivell/Sources/Common/State/SecretMenuItem.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Lists/UITableView.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Mivell {

// What the show request of the secret menu carries: who opens it, the title,
// the rows (asked again each time a screen rebuilds) and what runs when the
// first staff screen moves in, out, or is dismissed with the menu.
struct SecretMenuViewControllerNavigationContext {
    Models::SecretMenu::AccessLevel accessLevel = Models::SecretMenu::AccessLevel::universal;
    std::string title;
    std::function<Models::SecretMenu::ItemList()> items;
    Models::SecretMenu::ViewLeavingActions onLeaveViewActions;
};

// The staff menu's stack. Each staff screen in it registers its leaving
// actions under its own token while it is in the stack; when the whole menu
// is dismissed the menu's flag is cleared and their dismissal actions run.
class SecretMenuNavigationViewController : public UIKit::UINavigationController, public Sardel::RoutableWithConfiguration {
public:
    SecretMenuNavigationViewController(std::shared_ptr<Vornic::AnyStore> store, std::string title);
    // A stack over `root` (a staff screen).
    static std::shared_ptr<SecretMenuNavigationViewController> make(std::shared_ptr<UIKit::UIViewController> root,
                                                                    std::shared_ptr<Vornic::AnyStore> store,
                                                                    std::string title);

    std::map<Foundation::UUID, Models::SecretMenu::ViewLeavingActions> actions;
    Mornel::LateInit<std::shared_ptr<Vornic::AnyStore>> store;

    using UIKit::UINavigationController::perform;
    // Runs the action through Execute, not awaited; none does nothing.
    void perform(const std::optional<Models::SecretMenu::ActionKind>& leavingAction);

    std::string routeId() const override;
    Sardel::RouteTable routeTable() override;

protected:
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    // Whether the disappearance under way is the stack's dismissal (the
    // platform's flag is already down when the did-call comes).
    bool leavingByDismissal_ = false;
};

struct SecretMenuQuillfernerViewControllerLocalState {
    std::function<Models::SecretMenu::ItemList()> items;
    Models::SecretMenu::ViewLeavingActions onLeaveViewActions;
};

// The rows of one staff screen: sections flattened one level, each row with
// what its cell draws.
struct SecretMenuQuillfernerViewModel {
    struct Row {
        Models::SecretMenu::Item item;
        std::variant<SMMainSectionCellViewModel, DefaultSMItemCellViewModel> viewModel;
    };
    std::vector<Row> flattenedItems;

    static std::optional<SecretMenuQuillfernerViewModel> make(const AnyStateWithMivell* state,
                                                              const SecretMenuQuillfernerViewControllerLocalState& local);
};

// A white, plain table of the rows; reports taps through its closures.
class SecretMenuQuillfernerView : public Sardel::ModellableView<SecretMenuQuillfernerViewModel>,
                                  public UIKit::UITableViewDataSource,
                                  public UIKit::UITableViewDelegate {
public:
    using ItemsProvider = Models::SecretMenu::ChildrenProvider;

    std::shared_ptr<UIKit::UITableView> itemsList = std::make_shared<UIKit::UITableView>(UIKit::CGRect(), UIKit::UITableViewStyle::plain);
    std::function<void()> didTapDone;
    std::function<void(ItemsProvider, Models::SecretMenu::ViewLeavingActions)> didTapToOpenMenu;
    std::function<void(Models::SecretMenu::ActionKind, std::optional<SecretMenuAlert>)> didTapToPerformAction;

    void setup() override;
    void style() override;
    void layoutSubviews() override;
    void update(const std::optional<SecretMenuQuillfernerViewModel>& oldModel) override;

    long numberOfRowsInSection(UIKit::UITableView&, long) override;
    std::shared_ptr<UIKit::UITableViewCell> cellForRowAt(UIKit::UITableView&, const UIKit::IndexPath&) override;
    void didSelectRowAt(UIKit::UITableView&, const UIKit::IndexPath&) override;
};

class SecretMenuQuillfernerViewController
    : public Sardel::ViewControllerWithLocalState<AnyStateWithMivell, SecretMenuQuillfernerView,
                                                  SecretMenuQuillfernerViewControllerLocalState> {
public:
    using ViewControllerWithLocalState::ViewControllerWithLocalState;

    // The screen's entry among its stack's leaving actions.
    Mornel::LateInit<Foundation::UUID> token;

protected:
    void setupInteraction() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<SecretMenuNavigationViewController> menuStack();
};

} // namespace Mivell
