/*
 * Connects the free class sheet to the store. Taps on chips are written as positions into the
 * local state, and the view model made from it carries them back to the view. Show Class reads the
 * positions from that model and dispatches a request with the values they point to. Closing first
 * turns visibility off in the local state and later dispatches the hiding of the route.
 */
#include "App/UI/ClassSettings/FreeClassPicker/FreeClassPickerVC.hpp"

#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Shared/Components/LightImpactGenerator.hpp"
#include "App/UI/ClassSettings/SheetHiding.hpp"

namespace ClassSettings {

FreeClassPickerVC::FreeClassPickerVC(std::shared_ptr<Vornic::AnyStore> store, FreeClassPickerLocalState localState,
                                     bool connected)
    : ViewControllerWithHideableLocalState(std::move(store), std::move(localState), connected) {
    // This style keeps the presenting screen in place below, where the blurred background needs
    // it.
    modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
}

// The first model (hidden) is drawn at once, connected or not, so that the
// sheet starts below the screen and slides up when it has appeared.
void FreeClassPickerVC::viewDidLoad() {
    ViewControllerWithHideableLocalState::viewDidLoad();
    if (!connected()) rebuild();
}

void FreeClassPickerVC::setupInteraction() {
    // The closures are stored in the view, which the controller keeps; a strong pointer in them
    // would form a cycle and keep both alive.
    std::weak_ptr<FreeClassPickerVC> weak = std::dynamic_pointer_cast<FreeClassPickerVC>(shared_from_this());
    auto view = modellableView();
    auto close = [weak] {
        if (auto self = weak.lock()) self->close();
    };
    view->didTapCloseButton = close;
    view->didTapBackground = close;
    view->didPanDownContainer = close;
    view->didTapShowClass = [weak] {
        if (auto self = weak.lock()) self->showClass();
    };
    // The pointer to member lets one lambda serve all three rows: a tap on the second length chip
    // sets selectedLengthIndex to 1. A tap on the chosen chip stores the same position again and
    // does not clear it.
    auto pick = [weak](std::optional<int> FreeClassPickerLocalState::*field) {
        return [weak, field](int index) {
            if (auto self = weak.lock()) self->updateLocalState([&](FreeClassPickerLocalState& state) { state.*field = index; });
        };
    };
    view->didSelectDifficulty = pick(&FreeClassPickerLocalState::selectedDifficultyIndex);
    view->didSelectFocus = pick(&FreeClassPickerLocalState::selectedFocusIndex);
    view->didSelectLength = pick(&FreeClassPickerLocalState::selectedLengthIndex);
}

void FreeClassPickerVC::close() {
    std::weak_ptr<FreeClassPickerVC> weak = std::dynamic_pointer_cast<FreeClassPickerVC>(shared_from_this());
    hideAfterShortDelay([this] { updateLocalState([](FreeClassPickerLocalState& state) { state.shouldUIBeVisible = false; }); },
                        [weak] {
                            // This step runs after the delay, when the controller may already be
                            // gone.
                            if (auto self = weak.lock())
                                (void)self->anyStore()->dispatch(Sardel::Hide(routeIdentifier, false));
                        });
}

void FreeClassPickerVC::showClass() {
    const auto& model = viewModel();
    if (!model) return;
    const auto& m = *model;
    // The focuses come from the app state and can become fewer after a chip was tapped, so a
    // stored position may no longer exist. With three focuses 0 to 2 pass, while 3, a negative
    // number and a missing choice do not.
    auto within = [](const std::optional<int>& index, std::size_t count) {
        return index && *index >= 0 && static_cast<std::size_t>(*index) < count;
    };
    if (!within(m.selectedDifficultyIndex, m.difficulties.size()) || !within(m.selectedFocusIndex, m.focuses.size()) ||
        !within(m.selectedLengthIndex, m.lengths.size()))
        return;
    (void)anyStore()->dispatch(ClassDetailsLogic::GoToFreeClass(
        FreeClassPickerVM::modifier(m.difficulties[static_cast<std::size_t>(*m.selectedDifficultyIndex)]),
        m.focuses[static_cast<std::size_t>(*m.selectedFocusIndex)].id,
        m.lengths[static_cast<std::size_t>(*m.selectedLengthIndex)]));
    // Reached only when a class was asked for; the early returns above give no feedback.
    Components::lightImpactGenerator().impactOccurred();
}

} // namespace ClassSettings
