/*
 * Provides the fixture and helpers that the secret menu tests run on. SetUp connects the manager
 * to local services and replaces its hooks with recorders: alerts go to a desk, follow-up actions
 * become markers in a log, and store and stop calls become entries in lists. makeStore then builds
 * a store around that manager, setUpUser signs a user in through the backend, and staffItems
 * fetches the full menu. The remaining functions read item trees or pump the main loop until a
 * condition holds.
 */
#include "Mivell/Tests/SecretMenu/SecretMenuTestSupport.hpp"

#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"
#include "Mivell/Tests/Support/LocalBackend.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <chrono>
#include <thread>

namespace SecretMenuTests {

using namespace Mivell::Models::SecretMenu;


const std::string SecretMenuFixture::keychainID = "kc-secret-menu";

// The lock covers only the recording. Pressing a button runs a handler that may present another
// alert or read the desk, and both take the same lock.
tl::expected<void, Foundation::Error> AlertDesk::present(const Mivell::SecretMenuAlert& alert) {
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(alert);
    }
    // Without an answer the alert is only recorded, and the test can press a button on it later.
    if (answer)
        if (auto pick = answer(alert)) press(alert, pick->button, pick->fieldTexts);
    return {};
}

// Returns a copy, so the caller can go through it while further alerts come in.
std::vector<Mivell::SecretMenuAlert> AlertDesk::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

// Looks for the button among the actions first and then tries the dismiss action, so an action
// wins if both have the same title. A button without a handler counts as pressed; an unknown title
// fails the test.
void AlertDesk::press(const Mivell::SecretMenuAlert& alert, const std::string& button,
                      const std::vector<std::string>& fieldTexts) {
    std::vector<std::string> texts = fieldTexts;
    // No texts given means the user typed nothing, so the handler gets what the fields already
    // hold.
    if (texts.empty())
        for (const auto& field : alert.textFields) texts.push_back(field.text);
    for (const auto& action : alert.actions)
        if (action.title == button) {
            if (action.handler) action.handler(texts);
            return;
        }
    if (alert.dismissAction && alert.dismissAction->title == button) {
        if (alert.dismissAction->handler) alert.dismissAction->handler(texts);
        return;
    }
    ADD_FAILURE() << "no button " << button << " on the alert " << alert.title;
}

// Stands in for a real follow-up action: running it only leaves its name in the log. Building a
// marker without dispatching it leaves no trace, so the log proves the dispatch.
tl::expected<void, Foundation::Error> Marker::sideEffect(const Mivell::MivellSideEffectContext&) const {
    std::lock_guard lock(log->mutex);
    log->names.push_back(name);
    return {};
}

namespace {

// Setting up the backend client needs a side effect context, which only a dispatched side effect
// gets, so the call is wrapped in one. Both failures, making the client and the set-up itself, are
// returned as the common error type.
struct CallSetup : Mivell::MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext& context) const override {
        auto client = Mivell::AugurelNetroveImpl::make(context);
        if (!client) return tl::unexpected(client.error());
        auto done = client->setup<Settings>();
        if (!done) return tl::unexpected(done.error().asError());
        return {};
    }
};

} // namespace

LocalServices::Services& services() { return LocalBackend::services(); }

bool SecretMenuFixture::pumpUntil(const std::function<bool()>& condition) {
    // Bounded by the real clock: on the played phone the main clock is manual
    // and stands still, so a deadline on it would never come and a condition
    // that never holds would wait forever instead of failing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // When the main loop reports that it ran nothing, the thread gives way so that others can
        // make the condition true.
        if (!Dispatch::MainLoop::runOnce(Dispatch::DispatchTime::now() + 0.005)) std::this_thread::yield();
    }
    return true;
}

