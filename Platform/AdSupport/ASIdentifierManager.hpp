#pragma once

#include "Platform/Foundation/Values/UUID.hpp"

namespace AdSupport {

// The advertising identifier: a random identifier of this install, kept in the
// sandbox (Library/Device/advertisingIdentifier), given only while tracking is
// authorized (ATTrackingManager); otherwise the all-zero identifier.
class ASIdentifierManager {
public:
    static ASIdentifierManager& shared();
    Foundation::UUID advertisingIdentifier() const;
};

} // namespace AdSupport
