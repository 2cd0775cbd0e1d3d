#pragma once

#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace FrameworkTests {

// A tracking client with readings the test sets, recording custom events;
// every other operation does nothing.
struct RecordingTavlo final : Tavlo::TavloManager {
    Tavlo::TavloDictionary sessionData;
    Tavlo::TavloDictionary userInfo;
    std::optional<double> installTimestamp;
    Foundation::UUID sessionId = Tavlo::noopUUID();
    std::vector<std::pair<std::string, Tavlo::TavloDictionary>> customEvents;

    Tavlo::TavloDictionary sessionDataTavloValue() override { return sessionData; }
    Tavlo::TavloDictionary userInfoTavloValue() override { return userInfo; }
    std::optional<double> firstInstallTimestamp() override { return installTimestamp; }
    std::string keychainId() override { return {}; }
    std::string userDefaultsId() override { return {}; }
    Foundation::UUID currentSessionId() override { return sessionId; }
    Foundation::UUID currentProcessId() override { return Tavlo::noopUUID(); }
    bool installedBeforeTavlo() override { return false; }
    void start(std::shared_ptr<Tavlo::TavloDependencies>) override {}
    void addSessionData(const std::string&, const Tavlo::TavloValue&) override {}
    void updateSessionData(const Tavlo::TavloDictionary&) override {}
    void addUserInfo(const std::string&, const Tavlo::TavloValue&) override {}
    void updateUserInfo(const Tavlo::TavloDictionary&) override {}
    void trackUserAction(const std::string&, const Tavlo::TavloDictionary&) override {}
    void trackCustomEvent(const std::string& in, const Tavlo::TavloDictionary& data) override { customEvents.emplace_back(in, data); }
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void trackDebugEvent(const Tavlo::DebugEventReport&) override {}
    void trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>&) override {}
    void isBaselineUserDidChange(bool) override {}
    void setAnalyticsTrackingConsent(bool) override {}
    void setProfilingTrackingConsent(bool) override {}
    void addTechnicalEvents(const std::set<std::string>&) override {}
    void addProfilingOnlyEvents(const std::set<std::string>&) override {}
};

} // namespace FrameworkTests
