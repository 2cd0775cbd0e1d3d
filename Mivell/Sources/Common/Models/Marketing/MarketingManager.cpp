/*
 * Passes conversion values to the platform's ad network, choosing the call by system version and
 * by whether a coarse value is given. MarketingManager picks between plain and postback updates,
 * and AdNetwork then checks the version on each call. The manager's adNetwork must be set before
 * either update is made.
 */
#include "Mivell/Sources/Common/Models/Marketing/MarketingManager.hpp"

#include "Platform/StoreKit/SKAdNetwork.hpp"

namespace Mivell {
namespace {

StoreKit::SKAdNetwork::CoarseConversionValue platformValue(MarketingState::CoarseConversionValue value) {
    switch (value) {
    case MarketingState::CoarseConversionValue::low: return StoreKit::SKAdNetwork::CoarseConversionValue::low;
    case MarketingState::CoarseConversionValue::medium: return StoreKit::SKAdNetwork::CoarseConversionValue::medium;
    case MarketingState::CoarseConversionValue::high: return StoreKit::SKAdNetwork::CoarseConversionValue::high;
    }
    // Reached only by a value outside the three enumerators; it gives the function a result on
    // every path.
    return StoreKit::SKAdNetwork::CoarseConversionValue::low;
}

} // namespace

void AdNetwork::registerAppForAdNetworkAttribution() {
    if (systemVersion() >= SystemVersion{11, 3}) StoreKit::SKAdNetwork::registerAppForAdNetworkAttribution();
}

void AdNetwork::updateConversionValue(int value) {
    if (systemVersion() >= SystemVersion{14, 0}) StoreKit::SKAdNetwork::updateConversionValue(value);
}

void AdNetwork::updatePostbackConversionValue(int fineValue, MarketingState::CoarseConversionValue coarseValue,
                                              bool lockWindow) {
    // Older systems drop the coarse value and the lock and go through the plain update, which has
    // its own check: 15.4 sends the fine value, 13.7 sends nothing.
    if (systemVersion() >= SystemVersion{16, 1})
        StoreKit::SKAdNetwork::updatePostbackConversionValue(fineValue, platformValue(coarseValue), lockWindow, nullptr);
    else
        updateConversionValue(fineValue);
}

void MarketingManager::updatePostbackConversionValue(int fineValue,
                                                     std::optional<MarketingState::CoarseConversionValue> coarseValue,
                                                     bool lockWindow) {
    // Without a coarse value the lock is dropped as well, even on 16.1 and later, since the plain
    // update takes only the fine value.
    if (coarseValue) (*adNetwork)->updatePostbackConversionValue(fineValue, *coarseValue, lockWindow);
    else (*adNetwork)->updateConversionValue(fineValue);
}

} // namespace Mivell
