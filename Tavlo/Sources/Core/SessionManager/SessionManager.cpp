/*
 * Keeps at most one open session in key-value storage, where the stored entry is itself the sign
 * that a session is open. Starting writes the entry and then reports the start; ending reports the
 * end and then removes the entry, so one found by start was left by a run that did not close it. A
 * one-second timer records the running length, which becomes the duration of such a left-over
 * session. start has to run first, since the other methods stop the program without its
 * dependencies. The mutex is recursive because the locked methods call one another.
 */
#include "Tavlo/Sources/Core/SessionManager/SessionManager.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"

namespace Tavlo::Tavlo {

namespace {
double secondsSince1970(const Foundation::Date& date) {
    return date.timeIntervalSinceReferenceDate() + Foundation::Date::timeIntervalBetween1970AndReferenceDate;
}
} // namespace

const Stovra::KVStorageKey<Session> SessionManagerImpl::lastSessionKVKey("Tavlo-Last-Session");
// reportEnd leaves this entry in place, so the session can still be read after it has ended.
const Stovra::KVStorageKey<Session> SessionManagerImpl::lastForegroundSessionKVKey("Tavlo-Last-Foreground-Session");
const Stovra::KVStorageKey<double> SessionManagerImpl::lastCounterKVKey("Tavlo-Last-Session-Counter");

SessionManagerImpl::~SessionManagerImpl() {
    if (cancellable_) cancellable_();
    if (!unwrappedDependencies_) return;
    if (startListenerToken_) unwrappedDependencies_->sessionListener.detachSessionStart(*startListenerToken_);
    if (endListenerToken_) unwrappedDependencies_->sessionListener.detachSessionEnd(*endListenerToken_);
}

const SessionManagerDependencies& SessionManagerImpl::dependencies() const {
    if (!unwrappedDependencies_) Runtime::fatalError("Call start before using the SessionManager");
    return *unwrappedDependencies_;
}

std::optional<Session> SessionManagerImpl::storedSession() const {
    return dependencies().kvStorage->get(lastSessionKVKey, Foundation::JSONDecoder());
}

void SessionManagerImpl::store(const Session& session) {
    auto& storage = *dependencies().kvStorage;
    storage.set(session, lastSessionKVKey, Foundation::JSONEncoder());
    storage.set(session, lastForegroundSessionKVKey, Foundation::JSONEncoder());
}

Session SessionManagerImpl::createSession() const {
    Session session;
    session.id = dependencies().uuidProvider();
    session.startDate = dependencies().timeProvider.time();
    return session;
}

bool SessionManagerImpl::automaticStartAllowed() const {
    const auto& deps = dependencies();
    return !deps.sessionListener.disableAutomaticSession && !deps.backgroundChecker.isInBackground();
}

void SessionManagerImpl::reportStart(const Session& session) {
    // A crashed run falls back to this zero when the counter has no value for its session.
    dependencies().kvStorage->set(0.0, lastCounterKVKey);
    if (dependencies().counter) dependencies().counter->set(session.id, 0);
    dependencies().eventManager->trackSession(SessionSubtype::start({session.id, secondsSince1970(session.startDate)}));
}

void SessionManagerImpl::reportEnd(const SessionEndPayload& payload) {
    // Reported before the entry goes: a stop in between leaves the session stored, and the next
    // start reports its end again instead of losing it.
    dependencies().eventManager->trackSession(SessionSubtype::end(payload));
    dependencies().kvStorage->remove(lastSessionKVKey);
    dependencies().kvStorage->remove(lastCounterKVKey);
    if (dependencies().counter) dependencies().counter->clear();
}

std::optional<SessionEndPayload> SessionManagerImpl::computeLastSessionEndData() const {
    auto stored = storedSession();
    if (!stored) return std::nullopt;
    SessionEndPayload payload;
    payload.sessionStartId = stored->id;
    payload.sessionData = stored->sessionData;
    if (!stored->endDate) {
        payload.crashed = true;
        const auto& counter = dependencies().counter;
        // The counter answers only for this session's id; failing that the stored key is used, and
        // -1 stands for a length that was not recorded. With 42 in the counter the duration is 42;
        // with no counter value and the key still at 0 from the start, it is 0.
        std::optional<double> seconds = counter ? counter->seconds(stored->id) : std::nullopt;
        if (!seconds) seconds = dependencies().kvStorage->get(lastCounterKVKey);
        payload.duration = seconds.value_or(-1);
    } else {
        payload.crashed = false;
        payload.duration = stored->endDate->timeIntervalSince(stored->startDate);
    }
    payload.id = Foundation::UUID();
    payload.sessionEndTimestamp = secondsSince1970(Foundation::Date::now());
    return payload;
}

void SessionManagerImpl::start(SessionManagerDependencies dependencies) {
    std::lock_guard lock(mutex_);
    unwrappedDependencies_ = std::move(dependencies);
    // The left-over end goes first: storing a new session would overwrite the entry it is computed
    // from, and reportEnd would then remove the new entry and clear its counter.
    if (auto leftOver = computeLastSessionEndData()) reportEnd(*leftOver);
    if (automaticStartAllowed()) {
        store(createSession());
        reportStart(currentSession());
    }
    startTimer();
    std::weak_ptr<SessionManagerImpl> weak = weak_from_this();
    startListenerToken_ = unwrappedDependencies_->sessionListener.onSessionStart([weak] {
        if (auto self = weak.lock()) self->trackStartSession();
    });
    endListenerToken_ = unwrappedDependencies_->sessionListener.onSessionEnd([weak] {
        if (auto self = weak.lock()) self->trackEndSession();
    });
}

Session SessionManagerImpl::currentSession() {
    std::lock_guard lock(mutex_);
    if (auto stored = storedSession()) return *stored;
    auto session = createSession();
    if (automaticStartAllowed()) {
        store(session);
        reportStart(session);
    }
    // When automatic starts are not allowed and nothing is open, the session returned is neither
    // stored nor reported, so the next call makes another one.
    return session;
}

Session SessionManagerImpl::lastForegroundSession() {
    std::lock_guard lock(mutex_);
    if (auto stored = dependencies().kvStorage->get(lastForegroundSessionKVKey, Foundation::JSONDecoder())) return *stored;
    return currentSession();
}

void SessionManagerImpl::startTimer() {
    // Cancels the earlier timer first, so that a restart does not leave two of them ticking.
    if (cancellable_) cancellable_();
    std::weak_ptr<SessionManagerImpl> weak = weak_from_this();
    auto second = Dispatch::DispatchTimeInterval::seconds(1);
    cancellable_ = dependencies().scheduler->schedule(second, second, [weak](const Oclund::CancelOperation&) {
        if (auto self = weak.lock()) self->timerTicked();
    });
}

void SessionManagerImpl::timerTicked() {
    std::lock_guard lock(mutex_);
    auto session = currentSession();
    // Measured from the start date rather than counted up, so a missed tick leaves no lasting
    // error: a tick 9 seconds after the start records 9 even if the one before recorded 5.
    const double seconds = dependencies().timeProvider.time().timeIntervalSince(session.startDate);
    if (const auto& counter = dependencies().counter) counter->set(session.id, seconds);
    else dependencies().kvStorage->set(seconds, lastCounterKVKey);
}

void SessionManagerImpl::trackEndSession() {
    std::lock_guard lock(mutex_);
    if (cancellable_) cancellable_();
    auto stored = storedSession();
    if (!stored) return;
    SessionEndPayload payload;
    payload.sessionStartId = stored->id;
    payload.crashed = false;
    payload.duration = dependencies().timeProvider.time().timeIntervalSince(stored->startDate);
    payload.sessionData = stored->sessionData;
    payload.id = Foundation::UUID();
    payload.sessionEndTimestamp = secondsSince1970(Foundation::Date::now());
    reportEnd(payload);
}

void SessionManagerImpl::trackStartSession() {
    std::lock_guard lock(mutex_);
    // An open session is closed as not crashed before the new one is stored, since both use the
    // same entry. That also cancels the timer, hence the restart below.
    if (storedSession()) trackEndSession();
    store(createSession());
    reportStart(currentSession());
    startTimer();
}

void SessionManagerImpl::changeSessionData(const std::function<void(JSONDictionary&)>& change) {
    // One lock covers reading, changing and storing, so that edits from two threads do not
    // overwrite each other; `change` runs while it is held.
    std::lock_guard lock(mutex_);
    auto session = currentSession();
    change(session.sessionData);
    store(session);
}

void SessionManagerImpl::addSessionData(const Mornel::JSONValue& data, const std::string& key) {
    changeSessionData([&](JSONDictionary& members) { members.insert_or_assign(key, data); });
}

void SessionManagerImpl::removeSessionData(const std::string& key) {
    changeSessionData([&](JSONDictionary& members) { members.erase(key); });
}

void SessionManagerImpl::updateSessionData(const JSONDictionary& data) {
    changeSessionData([&](JSONDictionary& members) {
        // Merges rather than replaces: {a: 1, b: 2} updated with {b: 3, c: 4} becomes {a: 1, b: 3,
        // c: 4}.
        for (const auto& [key, value] : data) members.insert_or_assign(key, value);
    });
}

} // namespace Tavlo::Tavlo
