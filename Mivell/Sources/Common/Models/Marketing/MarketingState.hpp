#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Mivell {

class ReflectedFields;

// The ad-network attribution values. Keys "adNetworkConversionValue",
// "adNetworkCoarseValue" and "skanStrategy" (each left out while absent) and
// "hasReceivedASAAttributionToken".
struct MarketingState {
    enum class CoarseConversionValue { low, medium, high };
    enum class SKANStrategy { old, skan3, skan4 };

    // The value a missing or unreadable slice reads as.
    struct DefaultSource {
        using Value = MarketingState;
        static MarketingState defaultValue() { return MarketingState{std::nullopt, std::nullopt, SKANStrategy::old, false}; }
    };

    std::optional<std::int64_t> adNetworkFineValue;
    std::optional<CoarseConversionValue> adNetworkCoarseValue;
    std::optional<SKANStrategy> _skanStrategy;
    bool hasReceivedASAAttributionToken = false;

    static const Foundation::CodingKeys<MarketingState>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const MarketingState&, const MarketingState&) = default;
};

std::string_view toString(MarketingState::CoarseConversionValue value);  // "low", "medium", "high"
std::optional<MarketingState::CoarseConversionValue> coarseConversionValueFromString(std::string_view text);
std::string_view toString(MarketingState::SKANStrategy value);  // "old", "skan3", "skan4"
std::optional<MarketingState::SKANStrategy> skanStrategyFromString(std::string_view text);

} // namespace Mivell

// Both enumerations are coded as their raw texts.
template <>
struct Foundation::RawRepresentable<Mivell::MarketingState::CoarseConversionValue>
    : Runtime::RawTextCoding<Mivell::MarketingState::CoarseConversionValue, Mivell::toString,
                                       Mivell::coarseConversionValueFromString> {};
template <>
struct Foundation::RawRepresentable<Mivell::MarketingState::SKANStrategy>
    : Runtime::RawTextCoding<Mivell::MarketingState::SKANStrategy, Mivell::toString,
                                       Mivell::skanStrategyFromString> {};
