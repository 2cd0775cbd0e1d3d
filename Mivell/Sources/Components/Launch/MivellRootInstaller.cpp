/*
 * Sends each route either to the app's installer or to one of the framework's own screens,
 * depending on whether the identifier names a MivellScreen. For the framework's screens the type
 * held in the context must fit too, otherwise the program stops.
 */
#include "Mivell/Sources/Components/Launch/MivellRootInstaller.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuPresentation.hpp"

namespace Mivell {

bool MivellRootInstaller::installRoot(const std::string& identifier, const std::any& context, Sardel::Completion completion) {
    const auto screen = mivellScreenFromString(identifier);
    // The completion moves along with the route, so it must not be called here; the framework
    // branches below call it themselves.
    if (!screen) return appRootInstaller_->installRoot(identifier, context, std::move(completion));
    if (*screen == MivellScreen::mivellShareSheet) {
        const auto* share = std::any_cast<UIActivityVCNavigationContext>(&context);
        if (!share)
            Logger::fatal("You should show the Share Sheet by passing a UIActivityViewControllerNavigationContext in the Context",
                          Logger::MivellCategory::generic);
        auto sheet = std::make_shared<UIKit::UIActivityViewController>(std::vector<std::any>{share->content},
                                                                       std::vector<std::shared_ptr<Foundation::NSObject>>{});
        // With no screen on top nothing is presented, yet the route still counts as installed.
        if (auto top = uiApplication_._topMostViewController ? uiApplication_._topMostViewController() : nullptr)
            top->present(sheet, true, nullptr);
        // Runs as soon as the sheet has been handed over, not when the user closes it.
        if (completion) completion();
        return true;
    }
    if (const auto* menu = std::any_cast<SecretMenuViewControllerNavigationContext>(&context)) {
        presentSecretMenu(*menu, store_, window_, uiApplication_);
        if (completion) completion();
        return true;
    }
    Logger::fatal("You should show the quillferner secret menu view using the dedicated SecretMenuQuillfernerViewControllerContext",
                  Logger::MivellCategory::secretMenu);
}

} // namespace Mivell
