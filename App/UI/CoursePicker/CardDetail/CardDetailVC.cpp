/*
 * Connects the card detail screen to its route table and turns the view's close callback into a
 * HideCardDetailView dispatch.
 */
#include "App/UI/CoursePicker/CardDetail/CardDetailVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"

namespace CoursePicker {

Sardel::RouteTable CardDetailVC::routeTable() {
    return RouteTableHook::tableFor(Screen::cardDetail, *this, anyStore());
}

void CardDetailVC::setupInteraction() {
    // Weak, because the controller's own view keeps this closure; a strong capture would hold both
    // in a cycle.
    std::weak_ptr<CardDetailVC> weak = std::dynamic_pointer_cast<CardDetailVC>(shared_from_this());
    modellableView()->userDidTapOnClose = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(CoursePickerLogic::HideCardDetailView());
    };
}

} // namespace CoursePicker
