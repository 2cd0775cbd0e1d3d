#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UserNotifications/UNNotificationRequest.hpp"
#include "Platform/UserNotifications/UNNotificationSettings.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace UserNotifications {

class UNUserNotificationCenter;

// What the app answers when notifications arrive. The centre calls it on the
// main queue. Without an override a notification is not presented while the
// app is in front, and a response is simply completed.
class UNUserNotificationCenterDelegate {
public:
    virtual ~UNUserNotificationCenterDelegate() = default;

    virtual void willPresent(UNUserNotificationCenter& center, const UNNotification& notification,
                             std::function<void(UNNotificationPresentationOptions)> completionHandler);
    virtual void didReceive(UNUserNotificationCenter& center, const UNNotificationResponse& response,
                            std::function<void()> completionHandler);
    // The person asked for the app's own notification settings (from a
    // notification, or from the system's settings when `notification` is null).
    virtual void openSettingsFor(UNUserNotificationCenter& center, const UNNotification* notification);
};

// Local notifications of the app.
//
// The authorisation is the person's answer once given, kept beside the
// pending requests (Authorization.json); before that the setting presets it:
// ZAVE_NOTIFICATION_AUTHORIZATION in the environment, else
// "ZaveNotificationAuthorization" in the main bundle's information
// ("notDetermined", "denied", "authorized", "provisional", "ephemeral"),
// "notDetermined" without one. A permission request while undecided shows
// the system's alert ("Don't Allow", "Allow") over the key window's front
// screen and answers when the person taps (without a window nothing is
// decided and it answers not granted); otherwise it answers at once, granted
// for the last three. Requests are accepted only while the app is
// authorised; a refusal for that reason is logged once.
//
// Pending requests are kept in Library/UserNotifications/PendingRequests.json
// of the sandbox, so they survive a restart. A request falls due when its
// trigger's date passes on the notification clock: the centre then delivers it
// on the main queue to the delegate's willPresent (there is no lock screen
// here: the app is always the one in front) and keeps it among the delivered
// notifications until the driver taps it (the delegate's didReceive) or it is
// removed. A request whose trigger never matches again (a date that has
// passed) stays pending and is never delivered. Completion handlers of the
// queries run on the calling thread before the call returns.
class UNUserNotificationCenter : public Foundation::NSObject {
public:
    // The process's centre, over the sandbox's store.
    static std::shared_ptr<UNUserNotificationCenter> current();
    // Where the process's centre keeps its pending requests.
    static std::filesystem::path defaultStorePath();

    // The delegate, held weakly.
    std::shared_ptr<UNUserNotificationCenterDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<UNUserNotificationCenterDelegate>& delegate);
    // Calls `onChange` after every change of the delegate, for as long as the
    // returned token is kept.
    std::shared_ptr<void> observeDelegate(std::function<void()> onChange);

    void requestAuthorization(UNAuthorizationOptions options,
                              const std::function<void(bool granted, std::optional<Foundation::Error>)>& completion);
    void getNotificationSettings(const std::function<void(const UNNotificationSettings&)>& completion);

    void add(const std::shared_ptr<const UNNotificationRequest>& request,
             const std::function<void(std::optional<Foundation::Error>)>& completion = {});
    // Pending requests in the order they were added.
    void getPendingNotificationRequests(
        const std::function<void(std::vector<std::shared_ptr<const UNNotificationRequest>>)>& completion);
    void removePendingNotificationRequests(const std::vector<std::string>& identifiers);
    void removeAllPendingNotificationRequests();

    void getDeliveredNotifications(const std::function<void(std::vector<UNNotification>)>& completion);
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers);
    void removeAllDeliveredNotifications();

    // Driver side (the runner, tests).
    // Delivers every pending request that is due by the notification clock,
    // earliest first; returns how many. Runs on the main thread.
    std::size_t deliverDueNotifications();
    // Tells the centre that the notification clock moved: due requests are
    // delivered on the main queue and the wake-up for the next one is set anew.
    void clockDidChange();
    // The person taps a delivered notification (or one of its actions): the
    // delegate receives the response on the calling (main) thread. False when
    // no notification with that identifier is delivered.
    bool tap(const std::string& identifier,
             const std::string& actionIdentifier = UNNotificationDefaultActionIdentifier);
    // The person opens the app's notification settings, from a delivered
    // notification or (none) from the system's settings. False when the
    // identifier names no delivered notification.
    bool openSettings(const std::optional<std::string>& identifier);

    // The authorisation the setting gives.
    static UNAuthorizationStatus authorizationSetting();
    // The person's kept answer, else the setting.
    UNAuthorizationStatus authorizationStatus() const;

    // A centre over the pending requests stored at `storePath` (a second centre
    // over the same file is what the app finds after a restart); requests that
    // fell due meanwhile are delivered on the main queue.
    static std::shared_ptr<UNUserNotificationCenter> make(std::filesystem::path storePath);

    // Use make(); a centre must be owned by a std::shared_ptr.
    explicit UNUserNotificationCenter(std::filesystem::path storePath);
    ~UNUserNotificationCenter() override;

    struct Pending;

private:
    void load();
    void save();                       // with mutex_ held
    void armWakeUp();                  // with mutex_ held
    std::weak_ptr<UNUserNotificationCenter> weakSelf();
    std::optional<UNNotification> takeDelivered(const std::string& identifier);

    std::filesystem::path storePath_;
    mutable std::mutex mutex_;
    std::vector<Pending> pending_;
    std::vector<UNNotification> delivered_;
    bool providesAppNotificationSettings_ = false;
    std::weak_ptr<UNUserNotificationCenterDelegate> delegate_;
    struct DelegateWatch;
    std::vector<std::weak_ptr<DelegateWatch>> watches_;
    std::uint64_t wakeUpGeneration_ = 0;
    std::optional<UNAuthorizationStatus> answer_;
    bool notAllowedLogged_ = false;
    std::filesystem::path answerPath() const;
    void loadAnswer();
    void keepAnswer(UNAuthorizationStatus status);
};

} // namespace UserNotifications
