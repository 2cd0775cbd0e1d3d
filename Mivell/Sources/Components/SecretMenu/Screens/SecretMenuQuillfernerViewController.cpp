/*
 * Runs the staff side of the menu: a navigation stack whose screens each list one level of items.
 * A screen's view model flattens the item tree into rows, the table view draws them, and a tap
 * goes through the view's callbacks to the controller, which dispatches to the store. Opening a
 * sub-menu also travels through the store, as a Show request for the stack's own route, which the
 * stack answers by pushing another screen. Each screen registers its leaving actions with the
 * stack when it is pushed and removes them when popped, so a dismissal finds those of the levels
 * still open.
 */
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuQuillfernerViewController.hpp"

#include "Mivell/Sources/Common/Presentation/Alerts.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/UIKit/Views/UIBarButtonItem.hpp"

namespace Mivell {

using Models::SecretMenu::AccessLevel;
using Models::SecretMenu::ActionKind;
using Models::SecretMenu::Item;
using Models::SecretMenu::ItemList;
using Models::SecretMenu::ViewLeavingActions;

namespace {

// Callers go on to use the very thing whose absence they report, such as the model or the stack,
// so they count on Logger::fatal not returning.
void stop(std::string_view message) { Logger::fatal(message, Logger::MivellCategory::secretMenu); }

} // namespace

// MARK: - Navigation

SecretMenuNavigationViewController::SecretMenuNavigationViewController(std::shared_ptr<Vornic::AnyStore> store,
                                                                       std::string title) {
    this->store = std::move(store);
    // The title is set twice: on the navigation item, and on the controller itself, where the
    // sub-menu callback reads it back through `title()`.
    navigationItem().title = title;
    setTitle(std::move(title));
    // The list paints its background white in `style`, so the light style keeps system-coloured
    // text and controls matched to it.
    overrideUserInterfaceStyle = UIKit::UIUserInterfaceStyle::light;
}

std::shared_ptr<SecretMenuNavigationViewController> SecretMenuNavigationViewController::make(
    std::shared_ptr<UIKit::UIViewController> root, std::shared_ptr<Vornic::AnyStore> store, std::string title) {
    auto stack = std::make_shared<SecretMenuNavigationViewController>(std::move(store), title);
    // The bar shows the title of the top screen's navigation item, not the stack's, so the root
    // needs its own copy.
    root->navigationItem().title = std::move(title);
    stack->setViewControllers({std::move(root)}, false);
    return stack;
}

void SecretMenuNavigationViewController::perform(const std::optional<ActionKind>& leavingAction) {
    if (!leavingAction) return;
    (*store)->dispatch(std::make_shared<const SecretMenu::Execute>(*leavingAction));
}

// The sub-menu callback builds its Show request from the same screen value; the two strings must
// stay equal or the request will not reach this stack's table.
std::string SecretMenuNavigationViewController::routeId() const { return std::string(toString(MivellScreen::mivellSecretMenu)); }

Sardel::RouteTable SecretMenuNavigationViewController::routeTable() {
    const std::string id = routeId();
    Sardel::RouteTable table;
    table.add(Sardel::NavigationRequest::hide(id), Sardel::NavigationInstruction::dismiss(1));
    // A sub-menu: the staff screens ask for the menu's route again; the stack
    // on screen takes the new level.
    std::weak_ptr<SecretMenuNavigationViewController> weak =
        std::static_pointer_cast<SecretMenuNavigationViewController>(shared_from_this());
    table.add(Sardel::NavigationRequest::show(id),
              Sardel::NavigationInstruction::custom([weak](const std::string&, const std::string&, bool, const std::any& context,
                                                           Sardel::Completion completion) {
                  // The context must be of exactly this type; the sub-menu callback wraps one in
                  // the `std::any` it dispatches.
                  const auto& menu = Sardel::contextAs<SecretMenuViewControllerNavigationContext>(
                      context, "You should show the quillferner secret menu view using the dedicated "
                               "SecretMenuQuillfernerViewControllerContext");
                  if (auto self = weak.lock()) {
                      auto screen = std::make_shared<SecretMenuQuillfernerViewController>(
                          *self->store, SecretMenuQuillfernerViewControllerLocalState{menu.items, menu.onLeaveViewActions},
                          false);
                      self->pushViewController(screen, true);
                  }
                  // Called even when the stack is gone, so that whoever waits for the navigation
                  // is not left hanging. It runs once the push has started, without waiting for
                  // its animation.
                  if (completion) completion();
              }));
    return table;
}

void SecretMenuNavigationViewController::viewWillDisappear(bool animated) {
    UIKit::UINavigationController::viewWillDisappear(animated);
    // Remembered for viewDidDisappear, which accepts a dismissal seen at either moment. Being
    // merely covered by another screen sets neither, and then the menu's flag stays as it is.
    leavingByDismissal_ = isBeingDismissed();
}

void SecretMenuNavigationViewController::viewDidDisappear(bool animated) {
    UIKit::UINavigationController::viewDidDisappear(animated);
    const bool dismissed = isBeingDismissed() || leavingByDismissal_;
    leavingByDismissal_ = false;
    if (!dismissed) return;
    (*store)->dispatch(std::make_shared<const SecretMenu::SetSecretMenuVisibility>(false));
    // Holds one entry for each level not yet popped. With a root and one sub-menu open, a
    // dismissal runs the onDismiss of both; had the sub-menu been popped first, only the root's
    // would remain.
    for (const auto& [token, leaving] : actions)
        if (leaving.onDismiss) (*store)->dispatch(std::make_shared<const SecretMenu::Execute>(*leaving.onDismiss));
}

// MARK: - Rows

std::optional<SecretMenuQuillfernerViewModel> SecretMenuQuillfernerViewModel::make(
    const AnyStateWithMivell* state, const SecretMenuQuillfernerViewControllerLocalState& local) {
    // Without a state there is no model, and `update` then asks for no reload.
    if (!state) return std::nullopt;
    SecretMenuQuillfernerViewModel vm;
    const ItemList items = local.items ? local.items() : ItemList();
    // The section test comes first because the item cell's `make` has no row for a section, and
    // its result is dereferenced unchecked.
    auto add = [&](const Item& item) {
        if (item.as<Item::Section>()) {
            vm.flattenedItems.push_back({item, SMMainSectionCellViewModel{item.ui().titleProvider()}});
        } else {
            vm.flattenedItems.push_back({item, *DefaultSMItemCellViewModel::make(item, *state)});
        }
    };
    // Rows are in display order, and a row's number in the table is its index in `flattenedItems`.
    // A section with three children followed by one action gives five rows; a section without
    // children gives none, not even its header. Only one level is opened here: menus and radio
    // groups stay single rows until tapped.
    for (const auto& item : items) {
        if (const auto* section = item.as<Item::Section>()) {
            const ItemList children = section->items ? section->items()() : ItemList();
            if (children.empty()) continue;
            add(item);
            for (const auto& child : children) add(child);
        } else {
            add(item);
        }
    }
    return vm;
}

// MARK: - View

void SecretMenuQuillfernerView::setup() {
    addSubview(itemsList);
    // The table calls back into this view, so the view must already be shared when this runs.
    auto self = shared<SecretMenuQuillfernerView>();
    itemsList->setDelegate(std::static_pointer_cast<UIKit::UITableViewDelegate>(self));
    itemsList->dataSource = std::static_pointer_cast<UIKit::UITableViewDataSource>(self);
    itemsList->alwaysBounceVertical = true;
    itemsList->separatorStyle = UIKit::UITableViewCellSeparatorStyle::none;
    // Row heights come from the cells' own sizes, which vary with the texts.
    itemsList->rowHeight = UIKit::UITableView::automaticDimension;
    // Both identifiers must be registered before the first reload, since cellForRowAt dequeues by
    // them.
    itemsList->registerClass<SMMainSectionCell>(SMMainSectionCell::identifier);
    itemsList->registerClass<DefaultSMItemCell>(DefaultSMItemCell::identifier);
}

void SecretMenuQuillfernerView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    itemsList->setBackgroundColor(UIKit::UIColor::white());
}

