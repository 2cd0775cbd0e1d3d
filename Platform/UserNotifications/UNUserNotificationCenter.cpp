/*
 * Keeps the app's notification requests, works out when they fall due and delivers them on the
 * main queue. A request goes from add into the pending list, which is saved to a file, and
 * armWakeUp queues a call for the earliest fire date. That call moves due entries to the delivered
 * list, from which tap takes them. The lists, the delegate and the kept permission answer are
 * shared under one mutex, while completions and delegate calls run after it is released. Queued
 * work reaches the center through weak references, so it needs a shared owner.
 */
#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/System/InfoSettings.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/UserNotifications/NotificationClock.hpp"
#include "Platform/UserNotifications/PendingRequestCoding.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace UserNotifications {

using Foundation::Date;

// One observer of delegate changes. The observer owns it through the handle from observeDelegate,
// and the center keeps only a weak reference, so dropping the handle ends the observation.
struct UNUserNotificationCenter::DelegateWatch {
    std::function<void()> onChange;
};

namespace {

void log(Runtime::Log::Level level, const std::string& message) {
    Runtime::Log::write(level, "UserNotifications", "center", message);
}

// Matching is exact, including case; any other text gives none, which loadAnswer treats as no
// answer kept.
std::optional<UNAuthorizationStatus> statusFromString(const std::string& text) {
    if (text == "notDetermined") return UNAuthorizationStatus::notDetermined;
    if (text == "denied") return UNAuthorizationStatus::denied;
    if (text == "authorized") return UNAuthorizationStatus::authorized;
    if (text == "provisional") return UNAuthorizationStatus::provisional;
    if (text == "ephemeral") return UNAuthorizationStatus::ephemeral;
    return std::nullopt;
}

bool isAllowed(UNAuthorizationStatus status) {
    return status == UNAuthorizationStatus::authorized || status == UNAuthorizationStatus::provisional ||
           status == UNAuthorizationStatus::ephemeral;
}

// When a newly added request falls due.
std::optional<Date> firstFireDate(const UNNotificationTrigger* trigger, Date now) {
    // A request without a trigger is due at once, so the wake-up armed after adding it has no
    // delay.
    if (!trigger) return now;
    // add has already set the start to `now`, so an interval of 90 gives now plus 90 seconds.
    if (auto interval = dynamic_cast<const UNTimeIntervalNotificationTrigger*>(trigger)) return interval->nextDate(now);
    if (auto calendar = dynamic_cast<const UNCalendarNotificationTrigger*>(trigger)) return calendar->nextDate(now);
    return std::nullopt; // pushes never fire here
}

std::string describe(const std::optional<Date>& date) { return date ? date->description() : "never"; }

} // namespace

void UNUserNotificationCenterDelegate::willPresent(UNUserNotificationCenter&, const UNNotification&,
                                                   std::function<void(UNNotificationPresentationOptions)> completion) {
    // A delegate that does not override this answers with the empty set, which means the
    // notification is not presented while the app is in front.
    completion({});
}

void UNUserNotificationCenterDelegate::didReceive(UNUserNotificationCenter&, const UNNotificationResponse&,
                                                  std::function<void()> completion) {
    // An override has to call the completion itself, as this default does.
    completion();
}

void UNUserNotificationCenterDelegate::openSettingsFor(UNUserNotificationCenter&, const UNNotification*) {}

std::filesystem::path UNUserNotificationCenter::defaultStorePath() {
    return Runtime::Sandbox::library() / "UserNotifications" / "PendingRequests.json";
}

std::shared_ptr<UNUserNotificationCenter> UNUserNotificationCenter::current() {
    // Made on first use and kept until the program ends; the language makes this initialization
    // happen once even when several threads call at the same time.
    static const auto center = make(defaultStorePath());
    return center;
}

std::shared_ptr<UNUserNotificationCenter> UNUserNotificationCenter::make(std::filesystem::path storePath) {
    auto center = std::make_shared<UNUserNotificationCenter>(std::move(storePath));
    // This cannot move into the constructor: weak_from_this is still empty there, so the queued
    // call would find no center. It delivers what fell due while the app was not running and arms
    // the first wake-up.
    center->clockDidChange();
    return center;
}

UNUserNotificationCenter::UNUserNotificationCenter(std::filesystem::path storePath) : storePath_(std::move(storePath)) {
    // No lock is taken here, since no other thread can know the object yet.
    load();
    loadAnswer();
}

UNUserNotificationCenter::~UNUserNotificationCenter() = default;

