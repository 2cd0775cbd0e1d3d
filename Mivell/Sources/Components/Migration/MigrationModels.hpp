#pragma once

#include "Mivell/Sources/Common/Models/Review/ReviewState.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "VornicPersistence/Sources/PersistStore/RawBackup.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mivell::Migration {

// What a migration run reports: its problem messages, in order, and the shape
// of the stored state as it was when the run began: each top-level key with
// the size in bytes of its value's compact JSON text. The stored values
// themselves are never part of a report.
struct Error {
    std::vector<std::string> messages;
    std::map<std::string, std::size_t> initialState;

    friend bool operator==(const Error&, const Error&) = default;
};

// The shape of a raw state: each top-level key and the size of its value's JSON.
std::map<std::string, std::size_t> rawStateShape(const VornicPersistence::RawState& rawState);

// What the app gives the migration: the key of the framework slice ("mivell"),
// the key of the earlier review record ("reviewState") and who is told about problems.
struct IntoMivellConfiguration {
    std::string toMivellCodingKey;
    std::string fromReviewStateCodingKey;
    std::function<void(const Error&)> errorCallback;
};

enum class UserAppPreference { like, dislike, noPreference };

std::string_view toString(UserAppPreference value);  // "like", "dislike", "noPreference"
std::optional<UserAppPreference> userAppPreferenceFromString(std::string_view text);

// The review record as stored before the framework slice existed; read only.
struct ReviewState {
    std::optional<std::string> lastReviewedVersion;
    std::optional<std::string> lastAppVersion;
    UserAppPreference userPreference = UserAppPreference::noPreference;
    std::optional<Foundation::Date> lastRequestTimestamp;
    std::map<std::int64_t, bool> feedbackSelectedReasons;
    std::int64_t softTriggerCount = 0;
    std::int64_t hardTriggerCount = 0;
    bool forceFlow = false;
    std::int64_t requestsCurrentVersionCount = 0;

    static const Foundation::CodingKeys<ReviewState>& codingKeys();

    // The framework's review record with this one's values; the selected
    // feedback reasons are not carried over and the configuration stays unset.
    Mivell::ReviewState frameworkReviewState() const;
};

} // namespace Mivell::Migration
