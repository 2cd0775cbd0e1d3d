#pragma once

#include "Mivell/Sources/Common/SystemSingletons/ShakeRecognizingWindow.hpp"
#include "Ostrel/Sources/Core/Cache.hpp"
#include "Platform/AdSupport/ASIdentifierManager.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Mivell {

// The system objects the framework's components share, read at the moment
// they are needed. Every member has a live default that asks the platform at
// each read; the window is the one object made here, once per process.
class SystemSingletonsProvider {
public:
    virtual ~SystemSingletonsProvider() = default;

    // The framework's shared window, made by the first read (readers on other
    // threads wait for it) and the same on every later read.
    virtual std::shared_ptr<UIKit::UIWindow> window() const;
    virtual std::shared_ptr<UserNotifications::UNUserNotificationCenter> userNotificationCenter() const {
        return UserNotifications::UNUserNotificationCenter::current();
    }
    virtual Foundation::NotificationCenter& notificationCenter() const { return Foundation::NotificationCenter::defaultCenter(); }
    virtual AdSupport::ASIdentifierManager& adsIdentifierManager() const { return AdSupport::ASIdentifierManager::shared(); }
    virtual UIKit::UIDevice& device() const { return UIKit::UIDevice::current(); }
    virtual Foundation::Locale locale() const { return Foundation::Locale::current(); }
    // The current device's vendor identifier, read anew each time.
    virtual std::optional<Foundation::UUID> identifierForVendor() const { return device().identifierForVendor(); }
    // A function that gives the current date and time at each call.
    virtual std::function<Foundation::Date()> now() const {
        return [] { return Foundation::Date::now(); };
    }

    // The shared window of the live default.
    static std::shared_ptr<ShakeRecognizingWindow> sharedWindow();
};

// Where the framework takes the media cache from.
class CacheProvider {
public:
    virtual ~CacheProvider() = default;
    // The media cache's shared cache, the same object on every read.
    virtual std::shared_ptr<Ostrel::Cache> cache() const;
};

} // namespace Mivell
