/*
 * Stands in for ad-network attribution by logging each call and appending it to a process-wide
 * list in memory. The public methods go through record, and recordedCalls hands out a copy of the
 * list, which is never cleared here.
 */
#include "Platform/StoreKit/SKAdNetwork.hpp"

#include "Platform/Runtime/Log.hpp"

#include <mutex>

namespace StoreKit {
namespace {

std::mutex adNetworkMutex;
std::vector<SKAdNetwork::Call> calls;

// The log is written before the mutex is taken, so a log sink may call recordedCalls without
// deadlock; with concurrent callers, log and list order can differ.
void record(SKAdNetwork::Call call, const std::string& description) {
    Runtime::Log::write(Runtime::Log::Level::info, "StoreKit", "adNetwork", description);
    std::lock_guard lock(adNetworkMutex);
    calls.push_back(call);
}

const char* name(SKAdNetwork::CoarseConversionValue value) {
    switch (value) {
    case SKAdNetwork::CoarseConversionValue::low: return "low";
    case SKAdNetwork::CoarseConversionValue::medium: return "medium";
    case SKAdNetwork::CoarseConversionValue::high: return "high";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

} // namespace

void SKAdNetwork::registerAppForAdNetworkAttribution() {
    record({Call::Kind::registerAppForAdNetworkAttribution, {}, {}, {}}, "Registered for ad-network attribution");
}

void SKAdNetwork::updateConversionValue(int conversionValue) {
    record({Call::Kind::updateConversionValue, conversionValue, {}, {}},
           "Conversion value " + std::to_string(conversionValue));
}

void SKAdNetwork::updatePostbackConversionValue(int fineValue, CoarseConversionValue coarseValue, bool lockWindow,
                                                const std::function<void(std::optional<Foundation::Error>)>& completion) {
    record({Call::Kind::updatePostbackConversionValue, fineValue, coarseValue, lockWindow},
           "Postback conversion value " + std::to_string(fineValue) + ", coarse " + name(coarseValue) +
               (lockWindow ? ", window locked" : ""));
    // Runs on the caller's thread before this method returns, with the mutex already released; an
    // empty function is skipped because calling it would throw.
    if (completion) completion(std::nullopt);
}

std::vector<SKAdNetwork::Call> SKAdNetwork::recordedCalls() {
    std::lock_guard lock(adNetworkMutex);
    return calls;
}

} // namespace StoreKit
