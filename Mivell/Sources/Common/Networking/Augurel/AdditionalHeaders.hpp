#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"

#include <string>

namespace Mivell::Augurel {

// Sets the extra header `key` of every later backend request to `value`
// (replacing an earlier value of the same name).
struct UpdateAdditionalHeader : MivellStateUpdater {
    UpdateAdditionalHeader(std::string key, std::string value) : key(std::move(key)), value(std::move(value)) {}
    std::string key;
    std::string value;
    void updateState(InternalMivellState& state) const override;
};

// Removes the extra header `key`; without one the state stays as it was.
struct RemoveAdditionalHeader : MivellStateUpdater {
    explicit RemoveAdditionalHeader(std::string key) : key(std::move(key)) {}
    std::string key;
    void updateState(InternalMivellState& state) const override;
};

} // namespace Mivell::Augurel
