/*
 * Sets up a small app around one store whose state is a list of names. A navigation request is
 * answered by the route table of a screen on display: the list pushes a detail or presents a
 * sheet, and the detail and the sheet each answer for their own removal. New screens are handed
 * the same store, so a change reaches the connected, loaded ones through their rebuilds. The
 * installer replaces the window's root and disconnects the screens it removes. The views count the
 * calls they receive, which lets a test compare rebuilds with changes.
 */
#pragma once

// A small screen family on Sardel: a list in a navigation stack, a detail
// pushed from it (with local state), a sheet presented over it, and a welcome
// screen that replaces the root.

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace SampleScreens {

struct Library : Vornic::State {
    std::vector<std::string> items;
    bool operator==(const Library&) const = default;
};

struct Dependencies : Vornic::SideEffectDependencyContainer, Sardel::NavigationProvider {
    // Created once with the container, so that navigator() gives the same object on every call.
    std::shared_ptr<Sardel::Navigator> shared = std::make_shared<Sardel::Navigator>();
    std::shared_ptr<Sardel::Navigator> navigator() const override { return shared; }
};

using Store = Vornic::Store<Library, Dependencies>;

struct AddItem : Vornic::StateUpdater<Library> {
    explicit AddItem(std::string name) : name(std::move(name)) {}
    std::string name;
    void updateState(Library& state) const override { state.items.push_back(name); }
};

// The state comes from a callable, so a caller waits for hasState() before relying on it, as the
// test fixture does.
inline std::shared_ptr<Store> makeStore(Library initial = {}) {
    return std::make_shared<Store>(
        std::vector<Vornic::Interceptor>{}, [initial] { return initial; },
        [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Dependencies>(); });
}

// Calls the completion once a transition started now has ended.
inline void afterTransition(bool animated, Sardel::Completion completion) {
    // Without animation the completion runs before this returns. With it, the completion waits on
    // the main queue, so it runs only once the queue's clock has moved by the transition's length.
    if (animated)
        Dispatch::DispatchQueue::main().asyncAfter(
            Dispatch::DispatchTime::now() + UIKit::UIViewController::transitionDuration, std::move(completion));
    else
        completion();
}

struct Tap : Foundation::NSObject {
    std::function<void()> run;
    // The selector and the argument are ignored. run must be set first, since calling an empty
    // std::function throws std::bad_function_call.
    bool perform(std::string_view, const std::shared_ptr<Foundation::NSObject>&) override {
        run();
        return true;
    }
};

struct TapButton : UIKit::UIControl {
    TapButton(std::string identifier, std::function<void()> tapped) : tap(std::make_shared<Tap>()) {
        setAccessibilityIdentifier(std::move(identifier));
        tap->run = std::move(tapped);
        addTarget(tap, "tapped:", Event::touchUpInside());
        setFrame({20, 120, 200, 44});
    }
    std::shared_ptr<Tap> tap;
};

// Counts the models it is given.
template <class VM>
struct CountingView : Sardel::ModellableView<VM> {
    int setups = 0, styles = 0, updates = 0;
    // One entry for each update, empty where the view had no model before.
    std::vector<std::optional<VM>> oldModels;
    void setup() override { ++setups; }
    void style() override { ++styles; }
    void update(const std::optional<VM>& oldModel) override {
        ++updates;
        oldModels.push_back(oldModel);
    }
};

struct ListVM {
    explicit ListVM(const Library& state) : items(state.items) {}
    std::vector<std::string> items;
    bool operator==(const ListVM&) const = default;
};
struct ListView : CountingView<ListVM> {
    std::function<void()> didTapFirst;
    void setup() override {
        CountingView::setup();
        // The callback is looked up at the tap, not here, so didTapFirst can be assigned after
        // setup; until then a tap does nothing.
        addSubview(std::make_shared<TapButton>("list.first", [this] { if (didTapFirst) didTapFirst(); }));
    }
};

struct DetailLS {
    bool expanded = false;
};
struct DetailVM {
    // A null state gives no model. With two items and expanded set, the result is {2, true}.
    static std::optional<DetailVM> make(const Library* state, const DetailLS& local) {
        if (!state) return std::nullopt;
        return DetailVM{state->items.size(), local.expanded};
    }
    std::size_t count;
    bool expanded;
};
using DetailView = CountingView<DetailVM>;

struct SheetVM {
    explicit SheetVM(const Library& state) : count(state.items.size()) {}
    std::size_t count;
};
using SheetView = CountingView<SheetVM>;
using WelcomeView = CountingView<SheetVM>;

class DetailVC : public Sardel::ViewControllerWithLocalState<Library, DetailView, DetailLS>,
                 public Sardel::RoutableWithConfiguration {
public:
    DetailVC(std::shared_ptr<Vornic::AnyStore> store, std::string item)
        : ViewControllerWithLocalState(std::move(store), DetailLS{}), item(std::move(item)) {}
    std::string item;
    int didUpdates = 0;
    std::string routeId() const override { return "detail"; }
    Sardel::RouteTable routeTable() override {
        // Only its own removal is listed. A sheet asked for while the detail is on top is answered
        // by the list's table underneath.
        return {{Sardel::NavigationRequest::hide("detail"), Sardel::NavigationInstruction::dismiss(1)}};
    }

protected:
    void didUpdate(const std::optional<DetailVM>&) override { ++didUpdates; }
};

class SheetVC : public Sardel::ViewController<Library, SheetView>, public Sardel::RoutableWithConfiguration {
public:
    using ViewController::ViewController;
    std::string routeId() const override { return "sheet"; }
    Sardel::RouteTable routeTable() override {
        return {{Sardel::NavigationRequest::hide("sheet"), Sardel::NavigationInstruction::dismiss(0)}};
    }
};

class WelcomeVC : public Sardel::ViewController<Library, WelcomeView>, public Sardel::RoutableWithConfiguration {
public:
    using ViewController::ViewController;
    std::string routeId() const override { return "welcome"; }
    Sardel::RouteTable routeTable() override { return {}; }
};

class ListVC : public Sardel::ViewController<Library, ListView>, public Sardel::RoutableWithConfiguration {
public:
    using ViewController::ViewController;
    int interactionSetups = 0;
    std::string routeId() const override { return "list"; }
    Sardel::RouteTable routeTable() override {
        auto store = anyStore();
        // The instructions capture the store and a weak pointer, not the controller itself, so a
        // table kept elsewhere does not extend the screen's life.
        std::weak_ptr<UIKit::UIViewController> weakSelf =
            std::static_pointer_cast<UIKit::UIViewController>(shared_from_this());
        return {
            {Sardel::NavigationRequest::show("detail"),
             Sardel::NavigationInstruction::custom([store, weakSelf](const std::string&, const std::string&, bool animated,
                                                                      const std::any& context, Sardel::Completion done) {
                 // The context has to hold a std::string; another type, such as the int 42, stops
                 // the program with this message.
                 const auto& item = Sardel::contextAs<std::string>(context, "The detail is shown with its item's name");
                 auto self = weakSelf.lock();
                 self->navigationController()->pushViewController(std::make_shared<DetailVC>(store, item), animated);
                 // A custom instruction reports its own end. Calling done straight after an
                 // animated push would settle the request while the transition is still running.
                 afterTransition(animated, std::move(done));
             })},
            {Sardel::NavigationRequest::show("sheet"),
             Sardel::NavigationInstruction::present([store](const std::any&) {
                 auto sheet = std::make_shared<SheetVC>(store);
                 sheet->modalPresentationStyle = UIKit::UIModalPresentationStyle::pageSheet;
                 return sheet;
             })},
        };
    }

protected:
    void setupInteraction() override {
        ++interactionSetups;
        modellableView()->didTapFirst = [this] {
            const auto& model = viewModel();
            // An empty list has no first item to name, so the tap is dropped. With {"a", "b"} the
            // detail is asked for with "a" as its context.
            if (!model || model->items.empty()) return;
            anyStore()->dispatch(Sardel::Show("detail", true, model->items.front()));
        };
    }
};

// Installs "main" (the list in a navigation stack) or "welcome"; the screens
// of a replaced root stop hearing the store.
class Installer : public Sardel::RootInstaller {
public:
    Installer(std::shared_ptr<Vornic::AnyStore> store, std::shared_ptr<UIKit::UIWindow> window)
        : store(std::move(store)), window(std::move(window)) {}
    std::shared_ptr<Vornic::AnyStore> store;
    std::shared_ptr<UIKit::UIWindow> window;
    std::shared_ptr<ListVC> list;
    std::shared_ptr<WelcomeVC> welcome;
    std::vector<std::string> installed;

    // An unknown identifier returns false before anything changes: the present root stays, and the
    // completion is not called.
    bool installRoot(const std::string& identifier, const std::any&, Sardel::Completion completion) override {
        std::shared_ptr<UIKit::UIViewController> root;
        if (identifier == "main") {
            list = std::make_shared<ListVC>(store);
            root = UIKit::UINavigationController::rootViewController(list);
        } else if (identifier == "welcome") {
            welcome = std::make_shared<WelcomeVC>(store);
            root = welcome;
        } else {
            return false;
        }
        // The old screens are disconnected explicitly because someone may still hold them, and a
        // held controller would go on rebuilding at each change. The cast passes over controllers
        // without a store, such as the navigation controller.
        if (auto old = window->rootViewController())
            for (auto& controller : Sardel::controllersOnScreen(old))
                if (auto* screen = dynamic_cast<Sardel::AnyViewController*>(controller.get())) screen->setConnected(false);
        installed.push_back(identifier);
        window->setRootViewController(root);
        completion();
        return true;
    }
};

} // namespace SampleScreens