// Translates the permission from the system settings. It is only the fallback: authorizationStatus
// prefers an answer the person gave.
UNAuthorizationStatus UNUserNotificationCenter::authorizationSetting() {
    switch (Foundation::InfoSettings::System::current().notificationAuthorization) {
    case Runtime::Settings::NotificationAuthorization::notDetermined: return UNAuthorizationStatus::notDetermined;
    case Runtime::Settings::NotificationAuthorization::denied: return UNAuthorizationStatus::denied;
    case Runtime::Settings::NotificationAuthorization::authorized: return UNAuthorizationStatus::authorized;
    case Runtime::Settings::NotificationAuthorization::provisional: return UNAuthorizationStatus::provisional;
    case Runtime::Settings::NotificationAuthorization::ephemeral: return UNAuthorizationStatus::ephemeral;
    }
    // Reached only by a value outside the enumeration. The switch has no default case, so a
    // compiler can warn when a new enumerator is not handled.
    return UNAuthorizationStatus::notDetermined;
}

void UNUserNotificationCenter::load() {
    std::ifstream in(storePath_, std::ios::binary);
    // No file is the normal state before the first save, so the center starts empty without
    // logging.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    auto stored = PendingRequestCoding::decode(text.str());
    if (!stored) {
        // Keep the unreadable file beside for inspection instead of overwriting it.
        auto aside = storePath_;
        aside += ".unreadable";
        std::error_code ec;
        // The error code overload does not throw, so a failed rename does not stop the center from
        // starting with an empty list.
        std::filesystem::rename(storePath_, aside, ec);
        log(Runtime::Log::Level::error, "Pending notification requests could not be read (" + stored.error() +
                                            "); the file was moved to " + aside.string());
        return;
    }
    // The store holds the pending requests and this flag, but not the delivered list, which begins
    // empty in each run.
    providesAppNotificationSettings_ = stored->providesAppNotificationSettings;
    pending_ = std::move(stored->pending);
}

// Writes the whole state each time. Callers hold the mutex, so the lists cannot change while they
// are encoded and two saves cannot overlap.
void UNUserNotificationCenter::save() {
    PendingRequestCoding::Stored stored{pending_, providesAppNotificationSettings_};
    std::string text = PendingRequestCoding::encode(stored);
    std::error_code ec;
    // A failure here is not checked, because the write below then fails too and is logged.
    std::filesystem::create_directories(storePath_.parent_path(), ec);
    // Mode 0600 lets only the owner read and write the file. A failed write is logged and the
    // requests stay pending in memory.
    auto written = Foundation::FileManager::writeAtomically(
        storePath_.string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0600,
        Foundation::FileManager::Flush::inBackground);
    if (!written)
        log(Runtime::Log::Level::error,
            "Pending notification requests could not be saved: " + written.error().localizedDescription());
}

std::shared_ptr<UNUserNotificationCenterDelegate> UNUserNotificationCenter::delegate() const {
    std::lock_guard lock(mutex_);
    // The center does not keep its delegate alive: once the app's last reference is gone this
    // returns null, and callers must check for it.
    return delegate_.lock();
}

void UNUserNotificationCenter::setDelegate(const std::shared_ptr<UNUserNotificationCenterDelegate>& delegate) {
    std::vector<std::shared_ptr<DelegateWatch>> watches;
    {
        std::lock_guard lock(mutex_);
        delegate_ = delegate;
        // Handles that were dropped are cleared out here, so the list does not grow with observers
        // long gone.
        std::erase_if(watches_, [](const auto& watch) { return watch.expired(); });
        for (const auto& weak : watches_)
            if (auto watch = weak.lock()) watches.push_back(std::move(watch));
    }
    // The callbacks run after the lock is released, so an observer can call delegate() and see the
    // new value. The strong references collected above keep each watch alive until its call is
    // done.
    for (const auto& watch : watches) watch->onChange();
}

std::shared_ptr<void> UNUserNotificationCenter::observeDelegate(std::function<void()> onChange) {
    auto watch = std::make_shared<DelegateWatch>(DelegateWatch{std::move(onChange)});
    // The caller has to store the returned handle; if it is discarded, the watch expires at once
    // and onChange is not called.
    std::lock_guard lock(mutex_);
    watches_.push_back(watch);
    return watch;
}

// The answer lies beside the store, so centers with stores in different directories keep separate
// answers.
std::filesystem::path UNUserNotificationCenter::answerPath() const { return storePath_.parent_path() / "Authorization.json"; }

