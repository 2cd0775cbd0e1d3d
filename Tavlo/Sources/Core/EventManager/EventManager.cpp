/*
 * Turns tracked happenings into stored events, each with an id, a timestamp, its data and the user
 * as known at that moment. The track methods return at once while the manager is not enabled;
 * otherwise they gather the user and pass everything through insert to the storage. start must
 * come first, as it supplies the dependencies that all of this draws on.
 */
#include "Tavlo/Sources/Core/EventManager/EventManager.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Tavlo/Sources/Core/Helpers/Console.hpp"
#include "Tavlo/Sources/Core/EventManager/SessionEvent.hpp"
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"

namespace Tavlo {

std::map<std::string, std::string> allIds(const Hestora::HestoraManager& idProvider) {
    std::map<std::string, std::string> ids;
    for (const auto& [name, id] : idProvider.allIds()) ids.emplace(name, id.id);
    return ids;
}

namespace Tavlo {

// Stops the program if start has not been called. The track methods check isEnabled_ before they
// get here, but tavloUser does not.
const EventManagerDependencies& EventManagerImpl::dependencies() const {
    if (!unwrappedDependencies_) Runtime::fatalError("Call start before using the event manager");
    return *unwrappedDependencies_;
}

// A further call replaces the earlier dependencies. The flag is set after they are in place.
void EventManagerImpl::start(EventManagerDependencies dependencies) {
    unwrappedDependencies_ = std::move(dependencies);
    isEnabled_ = true;
}

User EventManagerImpl::tavloUser() const {
    const auto& deps = dependencies();
    // Read afresh for each event, so an event keeps the user info and ids of its own time even if
    // they change later.
    return User{userInfo(*deps.secretsStorage).data, allIds(*deps.idProvider)};
}

void EventManagerImpl::insert(EventType type, std::string id, double timestamp, User user, JSONDictionary data) {
    dependencies().storage->insert(
        StoredEvent{std::move(type), std::move(id), timestamp, std::nullopt, dependencies().qfxID, std::move(user), std::move(data)});
}

void EventManagerImpl::trackInstallEvent(const InstallPayload& payload) {
    if (!isEnabled_) return;
    auto user = tavloUser();
    // The event object takes over the user and works out the id, timestamp and data, which are
    // then moved on into the stored event.
    InstallEvent event(payload, std::move(user), dependencies().storefrontProvider());
    insert(EventType::install(), event.id, event.timestamp, std::move(event.user), std::move(event.data));
}

void EventManagerImpl::trackSession(const SessionSubtype& session) {
    if (!isEnabled_) return;
    auto user = tavloUser();
    SessionEvent event(session, std::move(user), dependencies().storefrontProvider());
    insert(EventType::session(), event.id, event.timestamp, std::move(event.user), std::move(event.data));
}

void EventManagerImpl::trackUserInfoUpdated(const UserInfoUpdated::Payload& payload) {
    if (!isEnabled_) return;
    insert(EventType::userInfoUpdated(), payload.id.uuidString(), payload.timestamp, tavloUser(), payload.data());
}

void EventManagerImpl::trackUserAction(const UserAction::Payload& payload) {
    if (!isEnabled_) return;
    insert(EventType::userAction(), payload.id.uuidString(), payload.timestamp, tavloUser(), payload.data());
}

void EventManagerImpl::trackCustomEvent(const std::string& table, const CustomEvent::Payload& payload) {
    if (!isEnabled_) return;
    // An empty type cannot be read back: stored, it would make the stored
    // event unreadable and the service refuses it.
    if (table.empty()) {
        consoleLine("A custom event needs a table name: the event is not recorded");
        return;
    }
    insert(EventType::custom(table), payload.id.uuidString(), payload.timestamp, tavloUser(), payload.data);
}

void EventManagerImpl::trackDebugEvent(const DebugEvent::Payload& payload) {
    if (!isEnabled_) return;
    insert(EventType::debugEvent(), payload.id.uuidString(), payload.timestamp, tavloUser(), payload.data());
}

void EventManagerImpl::trackExperimentSegmentsReceived() {
    if (!isEnabled_) return;
    auto id = dependencies().uuidGenerator().uuidString();
    auto now = dependencies().now();
    // Shifts the time from the 2001 reference date to seconds since 1970: 0 becomes 978307200.
    insert(EventType::experimentSegmentsReceived(), std::move(id),
           now.timeIntervalSinceReferenceDate() + Foundation::Date::timeIntervalBetween1970AndReferenceDate, tavloUser(), {});
}

} // namespace Tavlo
} // namespace Tavlo
