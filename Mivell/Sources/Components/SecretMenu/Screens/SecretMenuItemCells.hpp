#pragma once

#include "Mivell/Sources/Common/State/SecretMenuItem.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Controls/UISwitch.hpp"
#include "Platform/UIKit/Lists/UITableView.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Mivell {

struct DefaultSMItemContainerViewModel {
    Models::SecretMenu::ItemAppearance itemUI;
    Models::SecretMenu::AppearanceLabelType labelType = Models::SecretMenu::AppearanceLabelType::normal;
};

// What a staff row shows of an item: its appearance, the title's colour, the
// accessory, the switch (toggles only) and whether it takes touches.
struct DefaultSMItemCellViewModel {
    Models::SecretMenu::ItemAppearance ui;
    Models::SecretMenu::AppearanceLabelType labelType = Models::SecretMenu::AppearanceLabelType::normal;
    UIKit::UITableViewCellAccessoryType accessoryType = UIKit::UITableViewCellAccessoryType::none;
    std::optional<bool> toggleValue;
    bool isUserInteractionEnabled = true;

    // The row of any item but a section; a toggle's value is read from `state`.
    static std::optional<DefaultSMItemCellViewModel> make(const Models::SecretMenu::Item& item,
                                                          const AnyStateWithMivell& state);
};

struct SMMainSectionCellViewModel {
    std::string title;
};

// The emoji, the title and the subtitle of a row, the title 12 points after
// the emoji and the subtitle 4 points below the title, 8 points above and below.
class DefaultSMItemContainerView : public UIKit::UIView {
public:
    static constexpr UIKit::CGFloat margin = 12;
    static constexpr UIKit::CGFloat inset = 8;
    static constexpr UIKit::CGFloat gap = 4;

    explicit DefaultSMItemContainerView(UIKit::CGRect frame = UIKit::CGRect());

    std::shared_ptr<UIKit::UILabel> emojiLabel;
    std::shared_ptr<UIKit::UILabel> titleLabel;
    std::shared_ptr<UIKit::UILabel> subtitleLabel;

    const std::optional<DefaultSMItemContainerViewModel>& model() const { return model_; }
    void setModel(std::optional<DefaultSMItemContainerViewModel> model);

    // Attaches the labels; call once the view is shared.
    void setUp();
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

private:
    std::optional<DefaultSMItemContainerViewModel> model_;
};

// A staff row: the item's texts, with a switch at the trailing side for
// toggles. A touch on the switch is the row's: the screen runs the toggle's
// action and the rebuilt row shows the new position.
class DefaultSMItemCell : public SardelElements::ConfigurableTableCell<DefaultSMItemCell, DefaultSMItemCellViewModel> {
public:
    static constexpr const char* identifier = "DefaultSMItemCell";
    static constexpr UIKit::CGFloat switchMargin = 12;

    DefaultSMItemCell();

    std::shared_ptr<DefaultSMItemContainerView> itemUIContainerView;
    std::shared_ptr<UIKit::UISwitch> toggle;

    void update(const std::optional<DefaultSMItemCellViewModel>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
    std::shared_ptr<UIKit::UIView> hitTest(UIKit::CGPoint point, const UIKit::UIEvent* event) override;

private:
    void attach();
    bool attached_ = false;
};

// A section's header row: its title in the system font of 20 points.
class SMMainSectionCell : public SardelElements::ConfigurableTableCell<SMMainSectionCell, SMMainSectionCellViewModel> {
public:
    static constexpr const char* identifier = "SMMainSectionCell";

    SMMainSectionCell();
    void update(const std::optional<SMMainSectionCellViewModel>& oldModel) override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
};

} // namespace Mivell
