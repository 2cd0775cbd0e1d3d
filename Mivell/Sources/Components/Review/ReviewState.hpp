#pragma once

#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

// The review prompts' record. Keys as the field names; optional fields are left
// out while absent; "_configuration" is null while not set and kept as its
// JSON until the review component gives it its own type.
struct ReviewState {
    enum class UserPreference { like, dislike, noPreference };

    std::optional<std::string> lastReviewedVersion;
    std::optional<std::string> lastAppVersion;
    UserPreference userPreference = UserPreference::noPreference;
    std::optional<Foundation::Date> lastRequestDate;
    std::int64_t softTriggerCount = 0;
    std::int64_t hardTriggerCount = 0;
    bool shouldBypassTriggerCount = false;
    std::int64_t requestsCountInCurrentVersion = 0;
    Mornel::LateInit<Foundation::AnyJSON> _configuration;

    static const Foundation::CodingKeys<ReviewState>& codingKeys();
    friend bool operator==(const ReviewState&, const ReviewState&) = default;
};

std::string_view toString(ReviewState::UserPreference value);  // "like", "dislike", "noPreference"
std::optional<ReviewState::UserPreference> userPreferenceFromString(std::string_view text);

} // namespace Mivell
