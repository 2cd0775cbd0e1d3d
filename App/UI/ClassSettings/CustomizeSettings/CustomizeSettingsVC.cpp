/*
 * Wires the sheet's callbacks to the store and the local state. Picks change only the local state,
 * from which a new model is drawn, while closing and confirming are dispatched to the settings
 * logic.
 */
#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "App/UI/ClassSettings/SheetHiding.hpp"

namespace ClassSettings {

CustomizeSettingsVC::CustomizeSettingsVC(std::shared_ptr<Vornic::AnyStore> store, CustomizeSettingsLS localState,
                                         bool connected)
    : ViewControllerWithHideableLocalState(std::move(store), std::move(localState), connected) {
    // Keeps the screen beneath in place, so the sheet's blurred background has something to cover.
    modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
}

// The first model (hidden) is drawn at once, connected or not, so that the
// sheet starts below the screen and slides up when it has appeared.
void CustomizeSettingsVC::viewDidLoad() {
    ViewControllerWithHideableLocalState::viewDidLoad();
    if (!connected()) rebuild();
}

Sardel::RouteTable CustomizeSettingsVC::routeTable() {
    return RouteTableHook::tableFor(Screen::customizeSettings, *this, anyStore());
}

void CustomizeSettingsVC::setupInteraction() {
    // The controller holds the view and the view holds these closures, so they capture weakly to
    // avoid a cycle. shared_from_this needs a controller already owned by a shared_ptr, so this
    // cannot run from the constructor.
    std::weak_ptr<CustomizeSettingsVC> weak = std::dynamic_pointer_cast<CustomizeSettingsVC>(shared_from_this());
    auto view = modellableView();
    // Closing changes no local state here; the settings type tells the logic which kind of sheet
    // was dismissed.
    auto dismiss = [weak] {
        if (auto self = weak.lock())
            (void)self->anyStore()->dispatch(CourseSettingsLogic::DismissCustomizeSettings(self->localState().settingsType));
    };
    view->didPanDownContainer = dismiss;
    view->didTapBackground = dismiss;
    view->didTapCloseButton = dismiss;
    view->didSelectDifficulty = [weak](Models::DifficultyType difficulty) {
        if (auto self = weak.lock())
            self->updateLocalState([difficulty](CustomizeSettingsLS& state) { state.selectedDifficultyModifierType = difficulty; });
    };
    view->didSelectLength = [weak](Models::ClassDuration length) {
        if (auto self = weak.lock())
            self->updateLocalState([length](CustomizeSettingsLS& state) { state.selectedLength = length; });
    };
    view->didTapActionButton = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Reads the model rather than the local state, whose length is empty until one is picked.
        // With a 60-minute class and no pick, the model's length is 60. Without a model the tap
        // does nothing.
        const auto& model = self->viewModel();
        if (!model) return;
        (void)self->anyStore()->dispatch(CourseSettingsLogic::GoToConfirmation(
            model->selectedDifficultyModifierType, model->selectedLength, model->settingsType));
    };
}

} // namespace ClassSettings
