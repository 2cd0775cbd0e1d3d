#pragma once

#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

class ReflectedFields;

// The review prompts' record. Keys as the field names; optional fields are left
// out while absent; "_configuration" is null while not set.
struct ReviewState {
    enum class UserPreference { like, dislike, noPreference };

    // The policy numbers the backend sends; all six keys are required.
    struct Configuration {
        std::int64_t softTriggersFactor = 0;
        std::int64_t hardTriggersFactor = 0;
        std::int64_t reviewMaxRequestsPerVersion = 0;
        double reviewMinTimeBetweenRequests = 0;
        bool shouldSkipSurvey = false;
        double showNativePromptChance = 0;

        static const Foundation::CodingKeys<Configuration>& codingKeys();
        void reflectFields(ReflectedFields& fields) const;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    std::optional<std::string> lastReviewedVersion;
    std::optional<std::string> lastAppVersion;
    UserPreference userPreference = UserPreference::noPreference;
    std::optional<Foundation::Date> lastRequestDate;
    std::int64_t softTriggerCount = 0;
    std::int64_t hardTriggerCount = 0;
    bool shouldBypassTriggerCount = false;
    std::int64_t requestsCountInCurrentVersion = 0;
    Mornel::LateInit<Configuration> _configuration;

    static const Foundation::CodingKeys<ReviewState>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const ReviewState&, const ReviewState&) = default;
};

std::string_view toString(ReviewState::UserPreference value);  // "like", "dislike", "noPreference"
std::optional<ReviewState::UserPreference> userPreferenceFromString(std::string_view text);

} // namespace Mivell
