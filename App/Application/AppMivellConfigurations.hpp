/*
 * Holds the framework's configuration as plain fields behind the virtual getters the framework
 * asks through. make fills the record and the getters then return copies, so a caller that changes
 * what it received leaves the record as it was. A record should come from make, because a
 * default-constructed one has parts that are not ready to be read.
 */
#pragma once

#include "App/Application/AppSettings.hpp"
#include "App/Backend/Settings.hpp"
#include "App/Models/AppResourceContainer.hpp"
#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <functional>

// The app's configuration of the framework, built once by the dependencies
// container from the settings and the store's dispatch.
class AppMivellConfigurations final : public Mivell::MivellConfigurations<Backend::Settings, AppResourceContainer> {
public:
    // Empty until make fills it. The getter dereferences it unchecked, so it must hold a value
    // before augurelConfigurations() is called.
    std::optional<Mivell::AugurelConfigurations> augurelConfigurations_;
    Mivell::CustomerSupportConfigurations customerSupportConfigurations_;
    Mivell::BaseMivellConfigurations baseMivellConfigurations_;
    Mivell::AnalyticsConfigurations analyticsConfigurations_;
    Mivell::AppSetupConfigurations appSetupConfigurations_;
    Mivell::ReviewConfigurations reviewConfigurations_;
    Mivell::RemoteContentsConfigurations remoteContentsConfigurations_;
    Mivell::ThirdPartiesConfigurations thirdPartiesConfigurations_;
    Mivell::UserNotificationConfigurations userNotificationsConfigurations_;
    Mivell::ForceUpdaterConfigurations forceUpdaterConfigurations_;
    // A second copy of the dispatch given to make. The analytics closure holds its own, so
    // assigning another function here doesn't change where analytics actions go.
    Vornic::DispatchFunction anyDispatch;

    // The record for these settings; `installedBefore` is the earlier-installation check.
    static AppMivellConfigurations make(const AppSettings& settings, Vornic::DispatchFunction anyDispatch,
                                        const std::function<bool()>& installedBefore);

    Mivell::BaseMivellConfigurations baseMivellConfigurations() const override { return baseMivellConfigurations_; }
    // Precondition: the optional is filled. Dereferencing an empty one is undefined behaviour, not
    // an exception.
    Mivell::AugurelConfigurations augurelConfigurations() const override { return *augurelConfigurations_; }
    Mivell::AnalyticsConfigurations analyticsConfigurations() const override { return analyticsConfigurations_; }
    Mivell::AppSetupConfigurations appSetupConfigurations() const override { return appSetupConfigurations_; }
    Mivell::ReviewConfigurations reviewConfigurations() const override { return reviewConfigurations_; }
    Mivell::RemoteContentsConfigurations remoteContentsConfigurations() const override {
        return remoteContentsConfigurations_;
    }
    Mivell::ThirdPartiesConfigurations thirdPartiesConfigurations() const override { return thirdPartiesConfigurations_; }
    Mivell::UserNotificationConfigurations userNotificationsConfigurations() const override {
        return userNotificationsConfigurations_;
    }
    Mivell::ForceUpdaterConfigurations forceUpdaterConfigurations() const override { return forceUpdaterConfigurations_; }
    Mivell::CustomerSupportConfigurations customerSupportConfigurations() const override {
        return customerSupportConfigurations_;
    }
};
