/*
 * Builds the framework's configuration record in one pass, from the settings, the store's dispatch
 * and the check for an earlier installation. Each part is stored in a field that the class's
 * overrides later hand out. The dispatch is needed twice, by the analytics closure and by the
 * record itself, which decides when it may be moved.
 */
#include "App/Application/AppMivellConfigurations.hpp"

#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Logic/Shell/Migrations.hpp"
#include "App/Metrics/AnalyticsSetup.hpp"
#include "App/Resources/Localizable.hpp"

AppMivellConfigurations AppMivellConfigurations::make(const AppSettings& settings, Vornic::DispatchFunction anyDispatch,
                                                      const std::function<bool()>& installedBefore) {
    using Mivell::Models::AppSetup::CustomStepConfiguration;
    using Mivell::Models::AppSetup::StepCompletionSpeed;
    AppMivellConfigurations made;
    // Fills the one optional field, which augurelConfigurations() dereferences without a test.
    made.augurelConfigurations_ = Mivell::AugurelConfigurations{settings.productionBackendURL, settings.stagingBackendURL,
                                   settings.preProductionBackendURL, settings.backendKestrinKey};
    // The %@ is a Foundation placeholder and stays in the text here; the addresses are passed as
    // separate arguments.
    made.customerSupportConfigurations_ = Mivell::CustomerSupportConfigurations::withoutOutro(
        "Please type here your issue or question:\n\n\nPlease don't delete the lines below.\nThey will help us better "
        "identify your problem.",
        {"Can't Open The Mail Client",
         "If you need help, don't hesitate to contact us at the following e-mail address:\n%@", "Ok", "Copy E-Mail"},
        settings.supportEmail, settings.privacyEmail);
    made.baseMivellConfigurations_ = Mivell::BaseMivellConfigurations{settings.appStoreID, settings.qfxID, std::nullopt, std::string("Zave")};
    // Called exactly once, whatever the settings hold. An empty function would throw here, so
    // callers must pass a real check.
    const bool before = installedBefore();
    // The analytics closure captures a copy, so it keeps working after anyDispatch is moved into
    // the record below.
    auto dispatch = anyDispatch;
    made.analyticsConfigurations_ = Metrics::analyticsConfigurations(
        [dispatch](Vornic::DispatchablePtr action) { dispatch(std::move(action)); }, before, settings.trackingKestrinKey);
    // Adds the internal migrations as a custom step of the app setup, named by type and not built
    // here.
    made.appSetupConfigurations_.customSteps = {
        CustomStepConfiguration::of<PerformInternalMigrations>("migration_1", StepCompletionSpeed::medium)};
    made.reviewConfigurations_ = {Vornic::DispatchableType::of<ReviewFlowLogic::ShowReviewQuestionIfPossible>(),
                                  Vornic::DispatchableType::of<ReviewFlowLogic::ShowDirectPrompt>(),
                                  Vornic::DispatchableType::of<ReviewFlowLogic::ShowNativeDirectPrompt>()};
    made.remoteContentsConfigurations_.minDeployVersionSupported = -1;
    made.remoteContentsConfigurations_.registeredResources = AppResourceContainer::registeredResources();
    made.thirdPartiesConfigurations_ = Metrics::thirdPartiesConfigurations();
    using Auth = Mivell::Models::UserNotification::AuthorizationOptions;
    using Presentation = Mivell::Models::UserNotification::PresentationOptions;
    made.userNotificationsConfigurations_ = {{}, {Auth::sound, Auth::badge, Auth::alert},
                                             {Presentation::sound, Presentation::badge, Presentation::alert}};
    // The localized texts are looked up now, while the record is made, not when an alert is shown.
    made.forceUpdaterConfigurations_ = {
        {Localizable::ForceUpdater::nonBlockingTitle(),
         Localizable::ForceUpdater::nonBlockingMessage()},
        {Localizable::ForceUpdater::blockingTitle(),
         Localizable::ForceUpdater::blockingMessage()},
        {Localizable::ForceUpdater::goToStore(), Localizable::ForceUpdater::cancel()},
        Localizable::ForceUpdater::appSetupError()};
    // Moved last: the parameter must not be used after this line.
    made.anyDispatch = std::move(anyDispatch);
    return made;
}
