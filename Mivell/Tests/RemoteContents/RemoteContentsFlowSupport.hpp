/*
 * Declares the fixture for the remote contents flow and the small app around it: a state, a
 * manager and a dependency container, joined in `Store`. A dispatched action finds its environment
 * through the container's manager. Time and app events are replaced by objects the test steers:
 * `retries` and `mediaWaits` hold back waits until told to let them elapse, and `foreground` fires
 * on command. Configure the environment and the delegate before dispatching, then use `settled` to
 * run the main queue until the promise has a result.
 */
#pragma once

#include "App/Models/AppResourceContainer.hpp"
#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsDispatchables.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Mivell/Tests/Framework/ManualRetries.hpp"
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/LocalServices/LocalServices.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace RemoteContentsTests {

// Has no fields and no coding keys, so two values are always equal and settings play no part in
// state comparisons.
struct Settings {
    static const Foundation::CodingKeys<Settings>& codingKeys() {
        static const Foundation::CodingKeys<Settings> keys{};
        return keys;
    }
    friend bool operator==(const Settings&, const Settings&) = default;
};

struct AppState : Mivell::StateWithMivell<AppState, Settings, AppResourceContainer> {};

using ManualRetries = FrameworkHarness::ManualRetries;

// The app coming back to the foreground, on the test's command.
struct ManualForeground {
    // Guards `listeners`, so that registering, cancelling and firing may come from different
    // threads.
    std::mutex mutex;
    // Held by pointer because a `std::function` cannot be compared with another; the pointer's
    // identity tells which registration to remove.
    std::vector<std::shared_ptr<std::function<void()>>> listeners;

    // Returns the function that the environment calls to listen. That function stores `work` and
    // returns a second one which cancels it. Both keep `this`, so the object has to outlive them.
    std::function<std::function<void()>(std::function<void()>)> signal() {
        return [this](std::function<void()> work) -> std::function<void()> {
            auto held = std::make_shared<std::function<void()>>(std::move(work));
            std::lock_guard lock(mutex);
            listeners.push_back(held);
            // Removes this registration alone, even if the same work was registered twice. Calling
            // it again finds nothing to erase and does no harm.
            return [this, held] {
                std::lock_guard guard(mutex);
                std::erase(listeners, held);
            };
        };
    }
    // Copies the list under the lock and calls the listeners after releasing it. A listener may
    // then register or cancel without blocking on a mutex this thread already holds. One cancelled
    // during the round still runs, because the copy keeps it alive.
    void enter() {
        std::vector<std::shared_ptr<std::function<void()>>> now;
        {
            std::lock_guard lock(mutex);
            now = listeners;
        }
        for (auto& listener : now) (*listener)();
    }
};

// Is both the manager and the provider of the environment. The pointer is empty until `SetUp`
// fills it, and it is read anew on each request, so a test can still change what it points to.
struct TestManager final : Mivell::InternalMivellManager, Mivell::RemoteContentsEnvironmentProvider {
    std::shared_ptr<Mivell::RemoteContentsEnvironment> environment;
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return nullptr; }
    std::shared_ptr<const Mivell::RemoteContentsEnvironment> remoteContentsEnvironment() const override {
        return environment;
    }
};

struct Dependencies : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<TestManager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

using Store = Vornic::Store<AppState, Dependencies>;

// The content service's stand-in, shared by the tests of this binary.
LocalServices::Services& services();

// A scripted misbehaviour of the content service.
inline LocalServices::Fault fault(LocalServices::Fault::Kind kind, int status = 500, std::string body = {}) {
    LocalServices::Fault made;
    made.kind = kind;
    made.status = status;
    made.body = std::move(body);
    return made;
}

// How many requests the content service received for `path`.
inline std::size_t requestsTo(const std::string& path) {
    std::size_t count = 0;
    // Adds 1 for each exact match, so a path with another language or id is not counted.
    for (const auto& received : services().received(LocalServices::Service::content)) count += received.path == path;
    return count;
}

// Asks for the given URLs to be warmed first.
struct FixedDelegate : Mivell::RemoteContentsDelegate {
    std::vector<Foundation::URL> urls;
    std::vector<Foundation::URL> highPriorityURLs(const std::any& resources) const override {
        // The pointer form of the cast gives null for another type instead of throwing, so a wrong
        // container is reported as a failed expectation.
        EXPECT_TRUE(std::any_cast<AppResourceContainer>(&resources) != nullptr);
        return urls;
    }
};

// An environment on the real network, file system and media cache, with
// manual waits and foreground.
class RemoteContentsFlow : public testing::Test {
protected:
    void SetUp() override;

    std::unique_ptr<Store> makeStore(AppState initial = {});

    template <class T>
    typename Promises::Promise<T>::Result settled(const Promises::Promise<T>& promise, double seconds = 20) {
        // The main queue has to be run here, since promise callbacks and state changes are waited
        // for on this same thread.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }, seconds));
        // A promise that timed out has no result to read, so an error stands in for it and the
        // caller's own check fails too instead of reading nothing.
        return promise.isPending() ? tl::unexpected(Foundation::Error("Test", -1, "still pending")) : *promise.result();
    }

    std::string contentPath() const { return manager->environment->remoteContentsManager->contentFilePath(); }
    std::string fileText(const std::string& path) const;
    void writeFile(const std::string& path, const std::string& text) const;
    // The document the service serves for a deployment in English.
    std::string served(std::int64_t deployment) const;
    AppResourceContainer containerOf(const std::string& text, double timestamp) const;
    Mivell::Models::RemoteContents::Metadata metadataOf(std::int64_t deployment, const std::string& language = "en") const;

    // Exists before `SetUp`, but its environment does not, so helpers such as `contentPath` work
    // only from then on.
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    std::shared_ptr<FixedDelegate> delegate = std::make_shared<FixedDelegate>();
    // `seen` lists the delays asked for so far, `scheduled(n)` waits for the nth, and `elapse`
    // ends the wait.
    ManualRetries retries;
    // The end of publishing's wait for the high-priority media.
    ManualRetries mediaWaits;
    ManualForeground foreground;
    AugurelTests::RecordingMonitoring monitoring;
};

// Deployments of the service: 1 and 2 of the small sample content, 1 published.
LocalServices::Deployment deployment(std::int64_t id, std::vector<std::string> languages = {"en"});

} // namespace RemoteContentsTests
