#include "App/UI/Profile/ProfileRoutes.hpp"

#include "App/UI/Profile/ProfileScreen/ProfileVC.hpp"

namespace ProfileRoutes {

std::shared_ptr<UIKit::UIViewController> makeProfile(std::shared_ptr<Vornic::AnyStore> store) {
    return std::make_shared<ProfileVC>(std::move(store), true);
}

} // namespace ProfileRoutes
