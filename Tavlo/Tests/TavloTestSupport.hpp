/*
 * Supplies storage objects, fakes and a sample event that test binaries use in place of the real
 * surroundings. The identifier fake answers from two records held in its fields, and the event
 * manager fake collects some of the calls it gets so a test can look at them afterwards. The free
 * functions are inline because several source files include this header.
 */
#pragma once
// Small fakes shared by the tracking library's test binaries.

#include "Hestora/Sources/HestoraManager.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Tavlo/Sources/Core/EventManager/EventManager.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace TavloTesting {

// The wrapper is new on each call, but the standard user defaults beneath it are shared. A test
// that needs an empty store removes its keys first, as the synchronization fixture does.
inline std::shared_ptr<Stovra::KVStorage> freshKVStorage() {
    return std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard());
}

inline std::shared_ptr<Stovra::SecretsStorage> freshSecretsStorage() {
    return std::make_shared<Stovra::SecretsStorage>("app.zave.tests");
}

// An identifier service with fixed records.
class FakeIds final : public Hestora::HestoraManager {
public:
    using Creation = Hestora::Hestora::Id::CreationType;
    // Both records are open to change, and the methods read them at call time, so a test can
    // adjust a record even after handing the fake over.
    Hestora::Hestora::Id userDefaults{Creation::justGenerated, "userdefaults_id", "UD-1", "User Defaults ID"};
    Hestora::Hestora::Id keychain{Creation::justGenerated, "keychain_id", "KC-1", "Keychain ID"};

    void start(Hestora::HestoraDependencies) override {}
    // An unknown name gives an empty optional. The record is copied out because the map exists
    // only during this call.
    std::optional<Hestora::Hestora::Id> id(const std::string& name) const override {
        auto all = allIds();
        auto it = all.find(name);
        return it == all.end() ? std::nullopt : std::optional(it->second);
    }
    std::map<std::string, Hestora::Hestora::Id> allIds() const override {
        // Keys come from the records' own names, so renaming a record also changes the name it is
        // found under.
        return {{userDefaults.name, userDefaults}, {keychain.name, keychain}};
    }
    Hestora::Hestora::Id userdefaultsId() const override { return userDefaults; }
    Hestora::Hestora::Id keychainId() const override { return keychain; }
    // Answers with the keychain record, so it cannot be told apart from keychainId here.
    Hestora::Hestora::Id keychainUserdefaultsId() const override { return keychain; }
    // The return type has no way to say absent, so a default-built record stands for it;
    // identifierForVendor can return an empty optional instead.
    Hestora::Hestora::Id idfa() const override { return {}; }
    std::optional<Hestora::Hestora::Id> identifierForVendor() const override { return std::nullopt; }
    Hestora::Hestora::Id notBackuppableKeychainFileId() const override { return {}; }
    // Reports success without keeping the fetcher, so its id does not turn up in allIds.
    tl::expected<void, Foundation::Error> addIDFetcher(const std::string&, Hestora::Hestora::IdFetcher) override { return {}; }
    Hestora::IDFAAuthorizationStatus idfaAuthorizationStatus() const override {
        return Hestora::IDFAAuthorizationStatus::notDetermined;
    }
    // The callback is not called, so code that waits for the user's answer does not go on with
    // this fake.
    void requestTrackingAuthorization(std::function<void(Hestora::IDFAAuthorizationStatus)>) override {}
};

// Keeps what it is asked to record.
class RecordingEventManager final : public Tavlo::EventManager {
public:
    // Sessions, installs and user actions are kept in call order, one list for each kind, so the
    // order between kinds is lost. The remaining calls are accepted and leave no trace.
    std::vector<Tavlo::Tavlo::SessionSubtype> sessions;
    std::vector<Tavlo::Tavlo::InstallPayload> installs;
    std::vector<Tavlo::Tavlo::UserAction::Payload> userActions;

    void trackInstallEvent(const Tavlo::Tavlo::InstallPayload& payload) override { installs.push_back(payload); }
    void trackSession(const Tavlo::Tavlo::SessionSubtype& session) override { sessions.push_back(session); }
    void trackUserInfoUpdated(const Tavlo::Tavlo::UserInfoUpdated::Payload&) override {}
    void trackUserAction(const Tavlo::Tavlo::UserAction::Payload& payload) override { userActions.push_back(payload); }
    void trackCustomEvent(const std::string&, const Tavlo::Tavlo::CustomEvent::Payload&) override {}
    void trackDebugEvent(const Tavlo::Tavlo::DebugEvent::Payload&) override {}
    void trackExperimentSegmentsReceived() override {}
};

// Only the id and data vary. Tests spell out the fixed parts, the 1.5 timestamp, the app "qfx" and
// the user, in expected JSON, and the refused batch test relies on the user action type, so
// changing them here breaks those tests.
inline Tavlo::Tavlo::StoredEvent sampleEvent(std::string id, Mornel::JSONValue::Object data = {}) {
    return Tavlo::Tavlo::StoredEvent{Tavlo::Tavlo::EventType::userAction(), std::move(id), 1.5, std::nullopt, "qfx",
                                     Tavlo::Tavlo::User{{{"app_version", Mornel::JSONValue("1.0")}}, {{"keychain_id", "KC"}}},
                                     std::move(data)};
}

} // namespace TavloTesting
