/*
 * Gives the notification permission its stored form and its equality. Status and options are each
 * coded as text through their own pair table, which the raw-value specializations reach by way of
 * the conversion functions. The key table joins both members to their JSON keys, and equality
 * treats the option list as a set.
 */
#include "Mivell/Sources/Common/Models/UserNotification/UserNotificationState.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

#include <set>

// This and the next specialization must precede codingKeys(), whose members use both enums; a
// specialization declared after its first instantiation is ill-formed.
template <>
struct Foundation::RawRepresentable<Mivell::UserNotificationState::AuthorizationStatus>
    : Runtime::RawTextCoding<Mivell::UserNotificationState::AuthorizationStatus, Mivell::toString,
                                       Mivell::authorizationStatusFromString> {};
template <>
struct Foundation::RawRepresentable<Mivell::UserNotificationState::AuthorizationOption>
    : Runtime::RawTextCoding<Mivell::UserNotificationState::AuthorizationOption, Mivell::toString,
                                       Mivell::authorizationOptionFromString> {};

namespace Mivell {
namespace {

using Status = UserNotificationState::AuthorizationStatus;
using Option = UserNotificationState::AuthorizationOption;
// Kept apart from the option table because "provisional" is a text of both enums and must come
// back as the right type.
constexpr std::pair<Status, std::string_view> statusTexts[] = {{Status::notDetermined, "notDetermined"},
                                                               {Status::denied, "denied"},
                                                               {Status::authorized, "authorized"},
                                                               {Status::provisional, "provisional"}};
constexpr std::pair<Option, std::string_view> optionTexts[] = {{Option::badge, "badge"},
                                                               {Option::sound, "sound"},
                                                               {Option::alert, "alert"},
                                                               {Option::providesAppNotificationSettings, "providesAppNotificationSettings"},
                                                               {Option::provisional, "provisional"}};

} // namespace

// toString can be overloaded on the enum it takes, but the two parsers take the same argument and
// differ only in their result, so they need separate names.
std::string_view toString(Status value) { return Runtime::toRawText(statusTexts, value); }
std::optional<Status> authorizationStatusFromString(std::string_view text) { return Runtime::fromRawText(statusTexts, text); }
std::string_view toString(Option value) { return Runtime::toRawText(optionTexts, value); }
std::optional<Option> authorizationOptionFromString(std::string_view text) { return Runtime::fromRawText(optionTexts, text); }

// Copying the lists into sets drops order and duplicates: {badge, sound} equals {sound, badge,
// badge}. Equal states can therefore still hold different vectors. The sets are built only when
// the statuses match, as && stops at the first difference.
bool operator==(const UserNotificationState& a, const UserNotificationState& b) {
    return a.authorizationStatus == b.authorizationStatus &&
           std::set<Option>(a.authorizationOptions.begin(), a.authorizationOptions.end()) ==
               std::set<Option>(b.authorizationOptions.begin(), b.authorizationOptions.end());
}

const Foundation::CodingKeys<UserNotificationState>& UserNotificationState::codingKeys() {
    // Created once, on the first call, and shared by every later one.
    static const Foundation::CodingKeys<UserNotificationState> keys{
        {"authorizationStatus", &UserNotificationState::authorizationStatus},
        {"authorizationOptions", &UserNotificationState::authorizationOptions},
    };
    return keys;
}

} // namespace Mivell
