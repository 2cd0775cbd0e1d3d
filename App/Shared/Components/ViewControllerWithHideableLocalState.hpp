#pragma once

#include "Platform/Sardel/ViewController.hpp"

#include <concepts>

namespace Components {

// A screen's local state with the flag that shows its content.
template <class LS>
concept HideableLocalState = requires(LS state) {
    { state.shouldUIBeVisible } -> std::convertible_to<bool>;
};

// A screen that shows its content once it is on screen: after did-appear it
// sets shouldUIBeVisible of its local state, which rebuilds the view model.
// Hiding again is each screen's business.
template <class S, class V, HideableLocalState LS>
class ViewControllerWithHideableLocalState : public Sardel::ViewControllerWithLocalState<S, V, LS> {
public:
    using Sardel::ViewControllerWithLocalState<S, V, LS>::ViewControllerWithLocalState;

    void viewDidAppear(bool animated) override {
        Sardel::ViewControllerWithLocalState<S, V, LS>::viewDidAppear(animated);
        this->updateLocalState([](LS& state) { state.shouldUIBeVisible = true; });
    }
};

} // namespace Components
