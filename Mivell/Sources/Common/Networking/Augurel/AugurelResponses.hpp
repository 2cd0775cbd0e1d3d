#pragma once

#include "Mivell/Sources/Common/Models/Marketing/MarketingState.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Mivell {

namespace Models::Augurel::AdNetwork {
using CoarseConversionValue = MarketingState::CoarseConversionValue;
} // namespace Models::Augurel::AdNetwork

namespace Augurel {

struct Segment {
    std::string name;
    double weight = 0;
    static const Foundation::CodingKeys<Segment>& codingKeys();
};

// One experiment of the backend, as the staff tools list them.
struct Experiment {
    std::string name;
    std::string description;
    std::int64_t minBuildNumber = 0;
    std::vector<std::string> availableCountries;
    std::vector<Segment> segments;
    static const Foundation::CodingKeys<Experiment>& codingKeys();
};

// "estimate", absent when the backend has none.
struct LTVEstimateResponse {
    std::optional<double> estimate;
    static const Foundation::CodingKeys<LTVEstimateResponse>& codingKeys();
};

// "conversion_value" and "coarse_value" ("low", "medium" or "high"), each optional.
struct AdNetworkResponse {
    std::optional<std::int64_t> fineValue;
    std::optional<Models::Augurel::AdNetwork::CoarseConversionValue> coarseValue;

    static const Foundation::CodingKeys<AdNetworkResponse>& codingKeys();
    friend bool operator==(const AdNetworkResponse&, const AdNetworkResponse&) = default;
};

} // namespace Augurel
} // namespace Mivell
