#pragma once

#include <functional>
#include <optional>

namespace Tavlo {

// Whether the application is in the background at the moment of the call.
struct BackgroundChecker {
    std::function<bool()> isInBackground;

    // The live checker: follows the application's lifecycle notifications on
    // the default notification centre (background after
    // "UIApplicationDidEnterBackgroundNotification", foreground again after
    // "UIApplicationWillEnterForegroundNotification").
    static BackgroundChecker uiApplication();
    // Always in the foreground.
    static BackgroundChecker noop();
    // For set-ups that must not ask: a call stops the program with
    // "BackgroundChecker.isInBackground is unimplemented".
    static BackgroundChecker unimplemented();
};

using UIBackgroundTaskIdentifier = long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

// Background execution time around work that must finish.
struct BackgroundTaskScheduler {
    std::function<UIBackgroundTaskIdentifier(std::optional<std::function<void()>> expirationHandler)> beginBackgroundTask;
    std::function<void(UIBackgroundTaskIdentifier)> endBackgroundTask;

    // Over the shared application: a task begins and ends with it (the
    // application grants the time and calls the handler when it runs out).
    static BackgroundTaskScheduler uiApplication();
    // Grants nothing: UIBackgroundTaskInvalid, and the handler is never called.
    static BackgroundTaskScheduler noop();
    // For set-ups that must not ask: a call stops the program with
    // "BackgroundTaskScheduler.<name> is unimplemented".
    static BackgroundTaskScheduler unimplemented();
};

} // namespace Tavlo
