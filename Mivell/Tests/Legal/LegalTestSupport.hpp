/*
 * Provides what the legal tests share: a minimal app state, an event-tracking client that records
 * calls, and a store wired to both. A test makes a manager, passes it to makeStore, dispatches
 * actions and waits with settled; side effects reach the recording client through the
 * dependencies, and the test reads the records from the manager it kept. Hides can be placed in
 * the store's chain to record and answer hide actions. Short builders make the two documents with
 * fixed addresses.
 */
#pragma once

#include "App/Backend/Settings.hpp"
#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"
#include "Tavlo/Sources/Core/TrackingConsent/TrackingConsentManager.hpp"
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace LegalTests {

// Fills the contents parameter of the state template with nothing: it has no keys to encode, and
// two of them are equal at all times.
struct NoContents {
    static const Foundation::CodingKeys<NoContents>& codingKeys() {
        static const Foundation::CodingKeys<NoContents> keys{};
        return keys;
    }
    friend bool operator==(const NoContents&, const NoContents&) = default;
};

// Passes itself as the first template argument, so the base knows the concrete state type.
struct TestState : Mivell::StateWithMivell<TestState, Backend::Settings, NoContents> {};

// An event-tracking client whose user info and consents are kept where the
// real client keeps them (the keychain record "Tavlo-User-Info" and the user
// defaults key "tavlo_tracking_consent"), so that a new client made after a
// "restart" reads what the last one stored. It records the calls the legal
// component makes.
struct LegalTavlo final : Tavlo::TavloManager {
    struct DebugEvent {
        Tavlo::Tavlo::Severity severity;
        std::string message, category;
        // Optional as in the report, so a test can tell a value that was not given from an empty
        // text.
        std::optional<std::string> domain, code, type, description;
        Tavlo::TavloDictionary info;
    };

    // Starts the consent manager on the standard user defaults right away, so the consent setters
    // work on a started manager. These defaults outlive the client, and so does what is written
    // there.
    LegalTavlo() : secrets("app.zave.legal-tests"), consent(Tavlo::TrackingConsentManager::live()) {
        consent.start(std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard()));
    }

    Stovra::SecretsStorage secrets;
    Tavlo::TrackingConsentManager consent;
    // Guards the recorded lists and the counter below, since calls may come from side effects on
    // other threads. The tests read the lists without it, after the dispatch has settled.
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> consentCalls; // ("analytics" | "profiling", value)
    std::vector<std::pair<std::string, Tavlo::TavloDictionary>> userActions;
    std::vector<DebugEvent> debugEvents;
    int userInfoUpdates = 0;

    // Reads the stored record on each call and keeps no copy, so it also sees what an earlier
    // client stored.
    Tavlo::TavloDictionary userInfoTavloValue() override {
        return Tavlo::toTavloValue(Tavlo::userInfo(secrets).data);
    }
    // Stores first and counts afterwards; the lock covers only the counter, so it is not held
    // while the record is written.
    void updateUserInfo(const Tavlo::TavloDictionary& with) override {
        Tavlo::updateUserInfo(secrets, Tavlo::toJSONValue(with));
        std::lock_guard lock(mutex);
        ++userInfoUpdates;
    }
    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) override {
        std::lock_guard lock(mutex);
        userActions.emplace_back(name, data);
    }
    // Copies the report field by field, because the reference is only known to be good during the
    // call.
    void trackDebugEvent(const Tavlo::DebugEventReport& r) override {
        std::lock_guard lock(mutex);
        debugEvents.push_back({r.severity, r.message, r.category, r.domain, r.code, r.type, r.description, r.info});
    }
    // Hands the value to the real consent manager, so it is stored as in the app, and then records
    // the call. A recorded entry thus means that the manager has already been told. The profiling
    // setter works the same way.
    void setAnalyticsTrackingConsent(bool value) override {
        consent.setAnalyticsTrackingConsent(value);
        std::lock_guard lock(mutex);
        consentCalls.emplace_back("analytics", value);
    }
    void setProfilingTrackingConsent(bool value) override {
        consent.setProfilingTrackingConsent(value);
        std::lock_guard lock(mutex);
        consentCalls.emplace_back("profiling", value);
    }

    // The stored "privacy_settings" member of the user info, as JSON.
    Mornel::JSONValue storedPrivacySettings() {
        auto data = Tavlo::userInfo(secrets).data;
        auto it = data.find("privacy_settings");
        // Gives a JSON null when the member has not been stored, so a test can compare without
        // looking for the key first.
        return it == data.end() ? Mornel::JSONValue() : it->second;
    }

    // From here on the interface is filled with neutral answers and empty bodies; calls to these
    // methods leave no trace in the records.
    Tavlo::TavloDictionary sessionDataTavloValue() override { return {}; }
    std::optional<double> firstInstallTimestamp() override { return std::nullopt; }
    std::string keychainId() override { return {}; }
    std::string userDefaultsId() override { return {}; }
    Foundation::UUID currentSessionId() override { return Tavlo::noopUUID(); }
    Foundation::UUID currentProcessId() override { return Tavlo::noopUUID(); }
    bool installedBeforeTavlo() override { return false; }
    void start(std::shared_ptr<Tavlo::TavloDependencies>) override {}
    void addSessionData(const std::string&, const Tavlo::TavloValue&) override {}
    void updateSessionData(const Tavlo::TavloDictionary&) override {}
    void addUserInfo(const std::string&, const Tavlo::TavloValue&) override {}
    void trackCustomEvent(const std::string&, const Tavlo::TavloDictionary&) override {}
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>&) override {}
    void isBaselineUserDidChange(bool) override {}
    void addTechnicalEvents(const std::set<std::string>&) override {}
    void addProfilingOnlyEvents(const std::set<std::string>&) override {}
};

