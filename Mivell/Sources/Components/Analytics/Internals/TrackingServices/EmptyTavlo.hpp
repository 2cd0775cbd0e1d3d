#pragma once

#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace Mivell {

// The tracking client used when event tracking is disabled: fixed readings,
// and every other operation does nothing (as the inert client's).
class EmptyTavlo final : public Tavlo::TavloNoop {
public:
    static constexpr const char* disabledId = "TAVLO_IS_DISABLED";
    // DEADBEEF-DEAD-BEEF-DEAD-BEEFDEADBEEF.
    static const Foundation::UUID& fixedId();

    std::string keychainId() override { return disabledId; }
    std::string userDefaultsId() override { return disabledId; }
    Foundation::UUID currentSessionId() override { return fixedId(); }
    Foundation::UUID currentProcessId() override { return fixedId(); }
};

} // namespace Mivell
