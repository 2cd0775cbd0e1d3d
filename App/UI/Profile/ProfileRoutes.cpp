#include "App/UI/Profile/ProfileRoutes.hpp"

#include "App/UI/Profile/AboutYou/AboutYouVC.hpp"
#include "App/UI/Profile/ChangeCoach/ChangeCoachVC.hpp"
#include "App/UI/Profile/PickerPopup/PickerPopupVC.hpp"
#include "App/UI/Profile/ProfileScreen/ProfileVC.hpp"
#include "App/UI/Profile/RemindersPopup/RemindersPopupVC.hpp"
#include "App/UI/Profile/RemindersSettings/RemindersSettingsVC.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <string>

namespace ProfileRoutes {

namespace {
std::string located(const char* message, int line) {
    return std::string(message) + "File: App/UI/Profile/ProfileRoutes. Line: " + std::to_string(line);
}
} // namespace

std::shared_ptr<UIKit::UIViewController> makeProfile(std::shared_ptr<Vornic::AnyStore> store) {
    return std::make_shared<ProfileVC>(std::move(store), true);
}

Sardel::NavigationInstruction showRemindersSettings(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto& local = Sardel::contextAs<RemindersSettingsLocalState>(
            context, located("this navigation requires a reminders settings local state. ", __LINE__));
        auto screen = std::make_shared<RemindersSettingsVC>(store, local, false);
        screen->setConnected(true);
        return screen;
    });
}

Sardel::NavigationInstruction showPickerPopup(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto& local = Sardel::contextAs<PickerPopupLocalState>(
            context, located("This navigation requires a context of type PickerPopupLocalState. ", __LINE__));
        auto screen = std::make_shared<PickerPopupVC>(store, local, false);
        screen->setConnected(true);
        return screen;
    });
}

Sardel::NavigationInstruction showRemindersPopup(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto& local = Sardel::contextAs<RemindersPopupLS>(
            context, located("This navigation requires a RemindersPopupLS as context. ", __LINE__));
        auto screen = std::make_shared<RemindersPopupVC>(store, local, false);
        screen->setConnected(true);
        return screen;
    });
}

Sardel::NavigationInstruction hideRemindersPopup(std::weak_ptr<UIKit::UIViewController> presenter) {
    return Sardel::NavigationInstruction::custom([presenter](const std::string&, const std::string&, bool,
                                                             const std::any&, Sardel::Completion completion) {
        auto owner = presenter.lock();
        auto popup = owner ? std::dynamic_pointer_cast<RemindersPopupVC>(owner->presentedViewController()) : nullptr;
        if (!popup) Runtime::fatalError(located("Something is wrong, this cannot be managed here. ", __LINE__));
        std::weak_ptr<UIKit::UIViewController> weakOwner = owner;
        popup->hideAnimated([weakOwner, completion = std::move(completion)] {
            auto owner = weakOwner.lock();
            if (!owner) {
                if (completion) completion();
                return;
            }
            owner->dismiss(false, completion);
        });
    });
}

Sardel::NavigationInstruction showAboutYou(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any&) {
        auto page = std::make_shared<AboutYouVC>(store, false);
        page->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
        page->setConnected(true);
        return page;
    });
}

Sardel::NavigationInstruction showChangeCoach(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any&) {
        auto screen = std::make_shared<ChangeCoachVC>(store, ChangeCoachLS{}, false);
        screen->setConnected(true);
        return screen;
    });
}

std::vector<RouteEntry> tabbarRoutes(const std::shared_ptr<Vornic::AnyStore>& store,
                                     std::weak_ptr<UIKit::UIViewController> presenter) {
    return {
        {Sardel::NavigationRequest::show(AboutYouVC::routeID), showAboutYou(store)},
        {Sardel::NavigationRequest::show(ChangeCoachVC::routeID), showChangeCoach(store)},
        {Sardel::NavigationRequest::show(RemindersSettingsVC::routeID), showRemindersSettings(store)},
        {Sardel::NavigationRequest::show(PickerPopupVC::routeID), showPickerPopup(store)},
        {Sardel::NavigationRequest::show(RemindersPopupVC::routeID), showRemindersPopup(store)},
        {Sardel::NavigationRequest::hide(RemindersPopupVC::routeID), hideRemindersPopup(std::move(presenter))},
    };
}

} // namespace ProfileRoutes
