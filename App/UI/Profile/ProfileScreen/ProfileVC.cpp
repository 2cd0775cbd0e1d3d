/*
 * Turns taps on the profile list into store actions. The view reports the type of the tapped
 * entry, setupInteraction passes it to actionFor, and the resulting action is dispatched to the
 * store. The mapping is static and reads no controller state, so it can be used without a screen.
 */
#include "App/UI/Profile/ProfileScreen/ProfileVC.hpp"

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"
#include "Platform/Sardel/Navigation.hpp"

ProfileVC::ProfileVC(std::shared_ptr<Vornic::AnyStore> store, bool connected)
    : ViewController(std::move(store), connected) {}

Vornic::DispatchablePtr ProfileVC::actionFor(TappableProfileCellVM::CellType type) {
    using CellType = TappableProfileCellVM::CellType;
    switch (type) {
    case CellType::reminders: return std::make_shared<const ProfileLogic::GoToRemindersSettings>();
    case CellType::leaveReview: return std::make_shared<const ProfileLogic::LeaveReview>(false);
    case CellType::followInstagram: return std::make_shared<const ProfileLogic::OpenInstagramPage>();
    case CellType::aboutYou: return std::make_shared<const ProfileLogic::GoToAboutYou>();
    case CellType::changeCoach: return std::make_shared<const ProfileLogic::OpenChangeCoach>();
    case CellType::meetOndessa: return std::make_shared<const ProfileLogic::OpenMeetOndessa>();
    case CellType::contactSupport:
        return std::make_shared<const Mivell::CustomerSupport::OpenCustomerSupportEmail>(
            "profile", std::nullopt, std::nullopt, Mivell::CustomerSupport::RequestType::customerSupport);
    // Privacy settings leave the switch and reach the Show below, which also gives the function a
    // return value on its last path.
    case CellType::privacySettings: break;
    }
    return std::make_shared<const Sardel::Show>(std::string(toString(Mivell::TrackingConsentScreen::settings)), true);
}

void ProfileVC::setupInteraction() {
    // The view keeps this closure, so a strong capture would let the view hold its own controller.
    // shared_from_this needs an existing shared owner, so this can't run from the constructor.
    std::weak_ptr<ProfileVC> weak = std::static_pointer_cast<ProfileVC>(shared_from_this());
    modellableView()->didTapOnCell = [weak](std::optional<TappableProfileCellVM::CellType> type) {
        auto self = weak.lock();
        // An entry cell without a model reports an empty type, which is ignored.
        if (!self || !type) return;
        (void)self->anyStore()->dispatch(actionFor(*type));
    };
}