void UNUserNotificationCenter::loadAnswer() {
    std::ifstream in(answerPath());
    std::string text;
    if (!in || !std::getline(in, text)) return;
    // A stored notDetermined is ignored, so it neither hides the system setting nor stops the
    // person from being asked.
    if (auto status = statusFromString(text); status && *status != UNAuthorizationStatus::notDetermined) answer_ = *status;
}

void UNUserNotificationCenter::keepAnswer(UNAuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    answer_ = status;
    // Only these two words are written, and the tap handler passes only these two statuses.
    // getline in loadAnswer drops the newline, so the word compares equal again.
    const std::string text = std::string(status == UNAuthorizationStatus::authorized ? "authorized" : "denied") + "\n";
    std::error_code ec;
    std::filesystem::create_directories(answerPath().parent_path(), ec);
    auto written = Foundation::FileManager::writeAtomically(
        answerPath().string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0600,
        Foundation::FileManager::Flush::inBackground);
    if (!written)
        log(Runtime::Log::Level::error, "The notification permission could not be kept: " + written.error().localizedDescription());
}

UNAuthorizationStatus UNUserNotificationCenter::authorizationStatus() const {
    {
        std::lock_guard lock(mutex_);
        // A kept answer outranks the system setting, so a later change of that setting has no
        // effect once the person has decided.
        if (answer_) return *answer_;
    }
    return authorizationSetting();
}

void UNUserNotificationCenter::requestAuthorization(
    UNAuthorizationOptions options, const std::function<void(bool, std::optional<Foundation::Error>)>& completion) {
    auto status = authorizationStatus();
    if (options.contains(UNAuthorizationOption::providesAppNotificationSettings)) {
        std::lock_guard lock(mutex_);
        // Saves only when the flag first turns on. It is not cleared by a later request that
        // leaves the option out.
        if (!providesAppNotificationSettings_) {
            providesAppNotificationSettings_ = true;
            save();
        }
    }
    // Every path of the request ends in this function, so the outcome is logged and the
    // completion, which may be empty, is checked in one place.
    auto answered = [options, completion](bool granted) {
        log(Runtime::Log::Level::notice, "Notification permission requested (options " + std::to_string(options.rawValue) +
                                             "): " + (granted ? "granted" : "not granted"));
        if (completion) completion(granted, std::nullopt);
    };
    // A decided status is answered at once on the calling thread and no alert appears; authorized,
    // provisional and ephemeral count as granted.
    if (status != UNAuthorizationStatus::notDetermined) return answered(isAllowed(status));
    // Undecided: the system asks the person over the app, on the main thread,
    // and keeps the answer. Without a window to ask over, nothing is decided.
    auto weak = weakSelf();
    auto ask = [weak, answered] {
        auto self = weak.lock();
        auto window = UIKit::UIWindow::keyWindow();
        auto top = window ? window->rootViewController() : nullptr;
        // Finds the topmost controller to present from. It stops below one that is being
        // dismissed, since an alert presented from that one would leave the screen with it.
        while (top && top->presentedViewController() && !top->presentedViewController()->isBeingDismissed())
            top = top->presentedViewController();
        // Reports false without calling keepAnswer, so the status stays undecided and a later
        // request asks again.
        if (!self || !top) return answered(false);
        std::string app = "This app";
        if (auto bundle = Foundation::Bundle::main()) {
            for (const char* key : {Foundation::Bundle::displayNameKey, Foundation::Bundle::nameKey}) {
                auto value = bundle->objectForInfoDictionaryKey(key);
                if (value && value->string() && !value->string()->empty()) {
                    app = "\u201C" + *value->string() + "\u201D";
                    break;
                }
            }
        }
        auto alert = std::make_shared<UIKit::UIAlertController>(
            app + " Would Like to Send You Notifications",
            "Notifications may include alerts, sounds, and icon badges. These can be configured in Settings.",
            UIKit::UIAlertController::Style::alert);
        // The answer is kept at the tap and told once the alert has left the
        // screen, so that whatever the app shows next is not refused for a
        // presentation still under way.
        std::weak_ptr<UIKit::UIAlertController> shown = alert;
        // Builds the handler for one button: reply(true) keeps authorized, reply(false) keeps
        // denied.
        auto reply = [weak, answered, shown](bool granted) {
            return [weak, answered, shown, granted](UIKit::UIAlertAction&) {
                if (auto center = weak.lock()) center->keepAnswer(granted ? UNAuthorizationStatus::authorized
                                                                          : UNAuthorizationStatus::denied);
                // Dismisses the alert only if it is still presented and not already leaving, and
                // answers when that has finished. Otherwise there is nothing to wait for and the
                // answer is told directly.
                auto leaving = shown.lock();
                if (leaving && leaving->presentingViewController() && !leaving->isBeingDismissed())
                    leaving->dismiss(true, [answered, granted] { answered(granted); });
                else answered(granted);
            };
        };
        alert->addAction(std::make_shared<UIKit::UIAlertAction>("Don't Allow", UIKit::UIAlertAction::Style::cancel, reply(false)));
        alert->addAction(std::make_shared<UIKit::UIAlertAction>("Allow", UIKit::UIAlertAction::Style::defaultStyle, reply(true)));
        top->present(alert, true);
    };
    // On the main thread the question is put before this call returns; from any other thread it is
    // queued, because the view controllers belong to the main thread.
    if (Dispatch::Thread::isMainThread()) ask();
    else Dispatch::DispatchQueue::main().async(ask);
}

