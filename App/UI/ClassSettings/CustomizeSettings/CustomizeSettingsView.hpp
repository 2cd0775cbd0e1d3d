/*
 * Declares a sheet that holds its controls and reports what the user does, leaving every decision
 * to its owner. Picks and taps leave through the callbacks, and the result returns as a model that
 * update draws and layoutSubviews places.
 */
#pragma once

#include "App/Shared/Components/BlurrableView.hpp"
#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsVM.hpp"
#include "App/UI/ClassSettings/CustomizeSettings/DifficultyPickerView.hpp"
#include "App/UI/ClassSettings/OptionRow/FreeClassSettingPicker.hpp"
#include "Platform/SardelElements/Button.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>

namespace ClassSettings {

// The customisation sheet: the difficulty dots, the length row and the
// button that asks the coach to confirm, over a blurred background.
class CustomizeSettingsView : public Components::BlurrableView<CustomizeSettingsVM> {
public:
    // The controls exist as soon as the view does, but setup is what puts them into the sheet.
    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIButton> closeButton = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<SardelElements::Button> actionButton = std::make_shared<SardelElements::Button>();
    // A label of its own inside the button, styled and laid out together with it.
    std::shared_ptr<UIKit::UILabel> actionButtonTitle = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIView> buttonShadow = std::make_shared<UIKit::UIView>();
    std::shared_ptr<DifficultyPickerView> difficultyPicker = Sardel::makeView<DifficultyPickerView>();
    std::shared_ptr<FreeClassSettingPicker> durationPicker = Sardel::makeView<FreeClassSettingPicker>();

    // Each callback may be left empty; the event is then ignored.
    std::function<void()> didTapCloseButton;
    std::function<void()> didTapActionButton;
    std::function<void(Models::DifficultyType)> didSelectDifficulty;
    // Gets the length itself, already translated from the row's position.
    std::function<void(Models::ClassDuration)> didSelectLength;

    void setup() override;
    void style() override;
    // Does nothing without a model.
    void update(const std::optional<CustomizeSettingsVM>& oldModel) override;
    void layoutSubviews() override;
};

} // namespace ClassSettings
