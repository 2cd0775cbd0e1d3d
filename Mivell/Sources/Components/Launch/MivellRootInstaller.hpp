#pragma once

#include "Mivell/Sources/Common/Presentation/Alerts.hpp"
#include "Mivell/Sources/Common/Witnesses/UIApplicationWitness.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>

namespace Mivell {

// The root installer in front of the app's: installs the framework's own
// screens (the share sheet and the secret menu, whose context must be a
// SecretMenuViewControllerNavigationContext) and hands every other route to the app's installer.
class MivellRootInstaller final : public Sardel::RootInstaller {
public:
    MivellRootInstaller(std::shared_ptr<Sardel::RootInstaller> appRootInstaller, std::shared_ptr<Vornic::AnyStore> store,
                        std::shared_ptr<UIKit::UIWindow> window, UIApplicationWitness uiApplication)
        : appRootInstaller_(std::move(appRootInstaller)), store_(std::move(store)), window_(std::move(window)),
          uiApplication_(std::move(uiApplication)) {}

    bool installRoot(const std::string& identifier, const std::any& context, Sardel::Completion completion) override;

private:
    std::shared_ptr<Sardel::RootInstaller> appRootInstaller_;
    std::shared_ptr<Vornic::AnyStore> store_;
    std::shared_ptr<UIKit::UIWindow> window_;
    UIApplicationWitness uiApplication_;
};

} // namespace Mivell