void UNUserNotificationCenter::getNotificationSettings(const std::function<void(const UNNotificationSettings&)>& completion) {
    UNNotificationSettings settings;
    settings.authorizationStatus = authorizationStatus();
    // All three settings follow the one status: undecided gives notSupported, denied gives
    // disabled, and the allowed statuses give enabled.
    auto each = settings.authorizationStatus == UNAuthorizationStatus::notDetermined ? UNNotificationSetting::notSupported
                : isAllowed(settings.authorizationStatus)                          ? UNNotificationSetting::enabled
                                                                                   : UNNotificationSetting::disabled;
    settings.alertSetting = settings.badgeSetting = settings.soundSetting = each;
    {
        std::lock_guard lock(mutex_);
        settings.providesAppNotificationSettings = providesAppNotificationSettings_;
    }
    if (completion) completion(settings);
}

void UNUserNotificationCenter::add(const std::shared_ptr<const UNNotificationRequest>& request,
                                   const std::function<void(std::optional<Foundation::Error>)>& completion) {
    // Captures by reference, which holds only because it is called within add and never stored.
    auto fail = [&](UNError::Code code) {
        log(Runtime::Log::Level::error, "Notification request " + request->identifier() +
                                            " refused: " + UNError::make(code).localizedDescription());
        if (completion) completion(UNError::make(code));
    };
    if (!isAllowed(authorizationStatus())) {
        // The person's choice, not a fault: said once, and each caller hears it.
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            // Read and set under one lock, so that of several refused threads only one logs the
            // notice.
            first = !notAllowedLogged_;
            notAllowedLogged_ = true;
        }
        if (first)
            log(Runtime::Log::Level::notice, "Notifications are not allowed: requests are refused until they are");
        if (completion) completion(UNError::make(UNError::notificationsNotAllowed));
        return;
    }
    for (const auto& attachment : request->content().attachments) {
        // With an error code the file check returns false instead of throwing, so an unreadable
        // path is refused like a missing one. The first bad attachment refuses the whole request,
        // before anything pending is touched.
        std::error_code ec;
        if (!attachment.url.isFileURL() || !std::filesystem::is_regular_file(attachment.url.path(), ec))
            return fail(UNError::attachmentInvalidURL);
    }

    Date now = NotificationClock::now();
    auto trigger = request->trigger();
    // An interval counts from the moment of adding, so the pending copy gets `now` as its start.
    // Without it, every later question about the next date would count anew from the time of
    // asking.
    if (auto interval = std::dynamic_pointer_cast<const UNTimeIntervalNotificationTrigger>(trigger))
        trigger = interval->startingAt(now);
    // The caller's request is left as it was; the pending list holds this copy with the adjusted
    // trigger.
    auto kept = std::make_shared<const UNNotificationRequest>(request->identifier(), request->content(), trigger);
    // The fire date may be none, for a push or a calendar date already past. Such an entry stays
    // pending and is not delivered until it is removed or replaced.
    Pending entry{kept, firstFireDate(trigger.get(), now)};
    {
        std::lock_guard lock(mutex_);
        // An identifier occurs once in the pending list: adding it again replaces the earlier
        // request and puts the new one at the end.
        std::erase_if(pending_, [&](const Pending& p) { return p.request->identifier() == request->identifier(); });
        pending_.push_back(entry);
        save();
        // The new request may be due before the one the present wake-up was set for, so the
        // wake-up is chosen afresh.
        armWakeUp();
    }
    log(Runtime::Log::Level::notice,
        "Scheduled notification " + request->identifier() + " for " + describe(entry.fireDate));
    if (completion) completion(std::nullopt);
}

