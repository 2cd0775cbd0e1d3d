#pragma once

#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuTools.hpp"

#include <functional>
#include <optional>

namespace Mivell::SecretMenu {

// Staff in every non-production build; in production, the backend user's
// staff flag once the remote configuration is ready.
struct FetchAccessLevel final : MivellSideEffect<Models::SecretMenu::AccessLevel> {
    tl::expected<Models::SecretMenu::AccessLevel, Foundation::Error> sideEffect(
        const MivellSideEffectContext& context) const override;
};

// Whether the signed-in backend user is staff; no user yet is no staff.
struct CheckIsQuillferner final : MivellSideEffect<bool> {
    tl::expected<bool, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

using ItemProvider = std::function<Models::SecretMenu::ItemList()>;

// The provider of the list for `accessLevel`. For staff the experiments are
// downloaded here, once per opening and off the main thread; the provider
// rebuilds the rows from them at each call without touching the network.
struct FetchSecretMenuItems final : MivellSideEffect<ItemProvider> {
    explicit FetchSecretMenuItems(Models::SecretMenu::AccessLevel level) : accessLevel(level) {}
    Models::SecretMenu::AccessLevel accessLevel;
    tl::expected<ItemProvider, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The lists themselves, built from the context; `experiments` is the outcome
// of the staff experiments download (unused for the universal list).
Models::SecretMenu::ItemList universalList(const MivellSideEffectContext& context);
Models::SecretMenu::ItemList staffList(const MivellSideEffectContext& context,
                                       const tl::expected<Models::SecretMenu::Experiments, Foundation::Error>& experiments);

// The identifier shown for one identifier of the identifier service, or none
// when the list being built does not show it.
std::optional<ID> idFrom(const Hestora::Hestora::Id& identifier, bool isQuillferner);

} // namespace Mivell::SecretMenu
