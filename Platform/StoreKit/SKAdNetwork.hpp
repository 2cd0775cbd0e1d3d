#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace StoreKit {

// Ad-network attribution. There is no ad network here: every call is logged
// and recorded, and a completion is called at once without error.
class SKAdNetwork {
public:
    enum class CoarseConversionValue { low, medium, high };

    struct Call {
        enum class Kind { registerAppForAdNetworkAttribution, updateConversionValue, updatePostbackConversionValue };
        Kind kind;
        std::optional<int> fineValue;
        std::optional<CoarseConversionValue> coarseValue;
        std::optional<bool> lockWindow;
        friend bool operator==(const Call&, const Call&) = default;
    };

    static void registerAppForAdNetworkAttribution();
    static void updateConversionValue(int conversionValue);
    static void updatePostbackConversionValue(int fineValue, CoarseConversionValue coarseValue, bool lockWindow,
                                              const std::function<void(std::optional<Foundation::Error>)>& completion);

    // The calls of this process, oldest first.
    static std::vector<Call> recordedCalls();
};

} // namespace StoreKit
