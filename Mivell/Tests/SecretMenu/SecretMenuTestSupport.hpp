#pragma once

#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsEnvironment.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuItemsFetching.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Mivell/Tests/Support/SecretMenuTestState.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/LocalServices/LocalServices.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SecretMenuTests {

using SecretMenuTestState::AppState;
using SecretMenuTestState::Container;
using SecretMenuTestState::Settings;

// Every alert shown, and the button the test presses on each as it appears.
class AlertDesk {
public:
    struct Answer {
        std::string button;
        std::vector<std::string> fieldTexts;
    };
    std::function<std::optional<Answer>(const Mivell::SecretMenuAlert&)> answer;

    tl::expected<void, Foundation::Error> present(const Mivell::SecretMenuAlert& alert);
    std::vector<Mivell::SecretMenuAlert> shown() const;
    // Presses a button of an alert already shown (actions, then the dismissing one).
    static void press(const Mivell::SecretMenuAlert& alert, const std::string& button,
                      const std::vector<std::string>& fieldTexts = {});

private:
    mutable std::mutex mutex_;
    std::vector<Mivell::SecretMenuAlert> shown_;
};

// Names of the actions of neighbouring components that rows dispatched.
struct ActionLog {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return names;
    }
};

// Stands in for an action of another component: records its name.
struct Marker final : Mivell::MivellSideEffect<void> {
    Marker(std::string name, std::shared_ptr<ActionLog> log) : name(std::move(name)), log(std::move(log)) {}
    std::string name;
    std::shared_ptr<ActionLog> log;
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext&) const override;
};

struct TestManager final : Mivell::InternalMivellManager,
                           Mivell::SecretMenuServicesProvider,
                           Mivell::RemoteContentsEnvironmentProvider {
    std::shared_ptr<AugurelTests::RecordingTavlo> recording = std::make_shared<AugurelTests::RecordingTavlo>();
    std::shared_ptr<Mivell::AugurelEnvironment> environment = std::make_shared<Mivell::AugurelEnvironment>(
        Mivell::AugurelConfigurations{AugurelTests::url("https://unset.invalid"), std::nullopt, std::nullopt, ""});
    std::shared_ptr<Mivell::SecretMenuServices> services = std::make_shared<Mivell::SecretMenuServices>();

    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return recording; }
    std::shared_ptr<const Mivell::AugurelEnvironment> augurelEnvironment() const override { return environment; }
    // The content service's client, over loopback HTTPS, and the content folder.
    std::shared_ptr<Mivell::RemoteContentsEnvironment> contents;

    std::shared_ptr<const Mivell::SecretMenuServices> secretMenuServices() const override { return services; }
    std::shared_ptr<const Mivell::RemoteContentsEnvironment> remoteContentsEnvironment() const override { return contents; }
};

struct Dependencies : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<TestManager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

using Store = Vornic::Store<AppState, Dependencies>;

// A store with the secret menu's services and a backend client that talks to
// the local backend over loopback HTTPS, as the keychain id "kc-secret-menu".
class SecretMenuFixture : public testing::Test {
protected:
    static const std::string keychainID;

    void SetUp() override;
    std::unique_ptr<Store> makeStore(AppState initial = {}, bool observeVisibility = false);

    // Waits (pumping the main queue) for a dispatch to settle.
    template <class T>
    typename Promises::Promise<T>::Result settled(Vornic::Dispatched<T> dispatched) {
        auto promise = dispatched.promise();
        EXPECT_TRUE(pumpUntil([&] { return !promise.isPending(); }));
        return promise.isPending() ? tl::unexpected(Foundation::Error("Test", -1, "still pending")) : *promise.result();
    }
    static bool pumpUntil(const std::function<bool()>& condition);

    // Runs the backend set-up so that the state has a user and experiments.
    void setUpUser(Store& store, bool staff);
    // The staff list as the menu's provider builds it.
    Mivell::Models::SecretMenu::ItemList staffItems(Store& store);

    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    std::shared_ptr<AlertDesk> alerts = std::make_shared<AlertDesk>();
    std::shared_ptr<ActionLog> actions = std::make_shared<ActionLog>();
    std::shared_ptr<std::vector<std::string>> stops = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<std::string>> storeEvents = std::make_shared<std::vector<std::string>>();
};

// The titles of a list of items.
std::vector<std::string> titles(const Mivell::Models::SecretMenu::ItemList& items);
// The children of a section or menu, as its screen would list them.
Mivell::Models::SecretMenu::ItemList children(const Mivell::Models::SecretMenu::Item& item);
// The item titled `title` among `items`; fails the test when there is none.
const Mivell::Models::SecretMenu::Item& find(const Mivell::Models::SecretMenu::ItemList& items, const std::string& title);

LocalServices::Services& services();

} // namespace SecretMenuTests
