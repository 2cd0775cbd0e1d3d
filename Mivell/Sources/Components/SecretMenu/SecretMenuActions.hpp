#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/State/SecretMenuItem.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuServices.hpp"
#include "Platform/Vornic/ObserverInterceptor.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Mivell {

namespace Models::SecretMenu {

struct Segment {
    std::string name;
    double weight = 0;
    static const Foundation::CodingKeys<Segment>& codingKeys();
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Experiment {
    std::string name;
    std::string description;
    std::int64_t minBuildNumber = 0;
    std::vector<std::string> countries;
    std::vector<Segment> segments;
    static const Foundation::CodingKeys<Experiment>& codingKeys();
    friend bool operator==(const Experiment&, const Experiment&) = default;
};

struct Experiments {
    std::vector<Experiment> experiments;
    static const Foundation::CodingKeys<Experiments>& codingKeys();
    friend bool operator==(const Experiments&, const Experiments&) = default;
};

} // namespace Models::SecretMenu

namespace SecretMenu {

// Errors of the staff experiments download: domain "Mivell.SecretMenu.ExperimentError",
// code 1, "Failed to download experiments".
Foundation::Error failedToDownloadExperiments();

struct SetSecretMenuVisibility final : MivellStateUpdater {
    explicit SetSecretMenuVisibility(bool isShowing) : isShowingSecretMenu(isShowing) {}
    bool isShowingSecretMenu;
    void updateState(InternalMivellState& state) const override;
};

struct ToggleSecretMenuVisibility final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};

struct ToggleFABPinnedStatus final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};

// Made by the state observer when the menu's visibility or the button's pin
// changed; updates the screen (when the visibility changed) and the button.
struct OnSecretMenuVisibilityStateChange final : MivellSideEffect<void>, Vornic::StateObserverDispatchable {
    explicit OnSecretMenuVisibilityStateChange(bool didChange) : didChangeSMVisibility(didChange) {}
    OnSecretMenuVisibilityStateChange(const Vornic::AnyState& oldState, const Vornic::AnyState& newState);
    bool didChangeSMVisibility;

    // True when the pin or the visibility differ between the two states.
    static bool shouldObserve(const Vornic::AnyState& oldState, const Vornic::AnyState& newState);
    static Vornic::ObserverInterceptor::Observation observation();

    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Shows the menu for the current user when the state asks for it, else hides
// it. When the menu cannot be shown (a fetch failed, nothing to show on) the
// visibility flag is cleared again, so that the next activation works.
struct UpdateSecretMenuUIVisibility final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// "<version> - <build> - <name>", leaving out absent parts.
struct FetchSMTitle final : MivellSideEffect<std::string> {
    tl::expected<std::string, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

struct UpdateFABUIVisibility final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Rewrites one value of the app state of type S; a store of another state
// type is left as it was.
template <class S, class V>
struct UpdateAppStateAtPathWithValue final : Vornic::AnyStateUpdater {
    UpdateAppStateAtPathWithValue(V S::*member, std::function<V(const V&)> value)
        : member(member), value(std::move(value)) {}
    V S::*member;
    std::function<V(const V&)> value;

    Vornic::AnyState updatedState(const Vornic::AnyState& currentState) const override {
        if (!currentState || Vornic::dynamicTypeOf(*currentState) != typeid(S)) return currentState;
        auto next = std::make_shared<S>(*Vornic::stateAs<S>(currentState));
        (*next).*member = value((*next).*member);
        return next;
    }
};

// Rewrites one value of the framework slice: `access` reaches it, `update`
// gives its new value from the current one.
template <class V>
struct UpdateStateAtPathWithValue final : MivellStateUpdater {
    UpdateStateAtPathWithValue(std::function<V&(InternalMivellState&)> access, std::function<V(const V&)> update)
        : access(std::move(access)), update(std::move(update)) {}
    std::function<V&(InternalMivellState&)> access;
    std::function<V(const V&)> update;
    void updateState(InternalMivellState& state) const override {
        V& slot = access(state);
        slot = update(slot);
    }
};

// Runs a row's action on the side-effect thread, then presents its alert.
struct Execute final : MivellSideEffect<void> {
    Execute(Models::SecretMenu::ActionKind action, std::optional<SecretMenuAlert> alertModel = std::nullopt)
        : action(std::move(action)), alertModel(std::move(alertModel)) {}
    Models::SecretMenu::ActionKind action;
    std::optional<SecretMenuAlert> alertModel;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Downloads the experiments that staff can force.
struct FetchSecretMenuExperiments final : MivellSideEffect<Models::SecretMenu::Experiments> {
    tl::expected<Models::SecretMenu::Experiments, Foundation::Error> sideEffect(
        const MivellSideEffectContext& context) const override;
};

// Dispatches `action` through the context and waits for it.
tl::expected<void, Foundation::Error> dispatchAndWait(const MivellSideEffectContext& context,
                                                      Vornic::DispatchablePtr action);

} // namespace SecretMenu

template <class S>
Models::SecretMenu::Item Models::SecretMenu::Item::stateToggle(ItemAppearance ui, bool isEnabled, bool S::*member,
                                                               std::optional<SecretMenuAlert> alert) {
    Toggle toggle;
    toggle.ui = std::move(ui);
    toggle.isEnabled = isEnabled;
    toggle.currentValue = [member](const AnyStateWithMivell& state) {
        return dynamic_cast<const S&>(state).*member;
    };
    toggle.action = ActionKind::dispatch(
        Mivell::SecretMenu::UpdateAppStateAtPathWithValue<S, bool>(member, [](const bool& current) { return !current; }));
    toggle.alertToPresent = std::move(alert);
    return {std::move(toggle)};
}

} // namespace Mivell
