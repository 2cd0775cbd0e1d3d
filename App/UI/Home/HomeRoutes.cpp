#include "App/UI/Home/HomeRoutes.hpp"

namespace HomeRoutes {

std::shared_ptr<HomeVC> makeHome(std::shared_ptr<Vornic::AnyStore> store) {
    // Connected from the start: the tab keeps it for good, and it must follow
    // the state (the classes and the coach's messages arrive after it is shown).
    return std::make_shared<HomeVC>(std::move(store), HomeViewLocalState{false}, true);
}

} // namespace HomeRoutes
