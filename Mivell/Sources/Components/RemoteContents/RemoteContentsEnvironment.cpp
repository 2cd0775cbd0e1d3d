/*
 * Finds the environment of the start-up flow and builds the waits between its attempts. The
 * environment comes from the framework manager behind the side-effect context; `retryDelayManager`
 * joins its delay source and its foreground hook into one `DelayManager`. Each wait then sets the
 * back-off timer against the foreground signal, and a shared record guarded by a mutex lets just
 * one of them run the work.
 */
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsEnvironment.hpp"

#include "Mivell/Sources/Common/Bridge/MivellSideEffectContext.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <mutex>

namespace Mivell {

std::shared_ptr<const RemoteContentsEnvironment> remoteContentsEnvironment(const MivellSideEffectContext& context) {
    const auto* provider = dynamic_cast<const RemoteContentsEnvironmentProvider*>(
        context.managerProvider().mivellManager().get());
    std::shared_ptr<const RemoteContentsEnvironment> environment =
        provider ? provider->remoteContentsEnvironment() : nullptr;
    // Null covers two cases: a manager that is not a provider, and a provider that returns
    // nothing. Callers therefore need no null check.
    if (!environment)
        Logger::fatal("The framework manager gives no remote-contents environment", Logger::MivellCategory::remoteContent);
    return environment;
}

std::function<std::function<void()>(std::function<void()>)> RemoteContentsEnvironment::liveForegroundSignal() {
    return [](std::function<void()> work) -> std::function<void()> {
        auto& center = Foundation::NotificationCenter::defaultCenter();
        auto token = center.addObserver(std::string(UIKit::UIApplication::willEnterForegroundNotification), nullptr,
                                        nullptr, [work = std::move(work)](const Foundation::Notification&) { work(); });
        return [token] { Foundation::NotificationCenter::defaultCenter().removeObserver(token.get()); };
    };
}

BackoffDelayManager::AsyncProvider RemoteContentsEnvironment::mainClockDeadline() {
    return [](double seconds, std::function<void()> work) {
        // The deadline is taken on the main thread: there the clock is the
        // main clock, which may be manual; elsewhere it is always real time.
        auto main = Dispatch::DispatchQueue::main();
        // The delay counts from when this block runs on the main queue, not from the call. `main`
        // is captured by value because the block outlives this function.
        main.async([main, seconds, work = std::move(work)]() mutable {
            main.asyncAfter(Dispatch::DispatchTime::now() + seconds, std::move(work));
        });
    };
}

namespace {

class ForegroundAwareDelayManager final : public DelayManager {
public:
    ForegroundAwareDelayManager(BackoffDelayManager::AsyncProvider delays,
                                std::function<std::function<void()>(std::function<void()>)> onForeground)
        : backoff_(std::move(delays)), onForeground_(std::move(onForeground)) {}

    void scheduleNext(std::function<void()> work) override {
        // One wait: whichever comes first, its end or the foreground, runs the
        // work; the other finds nothing left to do.
        struct Wait {
            std::mutex mutex;
            bool done = false;
            std::function<void()> work;
            std::function<void()> stopListening;

            std::function<void()> take() {
                std::function<void()> taken, stop;
                {
                    std::lock_guard lock(mutex);
                    // The loser gets an empty function, which `fire` tests before calling.
                    if (done) return {};
                    done = true;
                    taken = std::move(work);
                    stop = std::move(stopListening);
                }
                // Runs after the lock is released, so a callback that comes back to this wait
                // cannot deadlock.
                if (stop) stop();
                return taken;
            }
        };
        auto wait = std::make_shared<Wait>();
        wait->work = std::move(work);
        auto fire = [wait] {
            if (auto taken = wait->take()) taken();
        };
        if (onForeground_) {
            auto stop = onForeground_(fire);
            std::unique_lock lock(wait->mutex);
            // The signal may fire before `stop` is stored; `take()` then found no `stopListening`
            // to call, so the observer has to be removed here.
            if (wait->done) {
                lock.unlock();
                if (stop) stop();
            } else {
                wait->stopListening = std::move(stop);
            }
        }
        // A foreground win does not cancel the timer: with an 8 s wait cut short at 3 s, the work
        // runs at 3 s and the timer finds `done` set at 8 s.
        backoff_.scheduleNext(std::move(fire));
    }

private:
    BackoffDelayManager backoff_;
    std::function<std::function<void()>(std::function<void()>)> onForeground_;
};

} // namespace

// Each call starts a new back-off, so one manager must be kept across a series of attempts for its
// waits to grow.
std::shared_ptr<DelayManager> retryDelayManager(const RemoteContentsEnvironment& environment) {
    return std::make_shared<ForegroundAwareDelayManager>(environment.retryDelays, environment.onForeground);
}

} // namespace Mivell
