#pragma once

#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace Mivell {

// The tracking client used when event tracking is disabled: fixed readings,
// and every other operation does nothing.
class EmptyTavlo final : public Tavlo::TavloManager {
public:
    static constexpr const char* disabledId = "TAVLO_IS_DISABLED";
    // DEADBEEF-DEAD-BEEF-DEAD-BEEFDEADBEEF.
    static const Foundation::UUID& fixedId();

    Tavlo::TavloDictionary sessionDataTavloValue() override { return {}; }
    Tavlo::TavloDictionary userInfoTavloValue() override { return {}; }
    std::optional<double> firstInstallTimestamp() override { return std::nullopt; }
    std::string keychainId() override { return disabledId; }
    std::string userDefaultsId() override { return disabledId; }
    Foundation::UUID currentSessionId() override { return fixedId(); }
    Foundation::UUID currentProcessId() override { return fixedId(); }
    bool installedBeforeTavlo() override { return false; }
    void start(std::shared_ptr<Tavlo::TavloDependencies>) override {}
    void addSessionData(const std::string&, const Tavlo::TavloValue&) override {}
    void updateSessionData(const Tavlo::TavloDictionary&) override {}
    void addUserInfo(const std::string&, const Tavlo::TavloValue&) override {}
    void updateUserInfo(const Tavlo::TavloDictionary&) override {}
    void trackUserAction(const std::string&, const Tavlo::TavloDictionary&) override {}
    void trackCustomEvent(const std::string&, const Tavlo::TavloDictionary&) override {}
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void trackDebugEvent(const Tavlo::DebugEventReport&) override {}
    void trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>&) override {}
    void isBaselineUserDidChange(bool) override {}
    void setAnalyticsTrackingConsent(bool) override {}
    void setProfilingTrackingConsent(bool) override {}
    void addTechnicalEvents(const std::set<std::string>&) override {}
    void addProfilingOnlyEvents(const std::set<std::string>&) override {}
};

} // namespace Mivell