struct TestManager final : Mivell::InternalMivellManager {
    std::shared_ptr<LegalTavlo> recording = std::make_shared<LegalTavlo>();
    // Begins with a host under .invalid, a domain reserved so that it never resolves. A test that
    // talks to the backend has to connect this environment first, as the LegalActions fixture
    // does. The member is open to change, while the getter below gives side effects a const view.
    std::shared_ptr<Mivell::AugurelEnvironment> environment = std::make_shared<Mivell::AugurelEnvironment>(
        Mivell::AugurelConfigurations{*Foundation::URL::string("https://unset.invalid"), std::nullopt, std::nullopt, ""});
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return recording; }
    std::shared_ptr<const Mivell::AugurelEnvironment> augurelEnvironment() const override { return environment; }
};

// Answers the side effects' requests for a manager and a navigator. The manager must be set before
// the store runs anything; makeStore does so.
struct Dependencies : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider, Sardel::NavigationProvider {
    std::shared_ptr<TestManager> manager;
    // Created but not started here, so tests on hiding screens put Hides in front of its answer.
    std::shared_ptr<Sardel::Navigator> unstarted = std::make_shared<Sardel::Navigator>();
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
    std::shared_ptr<Sardel::Navigator> navigator() const override { return unstarted; }
};

using Store = Vornic::Store<TestState, Dependencies>;

// The hides a store saw, with the outcome the test wants each to have (no
// screens are on show here: the navigator's own answer is replaced).
struct Hides {
    std::mutex mutex;
    std::vector<std::string> seen;
    // Identifiers whose hide should fail; fill it before dispatching, since the interceptor looks
    // here at the moment of each hide.
    std::set<std::string> failing;

    // The returned function captures this object by pointer, so the Hides must outlive the store
    // it is given to.
    Vornic::Interceptor interceptor() {
        return [this](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) -> Vornic::DispatchStep {
            return [this, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                // The action goes down the chain first in each case. For anything other than a
                // hide this outcome is returned untouched; for a hide it is dropped and replaced
                // below.
                auto outcome = next(action);
                const auto* hide = dynamic_cast<const Sardel::Hide*>(action.get());
                if (!hide) return outcome;
                std::lock_guard lock(mutex);
                // Noted before the outcome is chosen, so a hide that is made to fail appears in
                // the list too.
                seen.push_back(hide->id);
                if (failing.count(hide->id)) return tl::unexpected(Foundation::Error("Test.Hide", 1, "hide failed"));
                // An empty any stands for success without a value.
                return std::any();
            };
        };
    }
    // Returns a copy made under the lock, so the caller can go through it while further hides
    // arrive.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// Builds one dependencies object and gives that same object out whenever the store asks, so all
// side effects share one manager. The starting state is copied into the store's initializer.
// Without hides the interceptor list stays empty and actions go straight through.
inline std::unique_ptr<Store> makeStore(std::shared_ptr<TestManager> manager, TestState initial = {},
                                        Hides* hides = nullptr) {
    auto deps = std::make_shared<Dependencies>();
    deps->manager = std::move(manager);
    std::vector<Vornic::Interceptor> interceptors;
    if (hides) interceptors.push_back(hides->interceptor());
    return std::make_unique<Store>(std::move(interceptors), [initial] { return initial; },
                                   [deps](Vornic::DispatchFunction, Store::GetState) { return deps; });
}

// Waits by running the main queue, so work that is scheduled there can finish while the test
// stands still. If the promise is still pending when the limit is reached, the test is marked as
// failed and an error comes back, because there is no result to dereference yet.
template <class T>
typename Promises::Promise<T>::Result settled(const Promises::Promise<T>& promise) {
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }, 20));
    return promise.isPending() ? tl::unexpected(Foundation::Error("Test", -1, "still pending")) : *promise.result();
}
// Lets a test pass the return value of dispatch directly, without taking the promise out of it.
template <class T>
typename Promises::Promise<T>::Result settled(Vornic::Dispatched<T> dispatched) {
    return settled(dispatched.promise());
}

// Dereferences the parse result unchecked, so the text must be a valid address.
inline Foundation::URL url(const std::string& text) { return *Foundation::URL::string(text); }

// Address and effective date are fixed, so two documents differ only by the arguments. In
// terms("3", "2", true, "3") the remote version is "3", "2" was accepted, notifying is on and "3"
// was skipped; nullopt means never accepted or never skipped.
inline Mivell::Models::Legal::TermsOfService terms(std::string remote, std::optional<std::string> accepted, bool notify,
                                                   std::optional<std::string> skipped = std::nullopt) {
    return {url("https://legal.test/terms"), std::move(remote), Foundation::Date::timeIntervalSince1970(1700000000),
            std::move(accepted), notify, std::move(skipped)};
}
// Like terms, but a notice has neither an effective date nor a skipped version.
inline Mivell::Models::Legal::PrivacyNotice notice(std::string remote, std::optional<std::string> acknowledged, bool notify) {
    return {url("https://legal.test/privacy"), std::move(remote), std::move(acknowledged), notify};
}

} // namespace LegalTests
