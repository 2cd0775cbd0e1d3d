#pragma once

#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <functional>
#include <memory>
#include <type_traits>

// Small helpers that views all over the app share: forwarding a tap to one of
// a weakly held view's interaction closures, the white sheet card and the title
// style of primary buttons. Main thread only.
namespace Components {

// An owner's interaction closure that takes nothing (`didTapSaveButton`, ...).
template <class Holder>
using InteractionClosure = std::function<void()> Holder::*;

// Loads the owner; when it is gone nothing happens. Otherwise reads `property`
// now, lets go of the owner and calls the closure once when there is one.
template <class Owner, class Holder>
void invokeWeakOwnerClosure(const std::weak_ptr<Owner>& owner, InteractionClosure<Holder> property) {
    static_assert(std::is_base_of_v<Holder, Owner>, "the closure must be a property of the owner");
    std::function<void()> closure;
    if (auto strong = owner.lock())
        closure = static_cast<Holder&>(*strong).*property;
    else
        return;
    if (closure) closure();
}

// The same for a control event; the sending control is ignored.
template <class Sender, class Owner, class Holder>
void invokeWeakOwnerClosure(const Sender& /*sender*/, const std::weak_ptr<Owner>& owner,
                            InteractionClosure<Holder> property) {
    invokeWeakOwnerClosure(owner, property);
}

// Registers, for touch-up-inside of `control`, the forwarding of the tap to
// `property` of `owner`, held weakly: the closure the owner holds at the time
// of the tap is the one that runs.
template <class Control, class Owner, class Holder>
void forwardTouchUpInside(const std::shared_ptr<Control>& control, const std::shared_ptr<Owner>& owner,
                          InteractionClosure<Holder> property) {
    std::weak_ptr<Owner> weakOwner = owner;
    Mornel::on<Control>(control, UIKit::UIControl::Event::touchUpInside(),
                        [weakOwner, property](std::shared_ptr<Control> sender) {
                            invokeWeakOwnerClosure(sender, weakOwner, property);
                        });
}

// A closure for a child's interaction property that forwards to `property` of
// `owner`, held weakly (a row's `didTapCell` to the screen's `didTapChangeName`).
template <class Owner, class Holder>
std::function<void()> weakOwnerForwarder(const std::shared_ptr<Owner>& owner, InteractionClosure<Holder> property) {
    std::weak_ptr<Owner> weakOwner = owner;
    return [weakOwner, property] { invokeWeakOwnerClosure(weakOwner, property); };
}

// The white card of a sheet: corner radius 22, unclipped, and a shadow colour,
// offset and radius set while the shadow opacity stays 0, so none is drawn.
void styleCardContainer(UIKit::UIView& view);

// The title style of primary buttons: bold 18 of the app font, display-P3
// white, centred, tail truncation. A new value on every call.
AttributedText::Style whiteBold18TextStyle();

} // namespace Components
