/*
 * Declares how the library's events get recorded: an abstract interface that callers such as the
 * install manager hold, and an implementation that takes its collaborators in start rather than in
 * a constructor. Each track method receives a typed payload, or nothing for the segments event.
 * The private insert takes the common parts of an event, so the different payload types can meet
 * in one stored form.
 */
#pragma once

#include "Hestora/Sources/HestoraManager.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Tavlo/Sources/Core/EventManager/InstallEvent.hpp"
#include "Tavlo/Sources/Core/EventManager/Payloads.hpp"
#include "Tavlo/Sources/Core/Helpers/Storefront.hpp"
#include "Tavlo/Sources/Core/SessionManager/Session.hpp"
#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Tavlo {

// Every identifier of the identifier service, name to value.
std::map<std::string, std::string> allIds(const Hestora::HestoraManager& idProvider);

// Turns payloads into stored events for the pending storage.
class EventManager {
public:
    virtual ~EventManager() = default;
    // From the outer namespace, the qualifier Tavlo:: finds the nested Tavlo::Tavlo first, which
    // is where the payload types live.
    virtual void trackInstallEvent(const Tavlo::InstallPayload& payload) = 0;
    virtual void trackSession(const Tavlo::SessionSubtype& session) = 0;
    virtual void trackUserInfoUpdated(const Tavlo::UserInfoUpdated::Payload& payload) = 0;
    virtual void trackUserAction(const Tavlo::UserAction::Payload& payload) = 0;
    // EventType::rawValue stops the program when a custom type carries "Session",
    // "ExperimentSegmentReceived" or "Install", so those texts cannot serve as table names there.
    virtual void trackCustomEvent(const std::string& table, const Tavlo::CustomEvent::Payload& payload) = 0;
    virtual void trackDebugEvent(const Tavlo::DebugEvent::Payload& payload) = 0;
    virtual void trackExperimentSegmentsReceived() = 0;
};

namespace Tavlo {

struct EventManagerDependencies {
    std::shared_ptr<EventStorage> storage;
    std::shared_ptr<Hestora::HestoraManager> idProvider;
    std::shared_ptr<Stovra::SecretsStorage> secretsStorage;
    std::string qfxID;
    // A function rather than a value, so the storefront can be asked for when it is needed; an
    // empty result makes addStorefront add nothing.
    std::function<std::optional<Storefront>()> storefrontProvider;
    // The clock and the UUID source have working defaults, and a caller may replace them to get
    // fixed values.
    std::function<Foundation::Date()> now = [] { return Foundation::Date::now(); };
    std::function<Foundation::UUID()> uuidGenerator = [] { return Foundation::UUID(); };
};

class EventManagerImpl final : public EventManager {
public:
    void start(EventManagerDependencies dependencies);
    User tavloUser() const;

    void trackInstallEvent(const InstallPayload& payload) override;
    void trackSession(const SessionSubtype& session) override;
    void trackUserInfoUpdated(const UserInfoUpdated::Payload& payload) override;
    void trackUserAction(const UserAction::Payload& payload) override;
    void trackCustomEvent(const std::string& table, const CustomEvent::Payload& payload) override;
    void trackDebugEvent(const DebugEvent::Payload& payload) override;
    void trackExperimentSegmentsReceived() override;

private:
    const EventManagerDependencies& dependencies() const;
    // The arguments match the StoredEvent fields of the same names; request timestamp and app are
    // not among them.
    void insert(EventType type, std::string id, double timestamp, User user, JSONDictionary data);

    // Empty in a newly made object, because the dependencies come with start.
    std::optional<EventManagerDependencies> unwrappedDependencies_;
    std::atomic<bool> isEnabled_{false};
};

} // namespace Tavlo
} // namespace Tavlo
