#pragma once

#include <functional>

namespace AdSupport {

// The user's answer to the tracking-permission prompt. There is no prompt
// here: the answer is a setting, ZAVE_TRACKING_AUTHORIZATION in the
// environment, else "ZaveTrackingAuthorization" in the main bundle's
// information ("notDetermined", "restricted", "denied" or "authorized").
// Without a setting the answer is restricted: tracking cannot be allowed on a
// system that cannot ask.
class ATTrackingManager {
public:
    enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

    static AuthorizationStatus trackingAuthorizationStatus();
    // Answers at once, on the calling thread, with the status a prompt would
    // have left: the setting, or denied when the setting leaves it undetermined.
    static void requestTrackingAuthorization(const std::function<void(AuthorizationStatus)>& completion);
};

} // namespace AdSupport