void UNUserNotificationCenter::getPendingNotificationRequests(
    const std::function<void(std::vector<std::shared_ptr<const UNNotificationRequest>>)>& completion) {
    std::vector<std::shared_ptr<const UNNotificationRequest>> requests;
    {
        std::lock_guard lock(mutex_);
        // The list is copied so that the completion runs without the lock and can add or remove
        // requests itself.
        for (const auto& entry : pending_) requests.push_back(entry.request);
    }
    if (completion) completion(std::move(requests));
}

void UNUserNotificationCenter::removePendingNotificationRequests(const std::vector<std::string>& identifiers) {
    std::lock_guard lock(mutex_);
    auto removed = std::erase_if(pending_, [&](const Pending& p) {
        return std::find(identifiers.begin(), identifiers.end(), p.request->identifier()) != identifiers.end();
    });
    // Unknown identifiers are ignored, and when nothing was removed neither the file nor the
    // wake-up needs to change.
    if (removed == 0) return;
    save();
    armWakeUp();
}

void UNUserNotificationCenter::removeAllPendingNotificationRequests() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    pending_.clear();
    save();
    // With nothing pending this sets no new wake-up, but it still makes the one already queued
    // void.
    armWakeUp();
}

void UNUserNotificationCenter::getDeliveredNotifications(const std::function<void(std::vector<UNNotification>)>& completion) {
    std::vector<UNNotification> delivered;
    {
        std::lock_guard lock(mutex_);
        delivered = delivered_;
    }
    if (completion) completion(std::move(delivered));
}

void UNUserNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers) {
    std::lock_guard lock(mutex_);
    // Nothing is saved here, since delivered notifications are not part of the store.
    std::erase_if(delivered_, [&](const UNNotification& n) {
        return std::find(identifiers.begin(), identifiers.end(), n.request->identifier()) != identifiers.end();
    });
}

void UNUserNotificationCenter::removeAllDeliveredNotifications() {
    std::lock_guard lock(mutex_);
    delivered_.clear();
}

// Empty when no shared pointer owns the center; work queued with it then does nothing, and a
// permission request answers false.
std::weak_ptr<UNUserNotificationCenter> UNUserNotificationCenter::weakSelf() {
    return std::static_pointer_cast<UNUserNotificationCenter>(weak_from_this().lock());
}

// Queues one wake-up for the earliest fire date; callers hold the mutex. A call already queued is
// not withdrawn but outdated by the counter: if 4 is queued and a request is added, the counter
// becomes 5, and the call carrying 4 returns without delivering.
void UNUserNotificationCenter::armWakeUp() {
    const auto generation = ++wakeUpGeneration_;
    std::optional<Date> next;
    for (const auto& entry : pending_)
        if (entry.fireDate && (!next || *entry.fireDate < *next)) next = entry.fireDate;
    if (!next) return;
    // A date already past would give a negative delay; it becomes 0 and is delivered as soon as
    // the main queue gets to it.
    double delay = std::max(0.0, *next - NotificationClock::now());
    auto wakeUp = [weak = weakSelf(), generation] {
        auto self = weak.lock();
        if (!self) return;
        {
            // The lock covers only the comparison, because deliverDueNotifications takes the mutex
            // itself.
            std::lock_guard lock(self->mutex_);
            if (self->wakeUpGeneration_ != generation) return;
        }
        self->deliverDueNotifications();
    };
    // Even with no delay the call is queued and not made directly, since the caller still holds
    // the mutex.
    if (delay == 0)
        Dispatch::DispatchQueue::main().async(wakeUp);
    else
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + delay, wakeUp);
}

// A queued wake-up has its delay from the clock as it was. This delivers what is due by the clock
// as it is now, and the delivery arms a new wake-up.
void UNUserNotificationCenter::clockDidChange() {
    auto weak = weakSelf();
    Dispatch::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) self->deliverDueNotifications();
    });
}

