/*
 * Gives tests a tracking client whose answers are plain public fields, read afresh on each call,
 * so a test can still change a reading after handing the client over.
 */
#pragma once

#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace FrameworkTests {

// A tracking client with readings the test sets, recording custom events;
// every other operation does nothing.
struct RecordingTavlo final : Tavlo::TavloNoop {
    Tavlo::TavloDictionary sessionData;
    Tavlo::TavloDictionary userInfo;
    std::optional<double> installTimestamp;
    Foundation::UUID sessionId = Tavlo::noopUUID();
    std::vector<std::pair<std::string, Tavlo::TavloDictionary>> customEvents;

    Tavlo::TavloDictionary sessionDataTavloValue() override { return sessionData; }
    Tavlo::TavloDictionary userInfoTavloValue() override { return userInfo; }
    std::optional<double> firstInstallTimestamp() override { return installTimestamp; }
    Foundation::UUID currentSessionId() override { return sessionId; }
    // Copies the name and data, so the caller may reuse them. There is no lock, so events must
    // arrive from one thread at a time.
    void trackCustomEvent(const std::string& in, const Tavlo::TavloDictionary& data) override { customEvents.emplace_back(in, data); }
};

} // namespace FrameworkTests
