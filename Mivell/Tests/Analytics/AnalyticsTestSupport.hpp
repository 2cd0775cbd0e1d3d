/*
 * Sets up a small world for the analytics tests: a state with a counter, a few actions, services
 * and a client that record what they receive, and a store wired to an analytics manager. The
 * store's dependencies hand out the manager, whose tasks call the services, and these write text
 * lines that tests compare with expected ones. The log and the client lock their data, because
 * tracking runs on another thread than the test.
 */
#pragma once

#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace AnalyticsTests {

struct Settings {
    std::string greeting;
    // Ties the key "greeting" to the member of that name; a further field needs its own entry here
    // to be coded.
    static const Foundation::CodingKeys<Settings>& codingKeys();
    friend bool operator==(const Settings&, const Settings&) = default;
};
struct Container {
    std::vector<std::string> names;
    static const Foundation::CodingKeys<Container>& codingKeys();
    friend bool operator==(const Container&, const Container&) = default;
};

// Passes itself to its base as a template argument. The base brings the `mivell` part that
// SetTrackingStatus writes to, while `counter` belongs to the tests alone.
struct TestState : Mivell::StateWithMivell<TestState, Settings, Container> {
    int counter = 0;
};

// Adds one to the counter.
struct Increment final : Vornic::StateUpdater<TestState> {
    void updateState(TestState& state) const override { state.counter += 1; }
};
// Changes nothing by itself.
struct Ping final : Vornic::ReturningSideEffect<void> {
    // An empty initializer is the success value of an expected<void>, so this side effect does not
    // fail.
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
// Sets the stored tracking status.
struct SetTrackingStatus final : Vornic::StateUpdater<TestState> {
    explicit SetTrackingStatus(Hestora::IDFAAuthorizationStatus status) : status(status) {}
    Hestora::IDFAAuthorizationStatus status;
    void updateState(TestState& state) const override { state.mivell.analytics().userTrackingStatus = status; }
};

// Lines written by several recording services, in the order of the calls.
struct Lines {
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can walk through the lines while services go
    // on adding more.
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex);
        return lines;
    }
    // Mutable so that the const all() can lock it.
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// Every call a service received, as one line each ("tag: event name data").
class RecordingService final : public Mivell::TrackingService {
public:
    // The default log is created anew for each construction, so a service built without one has a
    // log to itself. Passing the same log to several services records the order of calls across
    // them.
    explicit RecordingService(std::string tag = "", std::shared_ptr<Lines> lines = std::make_shared<Lines>())
        : tag_(std::move(tag)), lines_(std::move(lines)) {}
    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) override {
        record("event " + name + " " + Mivell::dataDescription(data));
    }
    // The severity is left unnamed and does not appear in the line, so two logs that differ just
    // in severity look alike.
    void trackLog(const std::string& named, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary& with) override {
        record("log " + named + " " + Mivell::dataDescription(with));
    }
    void updateSessionData(const Tavlo::TavloDictionary& with) override { record("session " + Mivell::dataDescription(with)); }
    void updateUserInfo(const Tavlo::TavloDictionary& with) override { record("info " + Mivell::dataDescription(with)); }

    std::vector<std::string> lines() const { return lines_->all(); }

private:
    // With the tag "A" a line reads "A: event x [:]", without a tag just "event x [:]".
    void record(std::string line) { lines_->add(tag_.empty() ? std::move(line) : tag_ + ": " + line); }
    std::string tag_;
    std::shared_ptr<Lines> lines_;
};

// A tracking client that keeps user information and session data as they are
// updated (merged key by key) and records user actions; the rest does nothing.
struct StatefulTavlo final : Tavlo::TavloNoop {
    Tavlo::TavloDictionary sessionDataTavloValue() override { std::lock_guard l(mutex); return sessionData; }
    Tavlo::TavloDictionary userInfoTavloValue() override { std::lock_guard l(mutex); return userInfo; }
    void updateSessionData(const Tavlo::TavloDictionary& with) override {
        std::lock_guard l(mutex);
        // Keys given again are overwritten and the others stay: {"screen": "home"} followed by
        // {"counter": 1} leaves both.
        for (const auto& [k, v] : with) sessionData.insert_or_assign(k, v);
    }
    void updateUserInfo(const Tavlo::TavloDictionary& with) override {
        std::lock_guard l(mutex);
        for (const auto& [k, v] : with) userInfo.insert_or_assign(k, v);
    }
    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary&) override {
        std::lock_guard l(mutex);
        // Keeps the bare name and drops the data, unlike custom and debug events, which are
        // written with a prefix and their data.
        actions.push_back(name);
    }
    void trackCustomEvent(const std::string& in, const Tavlo::TavloDictionary& data) override {
        std::lock_guard l(mutex);
        actions.push_back("custom " + in + " " + Mivell::dataDescription(data));
    }
    void trackDebugEvent(const Tavlo::DebugEventReport& report) override {
        // A dash stands in for an absent value, so the parts of the line keep their places.
        auto text = [](const std::optional<std::string>& value) { return value.value_or("-"); };
        std::lock_guard l(mutex);
        actions.push_back("debug " + std::string(Tavlo::Tavlo::name(report.severity)) + " " + report.message + " " +
                          report.category + " " + text(report.domain) + " " + text(report.code) + " " +
                          text(report.type) + " " + text(report.description) + " " +
                          Mivell::dataDescription(report.info));
    }
    void trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>& segments) override {
        std::lock_guard l(mutex);
        std::string line = "segments";
        // The map is walked in the order of its keys, so the line does not depend on insertion:
        // {b: 2, a: 1} gives "segments a=1 b=2".
        for (const auto& [name, segment] : segments) line += " " + name + "=" + std::to_string(segment);
        actions.push_back(line);
    }
    void isBaselineUserDidChange(bool newValue) override {
        std::lock_guard l(mutex);
        actions.push_back(std::string("baseline ") + (newValue ? "true" : "false"));
    }

    // Guards the three fields below. They are public, so code that reads them directly has to lock
    // too, or wait until no job is running.
    std::mutex mutex;
    Tavlo::TavloDictionary sessionData;
    Tavlo::TavloDictionary userInfo;
    std::vector<std::string> actions;
};

// Plays the framework's manager and the holder of the analytics manager in one object, so a test
// can reach through `analytics` the same instance that analyticsManager() returns.
struct Manager : Mivell::MivellManager, Mivell::AnalyticsManagerHolder {
    std::shared_ptr<Mivell::AnalyticsManagerImpl> analytics = std::make_shared<Mivell::AnalyticsManagerImpl>();
    std::shared_ptr<Mivell::AnalyticsManagerImpl> analyticsManager() const override { return analytics; }
};

struct Dependencies final : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    // Null until it is assigned; makeStore does so before it hands the dependencies over.
    std::shared_ptr<Manager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

using Store = Vornic::Store<TestState, Dependencies>;

// A store with the analytics interceptor whose framework manager is `manager`.
std::unique_ptr<Store> makeStore(std::shared_ptr<Manager> manager, TestState initial = {});

// Dispatches and waits until the action has been applied and its analytics job has run.
void dispatchAndSettle(Store& store, const Mivell::AnalyticsManagerImpl& analytics, Vornic::DispatchablePtr action);

} // namespace AnalyticsTests
