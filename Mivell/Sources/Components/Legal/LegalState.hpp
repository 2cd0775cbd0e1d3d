#pragma once

#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <vector>

namespace Mivell {

// The legal documents the user accepted and the tracking consent. Keys
// "_termsOfService" and "_privacyNotice" (null while not set) and
// "trackingConsent" ("trackers", "hasShownPPAckInCurrentSession"). The
// documents and trackers are kept as their JSON until the legal component
// gives them their own types.
struct LegalState {
    struct TrackingConsentState {
        std::vector<Foundation::AnyJSON> trackers;
        bool hasShownPPAckInCurrentSession = false;

        static const Foundation::CodingKeys<TrackingConsentState>& codingKeys();
        friend bool operator==(const TrackingConsentState&, const TrackingConsentState&) = default;
    };

    Mornel::LateInit<Foundation::AnyJSON> _termsOfService;
    Mornel::LateInit<Foundation::AnyJSON> _privacyNotice;
    TrackingConsentState trackingConsent;

    static const Foundation::CodingKeys<LegalState>& codingKeys();
    friend bool operator==(const LegalState&, const LegalState&) = default;
};

} // namespace Mivell