void SecretMenuQuillfernerView::layoutSubviews() {
    ModellableView::layoutSubviews();
    itemsList->setFrame(bounds());
}

void SecretMenuQuillfernerView::update(const std::optional<SecretMenuQuillfernerViewModel>&) {
    // There is no comparison with the old model: every new one reloads the whole table, which also
    // refreshes switches and radio marks after an action.
    if (model()) itemsList->reloadData();
}

long SecretMenuQuillfernerView::numberOfRowsInSection(UIKit::UITableView&, long) {
    return model() ? static_cast<long>(model()->flattenedItems.size()) : 0;
}

std::shared_ptr<UIKit::UITableViewCell> SecretMenuQuillfernerView::cellForRowAt(UIKit::UITableView& table,
                                                                               const UIKit::IndexPath& path) {
    const auto& vm = model();
    // An index outside the model is fatal here because a cell has to be returned; didSelectRowAt
    // can simply ignore the same case.
    if (!vm || path.row() < 0 || path.row() >= static_cast<long>(vm->flattenedItems.size()))
        stop("Couldn't create the secret menu cell because the model is nil or the item cannot be found");
    const auto& row = vm->flattenedItems[static_cast<std::size_t>(path.row())];
    // The item's type picks the cell class, and the stored view model must be the matching
    // alternative. `setModel` is called in either case, because a dequeued cell may still carry
    // another row's model.
    if (row.item.as<Item::Section>()) {
        auto cell = std::dynamic_pointer_cast<SMMainSectionCell>(table.dequeueReusableCell(SMMainSectionCell::identifier, path));
        const auto* section = std::get_if<SMMainSectionCellViewModel>(&row.viewModel);
        cell->setModel(section ? std::optional(*section) : std::nullopt);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<DefaultSMItemCell>(table.dequeueReusableCell(DefaultSMItemCell::identifier, path));
    const auto* itemVM = std::get_if<DefaultSMItemCellViewModel>(&row.viewModel);
    cell->setModel(itemVM ? std::optional(*itemVM) : std::nullopt);
    return cell;
}

void SecretMenuQuillfernerView::didSelectRowAt(UIKit::UITableView& table, const UIKit::IndexPath& path) {
    table.deselectRow(path, false);
    const auto& vm = model();
    if (!vm || path.row() < 0 || path.row() >= static_cast<long>(vm->flattenedItems.size())) return;
    const Item& item = vm->flattenedItems[static_cast<std::size_t>(path.row())].item;
    if (const auto* menu = item.as<Item::Menu>()) {
        if (didTapToOpenMenu) didTapToOpenMenu(menu->items, menu->onLeaveView);
    } else if (const auto* group = item.as<Item::RadioGroup>()) {
        // Gives a radio group the same shape as a menu's `items`, a provider returning a provider,
        // so one callback opens both. The group is captured by value because the closures outlive
        // this model, which the next update replaces.
        auto options = [group = *group]() -> std::function<ItemList()> {
            return [group] {
                ItemList rows;
                for (std::size_t i = 0; i < group.itemsUI.size(); ++i) {
                    Item::RadioItem radio;
                    radio.ui = group.itemsUI[i];
                    radio.isEnabled = true;
                    radio.index = static_cast<int>(i);
                    // Asks for the selected index on each call instead of storing the answer, so
                    // the mark follows the current choice. If the index is 1, row 1 is selected
                    // and rows 0 and 2 are not; with no index, no row is.
                    radio.isSelected = [selected = group.selectedIndex, i] {
                        const auto index = selected ? selected() : std::nullopt;
                        return index && *index == static_cast<int>(i);
                    };
                    radio.action = group.select;
                    rows.push_back({std::move(radio)});
                }
                return rows;
            };
        };
        if (didTapToOpenMenu) didTapToOpenMenu(options, group->onLeaveView);
    } else if (const auto* action = item.as<Item::Action>()) {
        if (action->isEnabled && didTapToPerformAction) didTapToPerformAction(action->action, action->alertToPresent);
    } else if (const auto* toggle = item.as<Item::Toggle>()) {
        if (toggle->isEnabled && didTapToPerformAction) didTapToPerformAction(toggle->action, toggle->alertToPresent);
    } else if (const auto* radio = item.as<Item::RadioItem>()) {
        // The group's shared `select` turns the row's index into the action to run: tapping the
        // third option calls it with 2. Radio rows carry no alert.
        if (radio->isEnabled && radio->action && didTapToPerformAction) didTapToPerformAction(radio->action(radio->index), std::nullopt);
    }
}

// MARK: - Controller

std::shared_ptr<SecretMenuNavigationViewController> SecretMenuQuillfernerViewController::menuStack() {
    // Relies on the parent link, so it is for use while the screen is inside the stack, as it is
    // in the two appearance callbacks below.
    auto stack = std::dynamic_pointer_cast<SecretMenuNavigationViewController>(parent());
    if (!stack) stop("A staff secret-menu screen must be inside the secret-menu navigation controller");
    return stack;
}

void SecretMenuQuillfernerViewController::setupInteraction() {
    auto view = modellableView();
    // The view belongs to this controller and stores the closures below, so a strong capture would
    // form a cycle and keep both alive.
    std::weak_ptr<SecretMenuQuillfernerViewController> weak =
        std::static_pointer_cast<SecretMenuQuillfernerViewController>(shared_from_this());
    auto done = std::make_shared<UIKit::UIBarButtonItem>("Done", UIKit::UIBarButtonItem::Style::done);
    // The callback is looked up at the time of the tap, which is why the button can be wired
    // before `didTapDone` is assigned.
    Mornel::onTap<UIKit::UIBarButtonItem>(done, [weak](std::shared_ptr<UIKit::UIBarButtonItem>) {
        if (auto self = weak.lock(); self && self->modellableView()->didTapDone) self->modellableView()->didTapDone();
    });
    navigationItem().rightBarButtonItem = done;
    // Closes the whole stack, whichever level is on top.
    view->didTapDone = [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto stack = self->navigationController()) stack->dismiss(true);
        else self->dismiss(true);
    };
    view->didTapToOpenMenu = [weak](const SecretMenuQuillfernerView::ItemsProvider& provider, ViewLeavingActions onLeaveView) {
        auto self = weak.lock();
        if (!self || !provider) return;
        auto items = provider();
        // The list is built once just to see whether it has items, so an empty menu never opens.
        // The function itself, not this result, is passed on, and the new screen calls it again
        // for its rows.
        if (!items || items().empty()) return;
        SecretMenuViewControllerNavigationContext context;
        context.accessLevel = AccessLevel::quillferner;
        auto stack = self->navigationController();
        context.title = stack ? stack->title() : std::string();
        context.items = std::move(items);
        context.onLeaveViewActions = std::move(onLeaveView);
        // Goes through the store instead of pushing directly; the stack's route table receives the
        // context and makes the next screen.
        self->anyStore()->dispatch(std::make_shared<const Sardel::Show>(std::string(toString(MivellScreen::mivellSecretMenu)), false,
                                                                        std::any(std::move(context))));
    };
    view->didTapToPerformAction = [weak](ActionKind action, std::optional<SecretMenuAlert> alert) {
        if (auto self = weak.lock())
            self->anyStore()->dispatch(std::make_shared<const SecretMenu::Execute>(std::move(action), std::move(alert)));
    };
}

