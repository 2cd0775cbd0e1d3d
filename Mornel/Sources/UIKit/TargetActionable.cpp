#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <cstdint>
#include <map>

namespace Mornel {

namespace {
// The key's identity names the table; its text is never compared.
constexpr char actionTrampolinesKey[] = "targetactionable_action_trampolines_key";

// The item's key: one byte made on first use and never freed.
const void* tapHandlerKey() {
    static const char* key = new char(0);
    return key;
}

// The trampolines of one control, by the raw value of their event set.
struct TrampolineTable {
    std::map<UIKit::UIControl::Event::RawValue, std::shared_ptr<Trampoline>> trampolines;
};
} // namespace

bool Trampoline::respondsTo(std::string_view selector) const { return selector == actionSelector; }

bool Trampoline::perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) {
    if (selector != actionSelector) return NSObject::perform(selector, argument);
    action(argument);
    return true;
}

void Trampoline::action(const std::shared_ptr<Foundation::NSObject>&) {}

namespace Detail {

void registerTrampoline(UIKit::UIControl& control, UIKit::UIControl::Events events,
                        const std::shared_ptr<Trampoline>& trampoline) {
    auto table = std::static_pointer_cast<TrampolineTable>(control.associatedObject(actionTrampolinesKey));
    if (table) {
        auto old = table->trampolines.find(events.rawValue);
        if (old != table->trampolines.end())
            control.removeTarget(old->second.get(), Trampoline::actionSelector, events);
    } else {
        table = std::make_shared<TrampolineTable>();
        control.setAssociatedObject(actionTrampolinesKey, table,
                                    Foundation::NSObject::AssociationPolicy::retainNonatomic);
    }
    control.addTarget(trampoline, std::string(Trampoline::actionSelector), events);
    table->trampolines[events.rawValue] = trampoline;
}

void registerTapTrampoline(UIKit::UIBarButtonItem& item, const std::shared_ptr<Trampoline>& trampoline) {
    item.setTarget(trampoline);
    item.setAction(std::string(Trampoline::actionSelector));
    item.setAssociatedObject(tapHandlerKey(), trampoline, Foundation::NSObject::AssociationPolicy::retain);
}

} // namespace Detail
} // namespace Mornel