// Classes that override this have to call it first, since it fills the hooks they then change.
// Environment, contents and services are set up in that order because each part uses what was made
// before it.
void SecretMenuFixture::SetUp() {
    services().reset(true);
    auto& environment = *manager->environment;
    // The content environment below takes its ID, varnet, netrove and locale from this phone and
    // this environment, so connecting has to come first.
    const auto phone = LocalBackend::connect(environment, keychainID);
    environment.now = [] { return Foundation::Date(); };

    manager->contents = std::make_shared<Mivell::RemoteContentsEnvironment>(
        *Foundation::URL::string(services().baseURL(LocalServices::Service::content)));
    manager->contents->configuration.minDeployVersionSupported = -1;
    manager->contents->qfxID = phone.qfxID;
    manager->contents->netrove = environment.netrove;
    manager->contents->varnet = phone.varnet;
    manager->contents->locale = environment.locale;
    manager->contents->remoteContentsManager = std::make_shared<Mivell::RemoteContentsManager>();
    // Uses the file manager of contents, so this has to wait until contents exists.
    manager->contents->remoteContentsManager->dependencies =
        Mivell::Models::RemoteContents::Dependencies{manager->contents->fileManager, phone.varnet};

    auto& s = *manager->services;
    s.delegate.isProduction = false;
    s.delegate.supportFAB = true;
    SecretMenuTestState::describeApp(s);
    // The hooks capture copies of the fixture's pointers and not the fixture itself, so they stay
    // usable for as long as the manager keeps them.
    s.presentAlert = [desk = alerts](const Mivell::SecretMenuAlert& alert) { return desk->present(alert); };
    // Recorded on the same desk as an ordinary alert, with the content in its one text field, so
    // tests look for it in the same place.
    s.presentCopyOrShareAlert = [desk = alerts](const std::string& title, const std::string& message, const std::string& content) {
        Mivell::SecretMenuAlert alert;
        alert.title = title;
        alert.message = message;
        alert.textFields.push_back({content, "copy or share"});
        (void)desk->present(alert);
    };
    // Takes a name and returns a hook, and each call of that hook makes a new marker that writes
    // to the same log.
    auto marker = [log = actions](std::string name) {
        return [log, name] { return Vornic::DispatchablePtr(std::make_shared<const Marker>(name, log)); };
    };
    s.openCustomerSupportEmail = [log = actions](Mivell::CustomerSupportRequestType type) {
        return Vornic::DispatchablePtr(std::make_shared<const Marker>(
            type == Mivell::CustomerSupportRequestType::customerSupport ? "customer support e-mail" : "privacy e-mail", log));
    };
    s.triggerShowSurvey = marker("survey");
    s.triggerShowReview = marker("review prompt");
    s.triggerShowNativeReview = marker("native review prompt");
    s.presentForceUpdate = marker("force update");
    s.deleteAllScheduledNotifications = marker("delete scheduled notifications");
    s.toggleFirstPartyAnalytics = marker("toggle first-party analytics");
    s.sandboxRoot = [] { return Runtime::Sandbox::root(); };
    s.keychainServices = {"zave.secrets"};
    // Flush, pause, resume and stop go to one list, so a test can check their order as well as
    // whether they happened.
    s.flushPersistentStore = [events = storeEvents] { events->push_back("flush"); };
    s.pausePersistentStore = [events = storeEvents] { events->push_back("pause"); };
    s.resumePersistentStore = [events = storeEvents] { events->push_back("resume"); };
    // Returns normally instead of ending the process, so the code after a stop goes on running in
    // tests.
    s.stopProgram = [stops = stops, events = storeEvents](const std::string& message) {
        events->push_back("stop");
        stops->push_back(message);
    };
}

// The store shares the manager instead of copying it, so hooks changed after this call still take
// effect. The visibility observer is installed only on request; otherwise changing the flag would
// open or close the menu in tests that do not want it.
std::unique_ptr<Store> SecretMenuFixture::makeStore(AppState initial, bool observeVisibility) {
    auto deps = std::make_shared<Dependencies>();
    deps->manager = manager;
    std::vector<Vornic::Interceptor> interceptors;
    if (observeVisibility)
        interceptors.push_back(Vornic::ObserverInterceptor({Mivell::SecretMenu::OnSecretMenuVisibilityStateChange::observation()},
                                                           Foundation::NotificationCenter::defaultCenter())
                                   .interceptor());
    return std::make_unique<Store>(interceptors, [initial] { return initial; },
                                   [deps](Vornic::DispatchFunction, Store::GetState) { return deps; });
}

// The staff flag is set on the server before the set-up call, which brings it into the state. A
// failed assertion here leaves only this function, so the calling test still runs on.
void SecretMenuFixture::setUpUser(Store& store, bool staff) {
    services().setStaff(keychainID, staff);
    auto done = settled(store.dispatch(CallSetup()));
    ASSERT_TRUE(done) << done.error().localizedDescription();
}

// Asks for the full level directly, without an access check, so it also works for a store whose
// user was never set up. A failed fetch is reported and gives an empty list.
ItemList SecretMenuFixture::staffItems(Store& store) {
    auto provider = settled(store.dispatch(Mivell::SecretMenu::FetchSecretMenuItems(AccessLevel::quillferner)));
    EXPECT_TRUE(provider);
    return provider ? (*provider)() : ItemList();
}

std::vector<std::string> titles(const ItemList& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.ui().titleProvider());
    return out;
}

// The first call gets the provider and the second runs it, so the children are built again each
// time. Only sections and menus have children; another kind of item fails the test.
ItemList children(const Item& item) {
    if (const auto* section = item.as<Item::Section>()) return section->items()();
    if (const auto* menu = item.as<Item::Menu>()) return menu->items()();
    ADD_FAILURE() << item.ui().titleProvider() << " has no children";
    return {};
}

// Returns a reference into the given list, so that list has to outlive the result. The first match
// wins if titles repeat. The fallback is static so that the reference stays valid after a miss has
// been reported.
const Item& find(const ItemList& items, const std::string& title) {
    for (const auto& item : items)
        if (item.ui().titleProvider() == title) return item;
    ADD_FAILURE() << "no item " << title;
    static const Item none = Item::text(ItemAppearance::titled("none"));
    return none;
}

} // namespace SecretMenuTests
