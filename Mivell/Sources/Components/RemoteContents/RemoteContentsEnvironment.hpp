#pragma once

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Bridge/BackoffAndRetry.hpp"
#include "Mivell/Sources/Components/RemoteContents/CacheManager.hpp"
#include "Mivell/Sources/Components/RemoteContents/Downloader.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsManager.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Netrove {
class Netrove;
}

namespace Mivell {

class MivellSideEffectContext;

// The app's say on which media of the content to warm first. `resources` holds
// the app's typed resource container.
class RemoteContentsDelegate {
public:
    virtual ~RemoteContentsDelegate() = default;
    virtual std::vector<Foundation::URL> highPriorityURLs(const std::any& resources) const = 0;
};

// An action made from a prefetch outcome, or nothing when it declines.
using RemoteContentsLinkable = std::function<Vornic::DispatchablePtr(const MultipleCacheResult&)>;

// What the remote-contents actions read from the framework manager.
struct RemoteContentsEnvironment {
    explicit RemoteContentsEnvironment(Foundation::URL contentServiceURL) : contentServiceURL(std::move(contentServiceURL)) {}

    RemoteContentsConfigurations configuration;
    // The app's identifier at the services ("Qfx-Id").
    std::string qfxID;
    // The content service's base URL.
    Foundation::URL contentServiceURL;
    std::shared_ptr<::Netrove::Netrove> netrove;
    std::shared_ptr<Varnet::Varnet> varnet;
    std::function<Foundation::Locale()> locale = [] { return Foundation::Locale::current(); };
    std::shared_ptr<MivellFileManager> fileManager = MivellFileManager::platform();
    // The largest content file downloaded or read from the content folder.
    std::int64_t maximumContentFileSize = RemoteContents::maximumContentFileSizeSetting();
    std::shared_ptr<RemoteContentsManager> remoteContentsManager;
    std::shared_ptr<Downloader::Manager> downloader;
    std::shared_ptr<CacheManager> cacheManager;
    std::shared_ptr<const RemoteContentsDelegate> delegate;
    // How long publishing waits for the delegate's media before the set-up
    // goes on without them, in seconds; the fetch carries on and its outcome
    // is stored when it ends. Where that wait is timed.
    double highPriorityWaitLimit = 5;
    BackoffDelayManager::AsyncProvider highPriorityDeadline = mainClockDeadline();
    std::vector<RemoteContentsLinkable> linkable;
    // Where the waits between attempts are scheduled.
    BackoffDelayManager::AsyncProvider retryDelays = BackoffDelayManager::live();
    // Runs the work each time the app comes back to the foreground, until
    // the returned function is called.
    std::function<std::function<void()>(std::function<void()>)> onForeground = liveForegroundSignal();
    Quivet::Quivet monitoring = Quivet::Quivet::noop();

    // The application's will-enter-foreground notification.
    static std::function<std::function<void()>(std::function<void()>)> liveForegroundSignal();
    // Runs the work on the main queue once the main clock has moved on by the
    // seconds from when the main queue takes the request (so a manual main
    // clock times it as well).
    static BackoffDelayManager::AsyncProvider mainClockDeadline();
};

// Back-off waits (0.5 s doubling, capped) that end early when the app comes
// back to the foreground; each wait's work runs once.
std::shared_ptr<DelayManager> retryDelayManager(const RemoteContentsEnvironment& environment);

// Implemented by the framework manager that runs the remote contents.
class RemoteContentsEnvironmentProvider {
public:
    virtual ~RemoteContentsEnvironmentProvider() = default;
    virtual std::shared_ptr<const RemoteContentsEnvironment> remoteContentsEnvironment() const = 0;
};

// The environment of the context's framework manager; a manager that gives
// none stops the program.
std::shared_ptr<const RemoteContentsEnvironment> remoteContentsEnvironment(const MivellSideEffectContext& context);

} // namespace Mivell
