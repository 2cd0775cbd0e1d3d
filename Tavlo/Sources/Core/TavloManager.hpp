/*
 * Defines the tracking interface the host programs against, the report its debug calls carry, and
 * an inert implementation. A caller holds a TavloManager pointer, calls start with the
 * dependencies, then reads identifiers or sends events, user information and consents.
 * TavloManagerImpl is the working implementation, while TavloNoop answers from its own fields and
 * drops what it is given. Values cross this boundary as TavloValue and TavloDictionary, which the
 * working implementation turns into JSON before it stores or sends them.
 */
#pragma once

#include "Tavlo/Sources/Core/Helpers/Severity.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Tavlo {

class TavloDependencies;

// One debug event as the client takes it. The short form leaves type and
// description out.
struct DebugEventReport {
    Tavlo::Severity severity = Tavlo::Severity::debug;
    std::string message{};
    std::string category{};
    std::optional<std::string> domain{};
    std::optional<std::string> code{};
    std::optional<std::string> type{};
    std::optional<std::string> description{};
    TavloDictionary info{};
    std::string file{};
    std::string function{};
    std::uint64_t line = 0;
};

// The tracking library as the framework sees it. Tracking calls never report
// errors and never block on the network; any thread may call.
class TavloManager {
public:
    virtual ~TavloManager() = default;

    // The dictionaries come back by value, so editing a result does not change what is stored; the
    // add and update calls do that.
    virtual TavloDictionary sessionDataTavloValue() = 0;
    virtual TavloDictionary userInfoTavloValue() = 0;
    virtual std::optional<double> firstInstallTimestamp() = 0;
    virtual std::string keychainId() = 0;
    virtual std::string userDefaultsId() = 0;
    virtual Foundation::UUID currentSessionId() = 0;
    virtual Foundation::UUID currentProcessId() = 0;
    virtual bool installedBeforeTavlo() = 0;

    // In TavloManagerImpl the user information calls, the two consent setters, keychainId,
    // userDefaultsId, currentProcessId and installedBeforeTavlo end in a fatal error before start.
    // addSessionData, updateSessionData, trackUserAction, trackCustomEvent, trackLog and
    // trackDebugEvent are silently dropped instead.
    virtual void start(std::shared_ptr<TavloDependencies> dependencies) = 0;
    virtual void addSessionData(const std::string& key, const TavloValue& value) = 0;
    virtual void updateSessionData(const TavloDictionary& with) = 0;
    virtual void addUserInfo(const std::string& key, const TavloValue& value) = 0;
    // The merge is by top-level key and replaces the whole value: sending {"device": {"type":
    // "x"}} drops the other members of a stored "device" object.
    virtual void updateUserInfo(const TavloDictionary& with) = 0;
    virtual void trackUserAction(const std::string& name, const TavloDictionary& data) = 0;
    virtual void trackCustomEvent(const std::string& in, const TavloDictionary& data) = 0;
    virtual void trackLog(const std::string& name, Tavlo::Severity severity, const TavloDictionary& data) = 0;
    virtual void trackDebugEvent(const DebugEventReport& report) = 0;
    virtual void trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>& segments) = 0;
    virtual void isBaselineUserDidChange(bool newValue) = 0;
    virtual void setAnalyticsTrackingConsent(bool value) = 0;
    virtual void setProfilingTrackingConsent(bool value) = 0;
    // This call and the next add names to a set, and no call takes a name out. A name in both sets
    // counts as technical.
    virtual void addTechnicalEvents(const std::set<std::string>& names) = 0;
    virtual void addProfilingOnlyEvents(const std::set<std::string>& names) = 0;

    static std::shared_ptr<TavloManager> noop();
};

// "123e4567-e89b-12d3-a456-426614174000".
const Foundation::UUID& noopUUID();

// The inert manager: fixed answers, every operation does nothing. Test doubles
// derive from it and override what they record.
struct TavloNoop : TavloManager {
    // The fields are public and writable so that a test can set a getter's answer without
    // overriding the getter.
    TavloDictionary sessionDataTavloValue_;
    TavloDictionary userInfoTavloValue_;
    std::optional<double> firstInstallTimestamp_;
    std::string keychainId_;
    std::string userDefaultsId_;
    // Session and process start with the same fixed id, so a test that must tell them apart has to
    // set one of them.
    Foundation::UUID currentSessionId_ = noopUUID();
    Foundation::UUID currentProcessId_ = noopUUID();
    bool installedBeforeTavlo_ = false;

    TavloDictionary sessionDataTavloValue() override { return sessionDataTavloValue_; }
    TavloDictionary userInfoTavloValue() override { return userInfoTavloValue_; }
    std::optional<double> firstInstallTimestamp() override { return firstInstallTimestamp_; }
    std::string keychainId() override { return keychainId_; }
    std::string userDefaultsId() override { return userDefaultsId_; }
    Foundation::UUID currentSessionId() override { return currentSessionId_; }
    Foundation::UUID currentProcessId() override { return currentProcessId_; }
    bool installedBeforeTavlo() override { return installedBeforeTavlo_; }
    void start(std::shared_ptr<TavloDependencies>) override {}
    void addSessionData(const std::string&, const TavloValue&) override {}
    void updateSessionData(const TavloDictionary&) override {}
    void addUserInfo(const std::string&, const TavloValue&) override {}
    void updateUserInfo(const TavloDictionary&) override {}
    void trackUserAction(const std::string&, const TavloDictionary&) override {}
    void trackCustomEvent(const std::string&, const TavloDictionary&) override {}
    void trackLog(const std::string&, Tavlo::Severity, const TavloDictionary&) override {}
    void trackDebugEvent(const DebugEventReport&) override {}
    void trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>&) override {}
    void isBaselineUserDidChange(bool) override {}
    void setAnalyticsTrackingConsent(bool) override {}
    void setProfilingTrackingConsent(bool) override {}
    void addTechnicalEvents(const std::set<std::string>&) override {}
    void addProfilingOnlyEvents(const std::set<std::string>&) override {}
};

} // namespace Tavlo
