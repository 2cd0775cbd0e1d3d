#pragma once

#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Sardel {

// A controller on a store: while connected and loaded it hears every change of
// the state on the main queue and rebuilds (rebuild() of the subclass). The
// store outlives its controllers.
class AnyViewController : public UIKit::UIViewController {
public:
    AnyViewController(std::shared_ptr<Vornic::AnyStore> store, bool connected);
    ~AnyViewController() override;

    const std::shared_ptr<Vornic::AnyStore>& anyStore() const { return store_; }

    bool connected() const { return connected_; }
    // Connecting rebuilds at once from the current state; disconnecting stops
    // the updates (a change meanwhile is not seen until the next connection).
    void setConnected(bool connected);

protected:
    void viewDidLoad() override;
    // Wires the view's callbacks; runs once, after the view is loaded.
    virtual void setupInteraction() {}
    // Builds the view model from the current state and hands it to the view.
    virtual void rebuild() = 0;

private:
    void listen();
    void stopListening();

    std::shared_ptr<Vornic::AnyStore> store_;
    bool connected_;
    Vornic::ListenerRemoval removal_;
};

// A controller whose view V draws a view model built from the state S alone:
// VM(const S&). No state yet: no view model.
template <class S, class V>
class ViewController : public AnyViewController {
public:
    using ViewModel = typename V::ViewModel;

    explicit ViewController(std::shared_ptr<Vornic::AnyStore> store, bool connected = true)
        : AnyViewController(std::move(store), connected) {}

    std::shared_ptr<V> modellableView() { return std::static_pointer_cast<V>(view()); }
    const std::optional<ViewModel>& viewModel() { return modellableView()->model(); }
    std::shared_ptr<const S> state() const {
        return anyStore()->hasState() ? Vornic::stateAs<S>(anyStore()->getAnyState()) : nullptr;
    }

protected:
    std::shared_ptr<UIKit::UIView> loadView() override { return makeView<V>(); }
    // After every rebuild, with the view model before it.
    virtual void didUpdate(const std::optional<ViewModel>& oldModel) { (void)oldModel; }
    virtual std::optional<ViewModel> makeViewModel(const S* state) {
        if constexpr (std::is_constructible_v<ViewModel, const S&>) {
            if (state) return ViewModel(*state);
        }
        return std::nullopt;
    }
    void rebuild() override {
        auto current = state();
        auto view = modellableView();
        std::optional<ViewModel> old = view->model();
        view->setModel(makeViewModel(current.get()));
        didUpdate(old);
    }
};

// A controller with a local state LS beside the store's state: the view model
// is VM::make(const S* state, const LS&) (it may give none). Every write of the
// local state rebuilds once.
template <class S, class V, class LS>
class ViewControllerWithLocalState : public ViewController<S, V> {
public:
    using ViewModel = typename V::ViewModel;

    ViewControllerWithLocalState(std::shared_ptr<Vornic::AnyStore> store, LS localState, bool connected = true)
        : ViewController<S, V>(std::move(store), connected), localState_(std::move(localState)) {}

    const LS& localState() const { return localState_; }
    // Changes the local state in place, then rebuilds (when loaded).
    void updateLocalState(const std::function<void(LS&)>& change) {
        change(localState_);
        if (this->isViewLoaded()) this->rebuild();
    }
    void setLocalState(LS localState) {
        updateLocalState([&](LS& current) { current = std::move(localState); });
    }

protected:
    std::optional<ViewModel> makeViewModel(const S* state) override { return ViewModel::make(state, localState_); }

private:
    LS localState_;
};

} // namespace Sardel
