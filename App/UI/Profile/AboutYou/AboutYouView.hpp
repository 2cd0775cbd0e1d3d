/*
 * Declares the About You page and the row it is built from. The page owns three rows and gives
 * each its own model, so a row knows nothing of the other answers. A row reports a touch through
 * didTapCell, and the page passes it on through one of its own hooks, which the controller fills.
 */
#pragma once

#include "App/UI/Profile/AboutYou/AboutYouVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// One row: its label on the left, the answer on the right; a touch opens its
// sheet at once, on touch-down.
class AboutYouInfoView : public Sardel::ModellableView<AboutYouInfoVM> {
public:
    // May stay empty; the row checks it before calling, so an unconnected row ignores touches.
    std::function<void()> didTapCell;

    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<UIKit::UILabel>& info() const { return info_; }
    // How many times the texts were set.
    int textUpdates() const { return textUpdates_; }

    void setup() override;
    void update(const std::optional<AboutYouInfoVM>& oldModel) override;
    void layoutSubviews() override;
    void touchesBegan(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;

private:
    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> info_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIView> border_ = std::make_shared<UIKit::UIView>();
    // Goes up once for each model that differs from the one before, so setting an equal model has
    // to leave it unchanged.
    int textUpdates_ = 0;
};

// The whole page. Its hooks are public so that the controller can assign them, while the subviews
// are private and the rows can be reached only through const accessors.
class AboutYouView : public Sardel::ModellableView<AboutYouVM> {
public:
    std::function<void()> didTapChangeName;
    std::function<void()> didTapChangeBirthYear;
    std::function<void()> didTapChangeGender;
    std::function<void()> didTapCloseButton;

    const std::shared_ptr<AboutYouInfoView>& nameCell() const { return nameCell_; }
    const std::shared_ptr<AboutYouInfoView>& birthYearCell() const { return birthYearCell_; }
    const std::shared_ptr<AboutYouInfoView>& genderCell() const { return genderCell_; }

    void setup() override;
    void style() override;
    void update(const std::optional<AboutYouVM>& oldModel) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIButton> closeButton_ = std::make_shared<UIKit::UIButton>();
    // The rows are created together with the page, so setup() can connect them straight away.
    std::shared_ptr<AboutYouInfoView> nameCell_ = Sardel::makeView<AboutYouInfoView>();
    std::shared_ptr<AboutYouInfoView> birthYearCell_ = Sardel::makeView<AboutYouInfoView>();
    std::shared_ptr<AboutYouInfoView> genderCell_ = Sardel::makeView<AboutYouInfoView>();
    std::shared_ptr<UIKit::UIView> topSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> bottomSeparator_ = std::make_shared<UIKit::UIView>();
};
