/*
 * Starts the enabled outside services in list order and keeps their managers. A custom service
 * brings its own manager, and any other kind gets an AnalyticsKitServiceManager, which makes sure
 * the kit's default app exists and holds on to it. The wrapper forwards its calls to the kit's
 * static functions and keeps nothing itself.
 */
#include "Mivell/Sources/Components/Analytics/ThirdParties/ThirdPartiesManager.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/AnalyticsKit/Analytics.hpp"

namespace Mivell {

namespace {

// The kit's app object as the framework keeps it.
struct KitApp final : MivellAnalyticsKitApp {
    explicit KitApp(std::shared_ptr<AnalyticsKit::App> app) : app(std::move(app)) {}
    std::shared_ptr<AnalyticsKit::App> app;
};

} // namespace

void ThirdPartiesManager::setup(const std::vector<Models::ThirdParties::ServiceKind>& enabledServices,
                                const Models::ThirdParties::Dependencies& dependencies) {
    // Filled locally and stored at the end, so serviceManagers_ changes only after every start()
    // has returned, and a second setup() replaces the list rather than extending it.
    std::vector<std::shared_ptr<ThirdPartyServiceManager>> managers;
    for (const auto& service : enabledServices) {
        std::shared_ptr<ThirdPartyServiceManager> manager;
        if (service.kind == Models::ThirdParties::ServiceKind::Kind::custom) manager = service.customManager;
        else manager = std::make_shared<AnalyticsKitServiceManager>();
        // Only a custom service can fail here, as make_shared never returns null.
        if (!manager) Logger::fatal("A custom outside service without its manager", Logger::MivellCategory::analytics);
        manager->start(dependencies);
        managers.push_back(std::move(manager));
    }
    serviceManagers_ = std::move(managers);
}

void AnalyticsKitServiceManager::start(const Models::ThirdParties::Dependencies& dependencies) {
    // The cast serves only as a check; a null manager fails it too.
    if (!dynamic_cast<const InternalMivellManager*>(dependencies.mivellManager.get()))
        Logger::fatal("Something went wrong... MivellManager is not a MivellManagerImpl", Logger::MivellCategory::analytics);
    // An app that is already configured is reused. The default app is then read again, because
    // configure() may not have produced one.
    if (!AnalyticsKit::App::defaultApp()) AnalyticsKit::App::configure();
    auto app = AnalyticsKit::App::defaultApp();
    if (!app) Logger::fatal("Initialising the analytics kit's app failed", Logger::MivellCategory::analytics);
    analyticsKitApp_ = std::shared_ptr<MivellAnalyticsKitApp>(std::make_shared<KitApp>(std::move(app)));
    Logger::log("The analytics kit is configured", Logger::MivellCategory::analytics);
}

std::optional<std::string> AnalyticsKitWrapperImpl::appInstanceID() const { return AnalyticsKit::Analytics::appInstanceID(); }

void AnalyticsKitWrapperImpl::logEvent(const std::string& name,
                                       const std::optional<std::map<std::string, Foundation::AnyJSON>>& parameters) const {
    AnalyticsKit::Analytics::logEvent(name, parameters);
}

} // namespace Mivell
