/*
 * Turns facade calls into event payloads and stored user information, and wires the managers
 * together. start keeps the dependencies, then starts each manager with the ones it builds on,
 * writing the device and app facts in between. Event calls check enabled_, build a payload with a
 * fresh id and timestamp and hand it to the event manager. User information takes another path:
 * applyUserInfoUpdate writes it to secrets storage, compares the records before and after, and
 * tracks the difference. The code sits in a Tavlo namespace nested in another, so
 * ::Tavlo::userInfo means the store's free function, not the member.
 */
#include "Tavlo/Sources/Core/TavloManagerImpl.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Tavlo/Sources/Core/Helpers/Descriptors.hpp"
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"

namespace Tavlo {

// The local static is built on first use, so TavloNoop objects created during static
// initialization still get a valid id. The dereference relies on the literal being a well-formed
// UUID.
const Foundation::UUID& noopUUID() {
    static const Foundation::UUID uuid = *Foundation::UUID::uuidString("123e4567-e89b-12d3-a456-426614174000");
    return uuid;
}

std::shared_ptr<TavloManager> TavloManager::noop() { return std::make_shared<TavloNoop>(); }

namespace Tavlo {

namespace {
using Mornel::JSONValue;

// Date counts seconds from 1 January 2001 UTC, while payload timestamps count from 1970. The
// constant is the 978307200 seconds between them, so a reference-date value of 10 becomes
// 978307210.
double nowSince1970() {
    return Foundation::Date::now().timeIntervalSinceReferenceDate() + Foundation::Date::timeIntervalBetween1970AndReferenceDate;
}

JSONValue stringsArray(const std::vector<std::string>& texts) {
    JSONValue::Array array;
    for (const auto& text : texts) array.emplace_back(text);
    return JSONValue(std::move(array));
}
} // namespace

// Visits only the keys in newData and compares the record before the write with the one read back
// after it. A key found in neither record is lost: the write left no trace. A key whose old and
// new values differ, or that only one record has, is updated. With old {"device": {"type": "a"}}
// and new {"device": {"type": "b"}}, updatedKeys gets "device.type". Results are appended, so the
// caller passes empty vectors.
void extractChangedKeysFromDictionaries(const JSONDictionary& oldUserInfo, const JSONDictionary& newUserInfo,
                                        const JSONDictionary& newData, std::vector<std::string>& updatedKeys,
                                        std::vector<std::string>& lostKeys) {
    for (const auto& [key, value] : newData) {
        auto oldMember = oldUserInfo.find(key);
        auto newMember = newUserInfo.find(key);
        bool inOld = oldMember != oldUserInfo.end();
        bool inNew = newMember != newUserInfo.end();
        // Recursion needs objects on all three sides. When the sent value is an object but either
        // record has no object there, the key is reported whole, without nested paths.
        if (value.objectValue() && inOld && inNew && oldMember->second.objectValue() && newMember->second.objectValue()) {
            std::vector<std::string> nestedUpdated, nestedLost;
            extractChangedKeysFromDictionaries(*oldMember->second.objectValue(), *newMember->second.objectValue(),
                                               *value.objectValue(), nestedUpdated, nestedLost);
            for (const auto& nested : nestedUpdated) updatedKeys.push_back(key + "." + nested);
            for (const auto& nested : nestedLost) lostKeys.push_back(key + "." + nested);
        } else if (value.objectValue()) {
            (inOld || inNew ? updatedKeys : lostKeys).push_back(key);
        } else if (inOld && inNew && oldMember->second == newMember->second) {
            // The comparison is between the two records, not with the sent value, so resending
            // what is already stored reports nothing.
            continue;
        } else if (!inOld && !inNew) {
            lostKeys.push_back(key);
        } else {
            updatedKeys.push_back(key);
        }
    }
}

// The managers are only created here and do nothing useful until start hands them their
// dependencies. They are shared pointers because start also passes some of them to one another.
TavloManagerImpl::TavloManagerImpl()
    : netrove_(std::make_shared<TavloNetroveImpl>()), eventStorage_(std::make_shared<EventStorageImpl>()),
      eventManager_(std::make_shared<EventManagerImpl>()), installManager_(std::make_shared<InstallManagerImpl>()),
      sessionManager_(std::make_shared<SessionManagerImpl>()),
      synchronizationManager_(std::make_shared<SynchronizationManagerImpl>()),
      trackingConsent_(TrackingConsentManager::live()) {}

// Stops the process when start has not run. The reference stays valid only while
// unwrappedDependencies_ keeps the same object.
const TavloDependencies& TavloManagerImpl::dependencies() const {
    if (!unwrappedDependencies_) Runtime::fatalError("Call start before using Tavlo");
    return *unwrappedDependencies_;
}

void TavloManagerImpl::start(std::shared_ptr<TavloDependencies> dependencies) {
    // Must come first: configureUserInfo below reaches the dependencies through dependencies(),
    // which is fatal while this pointer is null.
    unwrappedDependencies_ = std::move(dependencies);
    const auto& deps = *unwrappedDependencies_;
    // One id per start, kept for the life of the process and stamped on user actions.
    currentProcessId_ = deps.uuidProvider();
    enabled_ = true;

    // The library's reports reach the host's monitoring client under "tavlo".
    const auto monitoring = MonitoringClient::over(deps.quivet.scoped({"tavlo"}));
    netrove_->start(NetroveDependencies{deps.baseURL, deps.secondaryURLs, deps.urlSession, deps.kvStorage,
                                        deps.isTestEnvironment, deps.qfxID, deps.tavloVersion, deps.kestrinKey,
                                        deps.idProvider->userdefaultsId().id, monitoring});
    // Storage starts ahead of the event manager, which receives it as its storage, and of the
    // synchronization manager, which receives it too.
    eventStorage_->start(EventStorageDependencies{deps.backgroundChecker, deps.scheduler, deps.eventStorageQueue,
                                                  deps.kvStorage, deps.sessionListener, monitoring});
    EventManagerDependencies eventDependencies;
    eventDependencies.storage = eventStorage_;
    eventDependencies.idProvider = deps.idProvider;
    eventDependencies.secretsStorage = deps.secretsStorage;
    eventDependencies.qfxID = deps.qfxID;
    // A missing provider is replaced by one that returns an empty optional, so the event manager
    // is always given something it can call.
    eventDependencies.storefrontProvider = deps.storefrontProvider ? deps.storefrontProvider
                                                                   : [] { return std::optional<Storefront>(); };
    eventManager_->start(std::move(eventDependencies));
    // The event manager has to be running by now, because a changed app version or locale makes
    // this call track a user information event.
    configureUserInfo();
    InstallManagerDependencies installDependencies;
    installDependencies.kvStorage = deps.kvStorage;
    installDependencies.secretsStorage = deps.secretsStorage;
    installDependencies.idProvider = deps.idProvider;
    installDependencies.currentAppVersion = deps.currentAppVersion;
    installDependencies.currentBundleVersion = deps.bundleVersion;
    installDependencies.eventManager = eventManager_;
    if (deps.documentDirectoryCreationTimestamp)
        installDependencies.documentDirectoryCreationTimestamp = deps.documentDirectoryCreationTimestamp;
    installDependencies.installedBeforeTavlo = deps.installedBeforeTavlo;
    installManager_->start(std::move(installDependencies));
    sessionManager_->start(SessionManagerDependencies{deps.backgroundChecker, eventManager_, !deps.isTestEnvironment,
                                                      deps.kvStorage, deps.scheduler, deps.timeProvider,
                                                      deps.uuidProvider, deps.sessionListener, deps.sessionCounter});
    // Started after the storage it takes events from and the network object it is given.
    synchronizationManager_->start(SynchronizationManagerDependencies{eventStorage_, deps.sessionListener,
                                                                      deps.backgroundTaskScheduler, netrove_,
                                                                      deps.scheduler, deps.syncQueue,
                                                                      deps.syncOnSessionEnd, monitoring, {}});
    // Until this loads the consents, canTrackUserAction answers false, so user actions are refused
    // rather than tracked without a known consent.
    trackingConsent_.start(deps.kvStorage);
}

// Refreshes the app, locale, time zone and device facts in one update, so a start where several
// changed yields one event listing them together.
void TavloManagerImpl::configureUserInfo() {
    const auto& deps = dependencies();
    deleteDeviceName(*deps.secretsStorage);
    // Runs before the update so that a bundle version stored as a number does not look like a
    // change. A stored 42 becomes "42" here and then equals the string written below.
    ensureBundleVersionIsString(*deps.secretsStorage);
    // One instant serves both the offset and the daylight saving flag, so the two cannot disagree
    // around a clock change.
    auto now = Foundation::Date::now();
    JSONDictionary data{{frozenAppKey, JSONValue()}};
    // Region, language and library version are added only when known. An absent key is left out of
    // the update, so a value stored earlier stays in the record.
    if (auto region = deps.locale.regionCode()) data.emplace(countryUserInfoKey, JSONValue(*region));
    if (auto language = languageIdentifier(deps.locale.identifier())) data.emplace(languageUserInfoKey, JSONValue(*language));
    data.emplace(localeUserInfoKey, JSONValue(deps.locale.identifier()));
    data.emplace(appVersionUserInfoKey, JSONValue(deps.currentAppVersion));
    data.emplace(bundleVersionUserInfoKey, JSONValue(deps.bundleVersion));
    data.emplace(timezoneUserInfoKey,
                 JSONValue(JSONDictionary{{secondsUserInfoKey, JSONValue(deps.timeZone.secondsFromGMT(now))},
                                          {timeZoneNameUserInfoKey, JSONValue(deps.timeZone.identifier())},
                                          {daylighSavingUserInfoKey, JSONValue(deps.timeZone.isDaylightSavingTime(now))}}));
    const auto& device = deps.device;
    // An empty language list gives an empty string for the first language and an empty array for
    // the full list; front() on an empty vector would be undefined.
    data.emplace(deviceUserInfoKey,
                 JSONValue(JSONDictionary{
                     {iosVersionUserInfoKey, JSONValue(device.systemVersion)},
                     {typeUserInfoKey, JSONValue(device.model)},
                     {platformUserInfoKey, JSONValue(device.platform)},
                     {deviceLanguageUserInfoKey,
                      JSONValue(device.preferredLanguages.empty() ? std::string() : device.preferredLanguages.front())},
                     {deviceAllLanguagesUserInfoKey, stringsArray(device.preferredLanguages)}}));
    if (deps.libraryVersion) data.emplace(libVersionInfoKey, JSONValue(*deps.libraryVersion));
    applyUserInfoUpdate(data);
}

// The single path by which this class writes user information after the cleanup steps. It needs
// the record from before the write as well as the one read back, since the difference decides what
// is tracked.
void TavloManagerImpl::applyUserInfoUpdate(const JSONDictionary& data) {
    auto& storage = *dependencies().secretsStorage;
    // Held over the read, the write and the tracking, so another thread's update cannot slip in
    // and have its changes credited to this call. The store functions take the same mutex again,
    // which works because it is recursive.
    std::lock_guard lock(userInfoMonitor(storage));
    auto oldUserInfo = ::Tavlo::userInfo(storage).data;
    auto newUserInfo = ::Tavlo::updateUserInfo(storage, data);
    trackUserInfoUpdated(oldUserInfo, newUserInfo, data);
}

void TavloManagerImpl::trackUserInfoUpdated(const JSONDictionary& oldUserInfo, const JSONDictionary& newUserInfo,
                                            const JSONDictionary& newData) {
    std::vector<std::string> updatedKeys, lostKeys;
    extractChangedKeysFromDictionaries(oldUserInfo, newUserInfo, newData, updatedKeys, lostKeys);
    // An update that changed nothing sends no event, so repeated starts with the same facts stay
    // quiet.
    if (updatedKeys.empty() && lostKeys.empty()) return;
    eventManager_->trackUserInfoUpdated(
        UserInfoUpdated::Payload{oldUserInfo, newUserInfo, updatedKeys, lostKeys, Foundation::UUID(), nowSince1970()});
    // Lost keys also produce a warning, since they mean the storage did not keep what was written.
    if (lostKeys.empty()) return;
    DebugEvent::Payload report;
    report.severity = Severity::warning;
    report.message = "UserInfoUpdated_LostKeys";
    report.category = "tavlo_automatic";
    report.info = {{"lost_keys", stringsArray(lostKeys)}};
    // File, line and function describe this reporting spot, not the code that asked for the
    // update.
    report.file = __FILE__;
    report.function = "trackUserInfoUpdated(oldUserInfo:newUserInfo:newData:eventManager:)";
    report.line = __LINE__;
    report.id = Foundation::UUID();
    report.timestamp = nowSince1970();
    eventManager_->trackDebugEvent(report);
}

JSONDictionary TavloManagerImpl::sessionData() { return sessionManager_->currentSession().sessionData; }
TavloDictionary TavloManagerImpl::sessionDataTavloValue() { return toTavloValue(sessionData()); }
JSONDictionary TavloManagerImpl::userInfo() { return ::Tavlo::userInfo(*dependencies().secretsStorage).data; }
TavloDictionary TavloManagerImpl::userInfoTavloValue() { return toTavloValue(userInfo()); }
std::optional<double> TavloManagerImpl::firstInstallTimestamp() { return installManager_->firstInstallTimestamp(); }
std::string TavloManagerImpl::keychainId() { return dependencies().idProvider->keychainId().id; }
std::string TavloManagerImpl::userDefaultsId() { return dependencies().idProvider->userdefaultsId().id; }
Foundation::UUID TavloManagerImpl::currentSessionId() { return sessionManager_->currentSession().id; }
bool TavloManagerImpl::installedBeforeTavlo() { return dependencies().installedBeforeTavlo; }

// Fatal before start, as no id has been drawn yet.
Foundation::UUID TavloManagerImpl::currentProcessId() {
    if (!currentProcessId_) Runtime::fatalError("Call start before using Tavlo");
    return *currentProcessId_;
}

void TavloManagerImpl::addSessionData(const std::string& key, const TavloValue& value) {
    if (enabled_) sessionManager_->addSessionData(value.toJSONValue(), key);
}

void TavloManagerImpl::updateSessionData(const TavloDictionary& with) {
    if (!enabled_) return;
    // Starts from the current session's data and lays the new values over it: {"a": 1, "b": 2}
    // updated with {"b": 3} passes on {"a": 1, "b": 3}.
    auto merged = sessionData();
    for (const auto& [key, value] : with) merged.insert_or_assign(key, value.toJSONValue());
    sessionManager_->updateSessionData(merged);
}

// Not gated by enabled_, so calling this before start is fatal through dependencies().
void TavloManagerImpl::addUserInfo(const std::string& key, const TavloValue& value) {
    applyUserInfoUpdate({{key, value.toJSONValue()}});
}

void TavloManagerImpl::updateUserInfo(const TavloDictionary& with) { applyUserInfoUpdate(toJSONValue(with)); }

void TavloManagerImpl::trackUserAction(const std::string& name, const TavloDictionary& data) {
    auto info = toJSONValue(data);
    // Taken at entry, so the time since session start reflects the call and not the checks that
    // follow.
    auto now = Foundation::Date::now();
    if (!enabled_) return;
    // Needs the action's name, because technical and profiling-only names follow different consent
    // rules.
    if (!trackingConsent_.canTrackUserAction(name)) return;
    bool inBackground = dependencies().backgroundChecker.isInBackground();
    UserAction::Payload payload;
    payload.actionKind = name;
    payload.actionInfo = std::move(info);
    payload.processId = currentProcessId();
    payload.isBackgroundEvent = inBackground;
    // A background action belongs to no current foreground session, so it carries the last
    // foreground session's id and no seconds from start. In the foreground, a session begun at 100
    // s and a call at 112.5 s give 12.5.
    if (inBackground) {
        payload.lastForegroundSessionId = sessionManager_->lastForegroundSession().id;
    } else {
        auto session = sessionManager_->currentSession();
        payload.sessionId = session.id;
        payload.secondsFromSessionStart = now.timeIntervalSince(session.startDate);
    }
    payload.id = Foundation::UUID();
    payload.timestamp = nowSince1970();
    eventManager_->trackUserAction(payload);
}

void TavloManagerImpl::trackCustomEvent(const std::string& in, const TavloDictionary& data) {
    if (!enabled_) return;
    // Custom events sent while the app is in the background are dropped, unlike user actions,
    // which are kept and marked.
    if (dependencies().backgroundChecker.isInBackground()) return;
    eventManager_->trackCustomEvent(in, CustomEvent::Payload{toJSONValue(data), Foundation::UUID(), nowSince1970()});
}

// Forwards to trackDebugEvent, which does the enabled_ check. The location fields point at this
// function, as the caller's place is not passed in.
void TavloManagerImpl::trackLog(const std::string& name, Severity severity, const TavloDictionary& data) {
    trackDebugEvent({.severity = severity,
                     .message = name,
                     .category = "track_log_legacy",
                     .info = data,
                     .file = __FILE__,
                     .function = "trackLog(name:severity:data:)",
                     .line = __LINE__});
}

void TavloManagerImpl::trackDebugEvent(const DebugEventReport& report) {
    if (!enabled_) return;
    // The payload is filled by position, so this order must match the order of its fields.
    eventManager_->trackDebugEvent(DebugEvent::Payload{report.severity, report.message, report.category, report.domain,
                                                       report.code, report.type, report.description,
                                                       toJSONValue(report.info), report.file, report.function,
                                                       report.line, Foundation::UUID(), nowSince1970()});
}

// The whole "experiment" object is replaced, so a segment missing from this call leaves the
// record. Sending {"paywall": 2} for the first time stores {"experiment": {"paywall": 2}}. The
// received event follows the write and is sent even when nothing changed.
void TavloManagerImpl::trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>& segments) {
    JSONDictionary experiments;
    for (const auto& [name, segment] : segments) experiments.emplace(name, JSONValue(static_cast<long long>(segment)));
    applyUserInfoUpdate({{experimentUserInfoKey, JSONValue(std::move(experiments))}});
    eventManager_->trackExperimentSegmentsReceived();
}

// Returns early only if a boolean equal to newValue is stored, which saves a write. A missing key
// or a value of another type is overwritten.
void TavloManagerImpl::isBaselineUserDidChange(bool newValue) {
    auto stored = userInfo();
    auto member = stored.find(isBaselineKey);
    if (member != stored.end() && member->second.boolValue() && *member->second.boolValue() == newValue) return;
    applyUserInfoUpdate({{isBaselineKey, JSONValue(newValue)}});
}

void TavloManagerImpl::setAnalyticsTrackingConsent(bool value) { trackingConsent_.setAnalyticsTrackingConsent(value); }
void TavloManagerImpl::setProfilingTrackingConsent(bool value) { trackingConsent_.setProfilingTrackingConsent(value); }
void TavloManagerImpl::addTechnicalEvents(const std::set<std::string>& names) { trackingConsent_.addTechnicalEvents(names); }
void TavloManagerImpl::addProfilingOnlyEvents(const std::set<std::string>& names) {
    trackingConsent_.addProfilingOnlyEvents(names);
}

} // namespace Tavlo
} // namespace Tavlo
