#include "App/UI/Profile/ProfileRoutes.hpp"

#include "App/UI/Profile/AboutYou/AboutYouVC.hpp"
#include "App/UI/Profile/ChangeCoach/ChangeCoachVC.hpp"
#include "App/UI/Profile/PickerPopup/PickerPopupVC.hpp"
#include "App/UI/Profile/ProfileScreen/ProfileVC.hpp"
#include "App/UI/Profile/RemindersPopup/RemindersPopupVC.hpp"
#include "App/UI/Profile/RemindersSettings/RemindersSettingsVC.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <string>

namespace ProfileRoutes {

std::shared_ptr<UIKit::UIViewController> makeProfile(std::shared_ptr<Vornic::AnyStore> store) {
    return std::make_shared<ProfileVC>(std::move(store), true);
}

Sardel::NavigationInstruction showRemindersSettings(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto* local = std::any_cast<RemindersSettingsLocalState>(&context);
        if (!local) Runtime::fatalErrorWithLocation("this navigation requires a reminders settings local state");
        auto screen = std::make_shared<RemindersSettingsVC>(store, *local, false);
        screen->setConnected(true);
        return screen;
    });
}

Sardel::NavigationInstruction showPickerPopup(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto* local = std::any_cast<PickerPopupLocalState>(&context);
        if (!local) Runtime::fatalErrorWithLocation("This navigation requires a context of type PickerPopupLocalState");
        auto screen = std::make_shared<PickerPopupVC>(store, *local, false);
        screen->setConnected(true);
        return screen;
    });
}

Sardel::NavigationInstruction showRemindersPopup(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto* local = std::any_cast<RemindersPopupLS>(&context);
        if (!local) Runtime::fatalErrorWithLocation("This navigation requires a RemindersPopupLS as context");
        auto screen = std::make_shared<RemindersPopupVC>(store, *local, false);
        screen->setConnected(true);
        return screen;
    });
}

Sardel::NavigationInstruction hideRemindersPopup(std::weak_ptr<UIKit::UIViewController> presenter) {
    return Sardel::NavigationInstruction::custom([presenter](const std::string&, const std::string&, bool,
                                                             const std::any&, Sardel::Completion completion) {
        auto owner = presenter.lock();
        auto popup = owner ? std::dynamic_pointer_cast<RemindersPopupVC>(owner->presentedViewController()) : nullptr;
        if (!popup) Runtime::fatalErrorWithLocation("Something is wrong, this cannot be managed here");
        std::weak_ptr<UIKit::UIViewController> weakOwner = owner;
        popup->hideAnimated([weakOwner, completion = std::move(completion)] {
            auto liveOwner = weakOwner.lock();
            if (!liveOwner) {
                if (completion) completion();
                return;
            }
            liveOwner->dismiss(false, completion);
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
