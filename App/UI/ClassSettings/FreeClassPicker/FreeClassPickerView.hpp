/*
 * Declares the view of the free class sheet with its parts and its outgoing closures. A
 * FreeClassPickerVM comes in, each tap goes out, and the result is shown with the next model. The
 * closures declared here may be left empty, as each is checked before it is called.
 */
#pragma once

#include "App/Shared/Components/BlurrableView.hpp"
#include "App/UI/ClassSettings/FreeClassPicker/FreeClassPickerVM.hpp"
#include "App/UI/ClassSettings/OptionRow/FreeClassSettingPicker.hpp"
#include "Platform/SardelElements/Button.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>

namespace ClassSettings {

// The free class sheet: three rows of chips (difficulty, focus, length) and
// the button that asks for the class, over a blurred background.
class FreeClassPickerView : public Components::BlurrableView<FreeClassPickerVM> {
public:
    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<SardelElements::ImageButton> closeButton = std::make_shared<SardelElements::ImageButton>();
    std::shared_ptr<UIKit::UILabel> descriptionLabel = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<SardelElements::Button> showClassButton = std::make_shared<SardelElements::Button>();
    std::shared_ptr<UIKit::UILabel> showClassTitle = std::make_shared<UIKit::UILabel>();
    // Separate from the button and behind it, so that its alpha can hide the shadow and leave the
    // button visible.
    std::shared_ptr<UIKit::UIView> showClassShadowView = std::make_shared<UIKit::UIView>();
    std::shared_ptr<FreeClassSettingPicker> difficultySetting = Sardel::makeView<FreeClassSettingPicker>();
    std::shared_ptr<FreeClassSettingPicker> focusSetting = Sardel::makeView<FreeClassSettingPicker>();
    std::shared_ptr<FreeClassSettingPicker> lengthSetting = Sardel::makeView<FreeClassSettingPicker>();

    std::function<void()> didTapCloseButton;
    std::function<void()> didTapShowClass;
    // The three selection closures pass the position of the chip in its row, which is also the
    // position in the model's list for that row.
    std::function<void(int)> didSelectDifficulty;
    std::function<void(int)> didSelectFocus;
    std::function<void(int)> didSelectLength;

    void setup() override;
    void style() override;
    void update(const std::optional<FreeClassPickerVM>& oldModel) override;
    // Also places the sheet on or off the screen, so a change of visibility shows only after a
    // layout pass.
    void layoutSubviews() override;
};

} // namespace ClassSettings
