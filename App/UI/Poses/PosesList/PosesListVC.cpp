/*
 * Connects the list view to the app: each callback from the view becomes either a change to the
 * local state or an action dispatched to the store. The closures hold the controller weakly and do
 * nothing once it is gone. Search text takes a slower path than the other input, through a delayed
 * block on the main queue that a newer text can cancel. Filter taps first report the first use of
 * a filter and then change the selection, an order the report depends on.
 */
#include "App/UI/Poses/PosesList/PosesListVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/UI/Poses/PosesRoutes.hpp"
#include "App/UI/Poses/PosesList/PoseMetrics.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

PosesListVC::PosesListVC(std::shared_ptr<Vornic::AnyStore> store, PosesListLS localState, bool connected)
    : Sardel::ViewControllerWithLocalState<AppState, PosesListView, PosesListLS>(std::move(store), std::move(localState),
                                                                                 connected) {}

Sardel::RouteTable PosesListVC::routeTable() { return RouteTableHook::tableFor(Screen::posesList, *this, anyStore()); }

void PosesListVC::viewWillAppear(bool animated) {
    ViewControllerWithLocalState::viewWillAppear(animated);
    UIKit::UIDevice::current().setValue(static_cast<int>(UIKit::UIInterfaceOrientation::portrait), "orientation");
}

UIKit::UIStatusBarStyle PosesListVC::preferredStatusBarStyle() const { return UIKit::UIStatusBarStyle::lightContent; }

UIKit::UIInterfaceOrientation PosesListVC::preferredInterfaceOrientationForPresentation() const {
    return UIKit::UIInterfaceOrientation::portrait;
}

void PosesListVC::setupInteraction() {
    auto view = modellableView();
    // The view keeps these closures, so a strong capture would tie controller and view into a
    // cycle that never frees. shared_from_this needs the controller to be owned by a shared
    // pointer already, so this cannot run from the constructor.
    std::weak_ptr<PosesListVC> weak = std::dynamic_pointer_cast<PosesListVC>(shared_from_this());
    view->moreFiltersButtonTapped = [weak] {
        if (auto self = weak.lock())
            self->updateLocalState([](PosesListLS& state) { state.isMoreFiltersMenuOpened = !state.isMoreFiltersMenuOpened; });
    };
    // One pending store of the text at a time: each new text cancels the one before.
    auto pending = std::make_shared<std::shared_ptr<bool>>();
    view->textFilterDidChange = [weak, pending](std::optional<std::string> text) {
        // Each text gets a flag of its own, and the holder keeps the latest. With "a" typed at 0
        // ms and "ab" at 60 ms, the block due at 100 ms finds its flag set and returns, and "ab"
        // is stored at about 160 ms.
        if (*pending) **pending = true;
        auto cancelled = std::make_shared<bool>(false);
        *pending = cancelled;
        Dispatch::DispatchQueue::main().asyncAfter(
            Dispatch::DispatchTime::now() + textFilterDebounce, [weak, cancelled, text = std::move(text)] {
                if (*cancelled) return;
                auto self = weak.lock();
                if (!self) return;
                self->updateLocalState([&](PosesListLS& state) {
                    // An emptied field is stored as no filter, so the state never holds an empty
                    // string from here.
                    state.textFilter = text && !text->empty() ? text : std::nullopt;
                });
            });
    };
    view->didStartSearch = [weak] {
        if (auto self = weak.lock())
            (void)self->anyStore()->dispatch(PoseMetrics::TrackSearchStarted(self->localState().isMoreFiltersMenuOpened));
    };
    view->didToggleLevelFilter = [weak](Models::Level level) {
        if (auto self = weak.lock()) {
            // Must come before the toggle: it looks for three empty lists, and after the toggle
            // the first chip would already be in one.
            self->dispatchFilterUsedIfFirst();
            self->updateLocalState([&](PosesListLS& state) { toggle(state.selectedLevels, level); });
        }
    };
    view->didToggleTypeFilter = [weak](Models::PoseType type) {
        if (auto self = weak.lock()) {
            self->dispatchFilterUsedIfFirst();
            self->updateLocalState([&](PosesListLS& state) { toggle(state.selectedTypes, type); });
        }
    };
    view->didTogglePositionFilter = [weak](Models::PosePosition position) {
        if (auto self = weak.lock()) {
            self->dispatchFilterUsedIfFirst();
            self->updateLocalState([&](PosesListLS& state) { toggle(state.selectedPositions, position); });
        }
    };
    view->didClearAllFilters = [weak] {
        if (auto self = weak.lock())
            self->updateLocalState([](PosesListLS& state) {
                // The search text and the open or shut state of the menu stay as they are.
                state.selectedLevels.clear();
                state.selectedTypes.clear();
                state.selectedPositions.clear();
            });
    };
    view->didPressPose = [weak](int row) {
        if (auto self = weak.lock()) self->openPose(row);
    };
}

void PosesListVC::dispatchFilterUsedIfFirst() {
    const auto& state = localState();
    if (state.selectedLevels.empty() && state.selectedTypes.empty() && state.selectedPositions.empty())
        (void)anyStore()->dispatch(PoseMetrics::TrackFilterUsed());
}

void PosesListVC::openPose(int row) {
    const auto& model = viewModel();
    // The row indexes the filtered and sorted list, so it is checked against the model held now,
    // before the cast to an unsigned index.
    if (!model || row < 0 || row >= static_cast<int>(model->filteredPoses.size())) return;
    (void)anyStore()->dispatch(
        PosesLogic::GoToDetailView(model->filteredPoses[static_cast<std::size_t>(row)], PosesLogic::PoseTriggerScreen::poseList));
}
