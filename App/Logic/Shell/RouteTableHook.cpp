/*
 * Keeps the maker in a function-local static, built on first use, and forwards each table request
 * to it.
 */
#include "App/Logic/Shell/RouteTableHook.hpp"

namespace RouteTableHook {

TableMaker& maker() {
    static TableMaker installed;
    return installed;
}

Sardel::RouteTable tableFor(Screen handler, UIKit::UIViewController& screen, const std::shared_ptr<Vornic::AnyStore>& store) {
    if (const auto& make = maker()) return make(handler, screen, store);
    return {};
}

} // namespace RouteTableHook
