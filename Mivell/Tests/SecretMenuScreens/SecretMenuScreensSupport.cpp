/*
 * Sets up an emulated phone with the menu wired to a store, and gives the tests ways to wait and
 * to see what is presented. SetUp goes from the window to the store, then the navigator, then the
 * menu services, and installs the menu's presentation last, once all it is handed exists. Tests
 * then change the store or the services, let `until` move time on, and look at the result through
 * `screens`, `menuStack` and `showing`. RunLog collects what the rows ran, under a lock.
 */
#include "Mivell/Tests/SecretMenuScreens/SecretMenuScreensSupport.hpp"

#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/Vornic/ObserverInterceptor.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <algorithm>

namespace SecretMenuScreensTests {


// Repeated entries are kept, so a test that compares the whole list also notices an action that
// ran twice.
void RunLog::add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

// Returns a copy made under the lock, so the caller can go through it while other threads add
// more.
std::vector<std::string> RunLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

// Matches whole entries only: "select 1" is not found in "select 10".
bool RunLog::contains(const std::string& entry) const {
    std::lock_guard lock(mutex_);
    return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
}

// The entry is added when the action runs, not when it is made. The action holds a plain pointer
// to this log, so the log has to outlive it.
Mivell::Models::SecretMenu::ActionKind RunLog::recording(std::string entry) {
    return Mivell::Models::SecretMenu::ActionKind::perform([this, entry] { add(entry); });
}

namespace {

// Installs the app screen as the window's root.
class AppScreenInstaller : public Sardel::RootInstaller {
public:
    explicit AppScreenInstaller(std::shared_ptr<UIKit::UIViewController> root) : root_(std::move(root)) {}
    // Only reports success, because SetUp has already put the root controller in the window. The
    // completion may be empty.
    bool installRoot(const std::string&, const std::any&, Sardel::Completion completion) override {
        if (completion) completion();
        return true;
    }

private:
    std::shared_ptr<UIKit::UIViewController> root_;
};

// Shakes open the menu, besides the built-in gestures.
struct ShakingObserver : Mivell::SecretMenuActivationObserver {
    std::vector<Mivell::Models::SecretMenu::ActivationGesture> activationGestures() const override {
        auto gestures = SecretMenuActivationObserver::activationGestures();
        gestures.push_back(Mivell::Models::SecretMenu::ActivationGesture::shake());
        return gestures;
    }
};

} // namespace

void ScreensFixture::SetUp() {
    // The driver takes the runner by reference, so the runner has to exist first.
    runner = std::make_unique<UIKit::Runner>();
    driver = std::make_unique<UIKit::Driver>(*runner);
    window = std::make_shared<Mivell::ShakeRecognizingWindow>(UIKit::UIScreen::main().bounds());
    root->view()->setBackgroundColor(UIKit::UIColor::white());
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    // One container serves every side effect. The store keeps it through the closure it is given
    // below, and with it the manager and the navigator.
    auto deps = std::make_shared<Dependencies>();
    deps->manager = manager;
    deps->navigation = navigator;
    std::vector<Vornic::Interceptor> interceptors{
        Vornic::ObserverInterceptor({Mivell::SecretMenu::OnSecretMenuVisibilityStateChange::observation()},
                                    Foundation::NotificationCenter::defaultCenter())
            .interceptor()};
    store = std::make_shared<Store>(interceptors, [] { return AppState(); },
                                    [deps](Vornic::DispatchFunction, Store::GetState) { return deps; });
    navigator->start(std::make_shared<AppScreenInstaller>(root), window, "app");

    auto& s = *manager->services;
    s.delegate.isProduction = false;
    s.delegate.supportFAB = false;
    // With these three sources empty, the rows of a menu opened by the flag come from the
    // framework itself.
    auto none = [](const std::function<std::shared_ptr<const Vornic::State>()>&) { return Mivell::Models::SecretMenu::ItemList(); };
    s.delegate.universalItems = none;
    s.delegate.quillfernerItems = none;
    s.delegate.appSpecificItems = none;
    // The store holds the dependencies, they hold the manager, and the manager holds these
    // services. A strong pointer back to the store would close that ring and nothing in it would
    // be freed.
    s.delegate.getState = [weak = std::weak_ptr<Store>(store)]() -> std::shared_ptr<const Vornic::State> {
        auto current = weak.lock();
        return current ? current->getAnyState() : nullptr;
    };
    SecretMenuTestState::describeApp(s);
    s.allIDs = [] { return std::vector<Hestora::Hestora::Id>(); };
    // Alerts count as shown but put nothing on screen, so they can't get in the way of the
    // presentations under test.
    s.presentAlert = [](const Mivell::SecretMenuAlert&) -> tl::expected<void, Foundation::Error> { return {}; };
    Mivell::installSecretMenuPresentation(
        s, [weak = std::weak_ptr<Store>(store)]() -> std::shared_ptr<Vornic::AnyStore> { return weak.lock(); }, window,
        application());
    runner->layout();
}

void ScreensFixture::TearDown() {
    // Let the side effects still running finish before the store goes.
    until([] { return true; });
}

// The clock moves 0.05 before each check, so even a condition that already holds lets one step
// pass. The condition can be asked many times and should only look, not change things.
bool ScreensFixture::until(const std::function<bool()>& condition) {
    return TestSupport::pumpMainQueueUntil(
        [&] {
            runner->advance(0.05);
            return condition();
        },
        20);
}

std::shared_ptr<UIKit::UIViewController> ScreensFixture::topMost() const {
    std::shared_ptr<UIKit::UIViewController> top = root;
    while (auto presented = top->presentedViewController()) top = presented;
    return top;
}

// Looks only at what the root itself presents, and gives null when that is nothing or another kind
// of controller.
std::shared_ptr<Mivell::SecretMenuNavigationViewController> ScreensFixture::menuStack() const {
    return std::dynamic_pointer_cast<Mivell::SecretMenuNavigationViewController>(root->presentedViewController());
}

// Without a menu stack the list is empty, so wait conditions can call this before the menu opens
// and after it closes.
std::vector<std::shared_ptr<Mivell::SecretMenuQuillfernerViewController>> ScreensFixture::screens() const {
    std::vector<std::shared_ptr<Mivell::SecretMenuQuillfernerViewController>> out;
    if (auto stack = menuStack())
        for (const auto& controller : stack->viewControllers())
            if (auto screen = std::dynamic_pointer_cast<Mivell::SecretMenuQuillfernerViewController>(controller))
                out.push_back(screen);
    return out;
}

// Reads the store's flag, not the screen. The two can differ for a while, so tests wait for both.
bool ScreensFixture::showing() const { return store->getState()->mivell.secretMenu().isShowingSecretMenu; }

Mivell::UIApplicationWitness ScreensFixture::application() const {
    Mivell::UIApplicationWitness witness;
    // Captures the root rather than the fixture, so the witness stays usable on its own. It
    // follows the presentations at each call and gives the root when there are none.
    witness._topMostViewController = [root = root] {
        std::shared_ptr<UIKit::UIViewController> top = root;
        while (auto presented = top->presentedViewController()) top = presented;
        return top;
    };
    return witness;
}

} // namespace SecretMenuScreensTests
