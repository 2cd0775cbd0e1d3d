/*
 * Ties the coded key texts of the legal state and its nested tracking consent to their members.
 */
#include "Mivell/Sources/Components/Legal/LegalState.hpp"

namespace Mivell {

const Foundation::CodingKeys<LegalState::TrackingConsentState>& LegalState::TrackingConsentState::codingKeys() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The texts are independent of the member names.
    static const Foundation::CodingKeys<TrackingConsentState> keys{
        {"trackers", &TrackingConsentState::trackers},
        {"hasShownPPAckInCurrentSession", &TrackingConsentState::hasShownPPAckInCurrentSession},
    };
    return keys;
}

const Foundation::CodingKeys<LegalState>& LegalState::codingKeys() {
    static const Foundation::CodingKeys<LegalState> keys{
        {"_termsOfService", &LegalState::_termsOfService},
        {"_privacyNotice", &LegalState::_privacyNotice},
        {"trackingConsent", &LegalState::trackingConsent},
    };
    return keys;
}

} // namespace Mivell
