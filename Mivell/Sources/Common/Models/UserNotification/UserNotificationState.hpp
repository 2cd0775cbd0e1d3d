#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace Mivell {

class ReflectedFields;

// The notification permission. Keys "authorizationStatus" and
// "authorizationOptions" (raw texts). Two states are equal when their statuses
// are and their option lists hold the same set of options.
struct UserNotificationState {
    enum class AuthorizationStatus { notDetermined, denied, authorized, provisional };
    enum class AuthorizationOption { badge, sound, alert, providesAppNotificationSettings, provisional };

    AuthorizationStatus authorizationStatus = AuthorizationStatus::notDetermined;
    std::vector<AuthorizationOption> authorizationOptions;

    static const Foundation::CodingKeys<UserNotificationState>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const UserNotificationState& a, const UserNotificationState& b);
};

std::string_view toString(UserNotificationState::AuthorizationStatus value);
std::optional<UserNotificationState::AuthorizationStatus> authorizationStatusFromString(std::string_view text);
std::string_view toString(UserNotificationState::AuthorizationOption value);
std::optional<UserNotificationState::AuthorizationOption> authorizationOptionFromString(std::string_view text);

} // namespace Mivell
