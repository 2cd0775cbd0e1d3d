/*
 * Declares the working TavloManager along with the keys under which user information is stored.
 * One object owns the managers, the consent rules and the dependencies given to start, and
 * forwards each call to whichever of them handles it. Session data goes to the session manager,
 * events to the event manager, and user information to secrets storage through a private update
 * path that also tracks changes. Most of that depends on start having run, since the dependencies
 * and process id are empty before it.
 */
#pragma once

#include "Tavlo/Sources/Core/EventManager/EventManager.hpp"
#include "Tavlo/Sources/Core/InstallManager/InstallManager.hpp"
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"
#include "Tavlo/Sources/Core/SessionManager/SessionManager.hpp"
#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"
#include "Tavlo/Sources/Core/SyncManager/SynchronizationManager.hpp"
#include "Tavlo/Sources/Core/TavloDependencies.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"
#include "Tavlo/Sources/Core/TrackingConsent/TrackingConsentManager.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavlo::Tavlo {

// User-information keys.
inline constexpr const char* frozenAppKey = "is_frozen_app";
// Written only when the locale has a region code, so the record may lack it.
inline constexpr const char* countryUserInfoKey = "country";
inline constexpr const char* languageUserInfoKey = "app_language";
inline constexpr const char* localeUserInfoKey = "locale";
inline constexpr const char* appVersionUserInfoKey = "app_version";
// Kept as a string; a number found under this key is converted at start before the new value is
// compared with it.
inline constexpr const char* bundleVersionUserInfoKey = "bundle_version";
inline constexpr const char* timezoneUserInfoKey = "timezone";
// This key and the next two are members of the "timezone" object, not top-level keys, and are
// reported as paths such as "timezone.seconds".
inline constexpr const char* secondsUserInfoKey = "seconds";
// The cleanup that removes "name" looks only inside "device", so this one is left alone.
inline constexpr const char* timeZoneNameUserInfoKey = "name";
inline constexpr const char* daylighSavingUserInfoKey = "daylight_saving";
inline constexpr const char* deviceUserInfoKey = "device";
// From here to "all_languages" the keys are members of the "device" object.
inline constexpr const char* iosVersionUserInfoKey = "ios_version";
inline constexpr const char* typeUserInfoKey = "type";
inline constexpr const char* platformUserInfoKey = "platform";
inline constexpr const char* deviceLanguageUserInfoKey = "language";
inline constexpr const char* deviceAllLanguagesUserInfoKey = "all_languages";
inline constexpr const char* libVersionInfoKey = "tavlo_lib_version";
// The store's migration writes the same key as a literal, so the two must change together.
inline constexpr const char* experimentUserInfoKey = "experiment";
inline constexpr const char* isBaselineKey = "is_baseline";
inline constexpr const char* searchAdsKey = "search_ads";

// The keys the update changed and lost; nested keys as paths joined by ".".
void extractChangedKeysFromDictionaries(const JSONDictionary& oldUserInfo, const JSONDictionary& newUserInfo,
                                        const JSONDictionary& newData, std::vector<std::string>& updatedKeys,
                                        std::vector<std::string>& lostKeys);

// The facade: owns the managers, starts them in order and turns calls into
// payloads. Create it with std::make_shared.
class TavloManagerImpl final : public TavloManager {
public:
    TavloManagerImpl();

    TavloDictionary sessionDataTavloValue() override;
    // The JSON form that sessionDataTavloValue converts; updateSessionData also uses it as the
    // base for its merge.
    JSONDictionary sessionData();
    TavloDictionary userInfoTavloValue() override;
    // Reads the record from secrets storage on each call instead of caching it. The first read may
    // migrate the older record.
    JSONDictionary userInfo();
    std::optional<double> firstInstallTimestamp() override;
    std::string keychainId() override;
    std::string userDefaultsId() override;
    Foundation::UUID currentSessionId() override;
    Foundation::UUID currentProcessId() override;
    bool installedBeforeTavlo() override;

    void start(std::shared_ptr<TavloDependencies> dependencies) override;
    void addSessionData(const std::string& key, const TavloValue& value) override;
    void updateSessionData(const TavloDictionary& with) override;
    void addUserInfo(const std::string& key, const TavloValue& value) override;
    void updateUserInfo(const TavloDictionary& with) override;
    void trackUserAction(const std::string& name, const TavloDictionary& data) override;
    void trackCustomEvent(const std::string& in, const TavloDictionary& data) override;
    void trackLog(const std::string& name, Severity severity, const TavloDictionary& data) override;
    void trackDebugEvent(const DebugEventReport& report) override;
    void trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>& segments) override;
    void isBaselineUserDidChange(bool newValue) override;
    void setAnalyticsTrackingConsent(bool value) override;
    void setProfilingTrackingConsent(bool value) override;
    void addTechnicalEvents(const std::set<std::string>& names) override;
    void addProfilingOnlyEvents(const std::set<std::string>& names) override;

    // These return references to members, valid only as long as this object; copy the shared_ptr
    // to keep a manager longer.
    const std::shared_ptr<TavloNetroveImpl>& netrove() const { return netrove_; }
    const std::shared_ptr<EventStorageImpl>& eventStorage() const { return eventStorage_; }
    const std::shared_ptr<SessionManagerImpl>& sessionManager() const { return sessionManager_; }

private:
    // Fatal before start, so code that must tolerate an early call checks enabled_ first.
    const TavloDependencies& dependencies() const;
    void configureUserInfo();
    // Go through this rather than the store's update function, or the change will not be tracked.
    void applyUserInfoUpdate(const JSONDictionary& data);
    void trackUserInfoUpdated(const JSONDictionary& oldUserInfo, const JSONDictionary& newUserInfo,
                              const JSONDictionary& newData);

    std::shared_ptr<TavloNetroveImpl> netrove_;
    std::shared_ptr<EventStorageImpl> eventStorage_;
    // Shared with the install and session managers, which send their own events through it.
    std::shared_ptr<EventManagerImpl> eventManager_;
    std::shared_ptr<InstallManagerImpl> installManager_;
    std::shared_ptr<SessionManagerImpl> sessionManager_;
    std::shared_ptr<SynchronizationManagerImpl> synchronizationManager_;
    // Atomic because tracking calls on other threads read it while start sets it. Once true it is
    // not reset.
    std::atomic<bool> enabled_{false};
    // Built by live() in the constructor, so names can be added before start; the consents
    // themselves are loaded by start.
    TrackingConsentManager trackingConsent_;
    // Null until start. The managers are given individual dependencies from it, not this pointer.
    std::shared_ptr<TavloDependencies> unwrappedDependencies_;
    // Empty until start draws an id from uuidProvider.
    std::optional<Foundation::UUID> currentProcessId_;
};

} // namespace Tavlo::Tavlo