void SecretMenuQuillfernerViewController::viewWillAppear(bool animated) {
    ViewControllerWithLocalState::viewWillAppear(animated);
    // Made unconnected; the rows follow the state from the first appearance on.
    if (!connected()) setConnected(true);
    // True when the screen is being added to the stack, false when it reappears after a sub-menu
    // is popped. Without this test, going back would run onMovingIn again and register a second
    // entry.
    if (!isMovingToParent()) return;
    auto stack = menuStack();
    const auto& leaving = localState().onLeaveViewActions;
    stack->perform(leaving.onMovingIn);
    Foundation::UUID id;
    stack->actions[id] = leaving;
    // Kept so that viewWillDisappear can find this screen's entry among those of the other levels.
    token = id;
}

void SecretMenuQuillfernerViewController::viewWillDisappear(bool animated) {
    ViewControllerWithLocalState::viewWillDisappear(animated);
    // Only a pop passes. When a sub-menu covers the screen or the whole stack is dismissed, the
    // entry stays registered, which is what lets the stack run onDismiss.
    if (!isMovingFromParent()) return;
    auto stack = menuStack();
    auto entry = stack->actions.find(*token);
    if (entry == stack->actions.end()) return;
    // Copied first because erasing destroys the entry. Once it is erased, a later dismissal of the
    // stack no longer runs this level's onDismiss, so a popped level gets onMovingOut alone.
    const auto onMovingOut = entry->second.onMovingOut;
    stack->actions.erase(entry);
    stack->perform(onMovingOut);
}

} // namespace Mivell
