#include "App/UI/CoursePicker/CourseList/CoursePickerListVC.hpp"

#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace CoursePicker {

std::weak_ptr<CoursePickerListVC> CoursePickerListVC::weakSelf() {
    return std::dynamic_pointer_cast<CoursePickerListVC>(shared_from_this());
}

void CoursePickerListVC::setupInteraction() {
    auto view = modellableView();
    auto weak = weakSelf();
    auto hide = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(CoursePickerLogic::HideView());
    };
    view->didTapBackground = hide;
    view->didPanDownContainer = hide;
    view->didTapCloseButton = hide;
    view->userDidTapOnCourse = [weak](long index) {
        auto self = weak.lock();
        if (!self) return;
        const auto& vm = self->viewModel();
        if (!vm || index < 0 || index >= static_cast<long>(vm->courses.size())) return;
        (void)self->anyStore()->dispatch(
            CoursePickerLogic::GoToDetailView(toLogicCard(vm->courses[static_cast<std::size_t>(index)])));
    };
    view->userDidTapOnReadMore = [weak](long index) {
        auto self = weak.lock();
        if (!self) return;
        const auto& vm = self->viewModel();
        if (!vm || index < 0 || index >= static_cast<long>(vm->courses.size())) return;
        const CoursePickerCardVM card{vm->courses[static_cast<std::size_t>(index)], vm->courseUiName};
        (void)self->anyStore()->dispatch(CoursePickerLogic::ShowCardDetailView(
            card.focus(), card.level(), self->modellableView()->readMoreBottomInset()));
    };
}

void CoursePickerListVC::hideAnimated(std::function<void()> completion) {
    updateLocalState([](CourseListLS& state) { state.shouldUIBeVisible = false; });
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.3, [completion = std::move(completion)] {
        if (completion) completion();
    });
}

} // namespace CoursePicker
