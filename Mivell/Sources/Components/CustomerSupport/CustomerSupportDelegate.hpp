#pragma once

#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"
#include "Platform/Vornic/State.hpp"

#include <memory>
#include <optional>

namespace Mivell {

// What the app adds to a support request: a value coded under the payload's
// "custom" key, or none (the payload then has no such key). Asked on the
// store's side-effect executor with the current state and the store's
// dependencies container; it only reads them.
class CustomerSupportDelegate {
public:
    virtual ~CustomerSupportDelegate() = default;
    virtual std::optional<Foundation::AnyJSON>
    customPayload(const Vornic::AnyState& state,
                  const std::shared_ptr<Vornic::SideEffectDependencyContainer>& dependencies) const = 0;
};

} // namespace Mivell
