#pragma once

#include "Mivell/Sources/Common/Utilities/SemanticVersion.hpp"

namespace Mivell {

class ReflectedFields;

// The lowest build the backend lets run; not persisted.
struct ForceUpdaterState {
    SemanticVersion minRequiredBuildVersion = SemanticVersion::zero();

    void reflectFields(ReflectedFields& fields) const;

    friend bool operator==(const ForceUpdaterState&, const ForceUpdaterState&) = default;
};

} // namespace Mivell
