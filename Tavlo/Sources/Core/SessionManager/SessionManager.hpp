#pragma once

#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/BackgroundChecker.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/SessionListener.hpp"
#include "Tavlo/Sources/Core/EventManager/EventManager.hpp"
#include "Tavlo/Sources/Core/SessionManager/Session.hpp"
#include "Tavlo/Sources/Core/SessionManager/SessionCounter.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Tavlo {

class SessionManager {
public:
    virtual ~SessionManager() = default;
    virtual Tavlo::Session currentSession() = 0;
    virtual Tavlo::Session lastForegroundSession() = 0;
    virtual void addSessionData(const Mornel::JSONValue& data, const std::string& key) = 0;
    virtual void removeSessionData(const std::string& key) = 0;
    virtual void updateSessionData(const Tavlo::JSONDictionary& data) = 0;
};

namespace Tavlo {

struct SessionManagerDependencies {
    BackgroundChecker backgroundChecker;
    std::shared_ptr<EventManager> eventManager;
    bool isProduction = false;
    std::shared_ptr<Stovra::KVStorage> kvStorage;
    std::shared_ptr<Oclund::Scheduler> scheduler;
    Oclund::TimeProvider timeProvider = Oclund::TimeProvider::live();
    std::function<Foundation::UUID()> uuidProvider;
    SessionListener sessionListener;
    // Where each tick's seconds go; without one they go to the user defaults
    // (which then write their file every second).
    std::shared_ptr<SessionCounter> counter;
};

// Starts and ends sessions, keeps the open one in the user defaults and
// reports an end left open by a crash at the next start. The counter key holds
// 0 from a start; the seconds of each tick go to the session counter, which a
// crashed run leaves for the next start to read. Create it with
// std::make_shared.
class SessionManagerImpl final : public SessionManager, public std::enable_shared_from_this<SessionManagerImpl> {
public:
    static const Stovra::KVStorageKey<Session> lastSessionKVKey;            // "Tavlo-Last-Session"
    static const Stovra::KVStorageKey<Session> lastForegroundSessionKVKey;  // "Tavlo-Last-Foreground-Session"
    static const Stovra::KVStorageKey<double> lastCounterKVKey;             // "Tavlo-Last-Session-Counter"

    SessionManagerImpl() = default;
    ~SessionManagerImpl() override;

    void start(SessionManagerDependencies dependencies);
    Session currentSession() override;
    Session lastForegroundSession() override;
    void addSessionData(const Mornel::JSONValue& data, const std::string& key) override;
    void removeSessionData(const std::string& key) override;
    void updateSessionData(const JSONDictionary& data) override;

    void trackStartSession();
    void trackEndSession();
    void timerTicked();

private:
    const SessionManagerDependencies& dependencies() const;
    std::optional<Session> storedSession() const;
    void store(const Session& session);
    Session createSession() const;
    bool automaticStartAllowed() const;
    void reportStart(const Session& session);
    void reportEnd(const SessionEndPayload& payload);
    std::optional<SessionEndPayload> computeLastSessionEndData() const;
    void startTimer();
    void changeSessionData(const std::function<void(JSONDictionary&)>& change);

    std::recursive_mutex mutex_;
    Oclund::CancelOperation cancellable_;
    std::optional<SessionManagerDependencies> unwrappedDependencies_;
    std::optional<SessionListener::CancelToken> startListenerToken_;
    std::optional<SessionListener::CancelToken> endListenerToken_;
};

} // namespace Tavlo
} // namespace Tavlo