// Moves everything due from pending to delivered, then tells the delegate, and returns how many
// were delivered. The clock is read once, so every step below agrees on what is due.
std::size_t UNUserNotificationCenter::deliverDueNotifications() {
    Date now = NotificationClock::now();
    std::vector<UNNotification> due;
    {
        std::lock_guard lock(mutex_);
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < pending_.size(); ++i)
            if (pending_[i].fireDate && *pending_[i].fireDate <= now) order.push_back(i);
        // Delivers in order of fire date, and entries with equal dates keep the order they were
        // added: dates 30, 10, 10 give the indexes 1, 2, 0.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return *pending_[a].fireDate < *pending_[b].fireDate; });
        // Collected before the loop below changes fire dates and removes entries; the shared
        // request pointers stay valid after that.
        for (std::size_t i : order) due.push_back({now, pending_[i].request});
        for (auto& entry : pending_) {
            if (!entry.fireDate || *entry.fireDate > now) continue;
            const auto* trigger = entry.request->trigger().get();
            if (trigger && trigger->repeats()) {
                // Missed repeats are delivered once, not one by one. With start 0, interval 60 and
                // a fire date of 60, waking at 200 gives one delivery and the next date 240.
                if (auto interval = dynamic_cast<const UNTimeIntervalNotificationTrigger*>(trigger))
                    entry.fireDate = interval->nextDate(now);
                else if (auto calendar = dynamic_cast<const UNCalendarNotificationTrigger*>(trigger))
                    entry.fireDate = calendar->nextDate(now);
            } else {
                entry.fireDate.reset();
                // A flag is needed because a missing date does not mean finished: a pending push
                // has none either and must stay.
                entry.delivered = true;
            }
        }
        std::erase_if(pending_, [](const Pending& p) { return p.delivered; });
        for (const auto& notification : due) {
            // A new delivery replaces the earlier one with the same identifier, so takeDelivered
            // can find at most one.
            std::erase_if(delivered_, [&](const UNNotification& n) {
                return n.request->identifier() == notification.request->identifier();
            });
            delivered_.push_back(notification);
        }
        if (!due.empty()) save();
        // Armed even when nothing was due: the call that led here may have come a little early by
        // the notification clock, and without a new one the remaining requests would have no
        // wake-up.
        armWakeUp();
    }
    // The delegate is fetched and called after the lock is released, so it can add or remove
    // requests from within willPresent.
    auto delegate = this->delegate();
    for (const auto& notification : due) {
        const auto& content = notification.request->content();
        log(Runtime::Log::Level::notice,
            "Delivered notification " + notification.request->identifier() + ": " + content.title + " - " + content.body);
        if (!delegate) continue;
        std::string identifier = notification.request->identifier();
        // The completion copies the identifier and holds nothing else, so the delegate may call it
        // later, after this loop has ended. The chosen options are only logged.
        delegate->willPresent(*this, notification, [identifier](UNNotificationPresentationOptions options) {
            log(Runtime::Log::Level::info, "Notification " + identifier + (options.isEmpty()
                                               ? std::string(" not presented while the app is in front")
                                               : " presented with options " + std::to_string(options.rawValue)));
        });
    }
    return due.size();
}

std::optional<UNNotification> UNUserNotificationCenter::takeDelivered(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(delivered_.begin(), delivered_.end(),
                           [&](const UNNotification& n) { return n.request->identifier() == identifier; });
    if (it == delivered_.end()) return std::nullopt;
    // Copied before the erase, which destroys the element `it` refers to.
    UNNotification notification = *it;
    delivered_.erase(it);
    return notification;
}

// Answers a delivered notification with an action. The notification leaves the delivered list
// first, so a second tap on the same identifier returns false and the delegate hears of it once.
bool UNUserNotificationCenter::tap(const std::string& identifier, const std::string& actionIdentifier) {
    auto notification = takeDelivered(identifier);
    if (!notification) return false;
    log(Runtime::Log::Level::notice, "Notification " + identifier + " answered with " + actionIdentifier);
    if (auto delegate = this->delegate())
        delegate->didReceive(*this, UNNotificationResponse{*notification, actionIdentifier}, [] {});
    // True means the notification was found, whether or not a delegate was there to hear of it.
    return true;
}

bool UNUserNotificationCenter::openSettings(const std::optional<std::string>& identifier) {
    std::optional<UNNotification> notification;
    if (identifier) {
        std::lock_guard lock(mutex_);
        // Unlike tap, this copies the notification and leaves it in the delivered list.
        for (const auto& n : delivered_)
            if (n.request->identifier() == *identifier) notification = n;
        if (!notification) return false;
    }
    // The pointer refers to a local copy, so the delegate must not keep it beyond the call. It is
    // null when no identifier was given.
    if (auto delegate = this->delegate()) delegate->openSettingsFor(*this, notification ? &*notification : nullptr);
    return true;
}

} // namespace UserNotifications
