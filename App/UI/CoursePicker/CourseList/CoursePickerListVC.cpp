/*
 * Connects the course list's view to the store and plays the list's part in the transitions of the
 * two detail screens. A touch goes from a view callback, for a card through a check of its index
 * against the current model, to a dispatched action. The transition methods work as a pair, one
 * before the animation and one after it, and share their state through the ids and hidden flags
 * left on the views. Going forward sets ids and then hides views; going backward shows the views
 * and then clears the ids.
 */
#include "App/UI/CoursePicker/CourseList/CoursePickerListVC.hpp"

#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/UI/CoursePicker/CardDetail/CardDetailVC.hpp"
#include "App/UI/CoursePicker/CourseDetail/CoursePickerDetailVC.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <algorithm>

namespace CoursePicker {

// shared_from_this() yields the type of a base class, so the result is cast back down. It needs a
// shared_ptr that already owns the controller, which rules out a call from a constructor.
std::weak_ptr<CoursePickerListVC> CoursePickerListVC::weakSelf() {
    return std::dynamic_pointer_cast<CoursePickerListVC>(shared_from_this());
}

// The view stores these closures, so they hold the controller weakly: a strong capture would tie
// the two into a cycle and neither would be freed.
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
        // The index comes from the collection but is checked against the model of this moment:
        // with 3 courses, 0 to 2 pass while -1 and 3 are dropped. Without the check, the cast to
        // size_t would turn -1 into a huge index.
        if (!vm || index < 0 || index >= static_cast<long>(vm->courses.size())) return;
        (void)self->anyStore()->dispatch(
            CoursePickerLogic::GoToDetailView(toLogicCard(vm->courses[static_cast<std::size_t>(index)])));
    };
    view->userDidTapOnReadMore = [weak](long index) {
        auto self = weak.lock();
        if (!self) return;
        const auto& vm = self->viewModel();
        if (!vm || index < 0 || index >= static_cast<long>(vm->courses.size())) return;
        // Wrapped in a card model so that focus and level can be read whatever the card's kind.
        const CoursePickerCardVM card{vm->courses[static_cast<std::size_t>(index)], vm->courseUiName};
        (void)self->anyStore()->dispatch(CoursePickerLogic::ShowCardDetailView(
            card.focus(), card.level(), self->modellableView()->readMoreBottomInset()));
    };
}

void CoursePickerListVC::hideAnimated(std::function<void()> completion) {
    updateLocalState([](CourseListLS& state) { state.shouldUIBeVisible = false; });
    // The delay is a timer, not the end of an animation. The closure holds nothing but the
    // completion, so it still runs if the controller is gone by then.
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.3, [completion = std::move(completion)] {
        if (completion) completion();
    });
}

namespace {

void mark(UIKit::UIView& view, std::string id, std::vector<Prestal::Modifier> modifiers) {
    Prestal::setId(view, std::move(id));
    Prestal::setModifiers(view, std::move(modifiers));
}

std::vector<std::shared_ptr<UIKit::UICollectionViewCell>> visibleCells(const CoursePickerListView& view) {
    return view.coursesCollectionView()->visibleCells();
}

} // namespace

void CoursePickerListVC::prepareTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                                           const std::shared_ptr<UIKit::UIViewController>& to,
                                           Prestal::TransitionKind kind) {
    if (!isViewLoaded()) return;
    auto view = modellableView();
    if (kind == Prestal::TransitionKind::forward) {
        if (auto detail = std::dynamic_pointer_cast<CoursePickerDetailVC>(to)) {
            const auto& shown = detail->localState().currentCourse;
            // The route's builder stores the course before the detail is presented. Without one
            // there is no card to pair, and the title and close button stay unmarked too.
            if (!shown) return;
            mark(*view->titleLabel(), "", {Prestal::Fade{}, Prestal::Position{Prestal::Position::Axis::x, 0}});
            mark(*view->closeButton(), "prestal.close_button", {Prestal::Fade{}});
            const auto& vm = viewModel();
            if (!vm) return;
            // One focus can have several cards, for example one per completed level, so whole
            // cards are compared and not just their focuses. If the model has changed since the
            // tap and no card is equal, the title and close button keep their marks and no cell
            // gets one.
            const auto found = std::find(vm->courses.begin(), vm->courses.end(), *shown);
            if (found == vm->courses.end()) return;
            // A card scrolled out of sight has no cell and so gets no id.
            if (auto cell = view->coursesCollectionView()->cellForItem({0, static_cast<long>(found - vm->courses.begin())}))
                mark(*cell, "prestal.course_card", {Prestal::Fade{}});
        } else if (std::dynamic_pointer_cast<CardDetailVC>(to)) {
            mark(*view->readMoreButton(), "prestal.read_more_button", {Prestal::Fade{}});
            // Takes the card at the centre, by the same rule as the "Read More" tap that leads to
            // this screen.
            if (auto index = view->currentIndex())
                if (auto cell = view->coursesCollectionView()->cellForItem({0, *index}))
                    mark(*cell, "prestal.course_card", {Prestal::Fade{}});
        }
    } else if (kind == Prestal::TransitionKind::backward) {
        const bool detail = std::dynamic_pointer_cast<CoursePickerDetailVC>(from) != nullptr;
        const bool card = std::dynamic_pointer_cast<CardDetailVC>(from) != nullptr;
        if (!detail && !card) return;
        // Undoes the hiding done by completeTransition before the way back is drawn; otherwise the
        // returning views would move onto hidden ones.
        for (const auto& cell : visibleCells(*view)) cell->setHidden(false);
        if (detail) {
            view->titleLabel()->setHidden(false);
            view->closeButton()->setHidden(false);
        } else {
            view->readMoreButton()->setHidden(false);
        }
    }
}

void CoursePickerListVC::completeTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                                            const std::shared_ptr<UIKit::UIViewController>& to,
                                            Prestal::TransitionKind kind) {
    if (!isViewLoaded()) return;
    auto view = modellableView();
    if (kind == Prestal::TransitionKind::forward) {
        if (std::dynamic_pointer_cast<CoursePickerDetailVC>(to)) {
            // The detail's sheet is see-through: every card of the list,
            // not only the one it shows, would read through it.
            view->titleLabel()->setHidden(true);
            view->closeButton()->setHidden(true);
            for (const auto& cell : visibleCells(*view)) cell->setHidden(true);
        } else if (std::dynamic_pointer_cast<CardDetailVC>(to)) {
            // The id set by prepareTransition tells the card the detail grew from; its neighbours
            // without an id stay in sight.
            for (const auto& cell : visibleCells(*view))
                if (!Prestal::id(*cell).empty()) cell->setHidden(true);
            view->readMoreButton()->setHidden(true);
        }
    } else if (kind == Prestal::TransitionKind::backward &&
               (std::dynamic_pointer_cast<CoursePickerDetailVC>(from) || std::dynamic_pointer_cast<CardDetailVC>(from))) {
        // An id left behind would disturb the next transition: if card 0 kept its id and "Read
        // More" then opened card 2, the check for a non-empty id above would hide both.
        Prestal::clear(*view);
        auto& list = *view->coursesCollectionView();
        for (long item = 0; item < list.numberOfItems(0); ++item)
            if (auto cell = list.cellForItem({0, item})) Prestal::clear(*cell);
        Prestal::clear(*view->readMoreButton());
        Prestal::clear(*view->titleLabel());
        Prestal::clear(*view->closeButton());
    }
}

} // namespace CoursePicker
