#pragma once

#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Mivell/Sources/Common/SystemSingletons/ShakeRecognizingWindow.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuPresentation.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActivation.hpp"
#include "Mivell/Tests/Support/SecretMenuTestState.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SecretMenuScreensTests {

using SecretMenuTestState::AppState;
using SecretMenuTestState::Container;
using SecretMenuTestState::Settings;

// What the rows ran, in order, from any thread.
class RunLog {
public:
    void add(std::string entry);
    std::vector<std::string> entries() const;
    bool contains(const std::string& entry) const;
    // A row action that records `entry`.
    Mivell::Models::SecretMenu::ActionKind recording(std::string entry);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

struct TestManager final : Mivell::InternalMivellManager, Mivell::SecretMenuServicesProvider {
    std::shared_ptr<Mivell::SecretMenuServices> services = std::make_shared<Mivell::SecretMenuServices>();
    // A backend address the client refuses at once: the staff experiments
    // download fails without a request.
    std::shared_ptr<Mivell::AugurelEnvironment> environment = std::make_shared<Mivell::AugurelEnvironment>(
        Mivell::AugurelConfigurations{*Foundation::URL::string("http://backend.invalid"), std::nullopt, std::nullopt, ""});
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return nullptr; }
    std::shared_ptr<const Mivell::AugurelEnvironment> augurelEnvironment() const override { return environment; }
    std::shared_ptr<const Mivell::SecretMenuServices> secretMenuServices() const override { return services; }
};

struct Dependencies : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider, Sardel::NavigationProvider {
    std::shared_ptr<TestManager> manager;
    std::shared_ptr<Sardel::Navigator> navigation;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
    std::shared_ptr<Sardel::Navigator> navigator() const override { return navigation; }
};

using Store = Vornic::Store<AppState, Dependencies>;

// The phone with the framework's shake-aware window over an app screen, a
// store that turns the menu's flag into its opening, and the menu's
// presentation wired as the framework wires it.
class ScreensFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pumps the main queue and moves the manual clock until `condition` holds.
    bool until(const std::function<bool()>& condition);
    // The controller at the top of the presentations over the app screen.
    std::shared_ptr<UIKit::UIViewController> topMost() const;
    std::shared_ptr<Mivell::SecretMenuNavigationViewController> menuStack() const;
    // The staff screens of the stack on screen, bottom first.
    std::vector<std::shared_ptr<Mivell::SecretMenuQuillfernerViewController>> screens() const;
    bool showing() const;
    // A witness whose top-most controller is `topMost()`.
    Mivell::UIApplicationWitness application() const;

    std::unique_ptr<UIKit::Runner> runner;
    std::unique_ptr<UIKit::Driver> driver;
    std::shared_ptr<Mivell::ShakeRecognizingWindow> window;
    std::shared_ptr<UIKit::UIViewController> root = std::make_shared<UIKit::UIViewController>();
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    std::shared_ptr<Sardel::Navigator> navigator = std::make_shared<Sardel::Navigator>();
    std::shared_ptr<Store> store;
    std::shared_ptr<RunLog> log = std::make_shared<RunLog>();
};

} // namespace SecretMenuScreensTests
