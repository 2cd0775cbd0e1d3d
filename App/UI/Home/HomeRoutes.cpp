#include "App/UI/Home/HomeRoutes.hpp"

namespace HomeRoutes {

std::shared_ptr<HomeVC> makeHome(std::shared_ptr<Vornic::AnyStore> store) {
    return std::make_shared<HomeVC>(std::move(store), HomeViewLocalState{false}, false);
}

} // namespace HomeRoutes
