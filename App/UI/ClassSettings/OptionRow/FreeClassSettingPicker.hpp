#pragma once

#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ClassSettings {

struct FreeClassSettingPickerVM {
    // A part inside "<sub>" and "</sub>" is shown de-emphasised.
    std::string title;
    std::vector<std::string> options;
    std::optional<int> selectedIndex;
    friend bool operator==(const FreeClassSettingPickerVM&, const FreeClassSettingPickerVM&) = default;
};

struct FreeClassOptionCellVM {
    std::string text;
    bool isSelected = false;
    friend bool operator==(const FreeClassOptionCellVM&, const FreeClassOptionCellVM&) = default;
};

// One option chip: its text in a rounded, outlined or filled pill that
// shrinks a little while pressed.
class FreeClassOptionCell : public UIKit::UICollectionViewCell, public UIKit::UIGestureRecognizerDelegate {
public:
    static constexpr const char* reuseIdentifier = "FreeClassOptionCell";
    static constexpr UIKit::CGFloat horizontalInset = 16;
    static constexpr UIKit::CGFloat verticalInset = 10;

    explicit FreeClassOptionCell(UIKit::CGRect frame = UIKit::CGRect());

    const std::optional<FreeClassOptionCellVM>& model() const { return model_; }
    void setModel(std::optional<FreeClassOptionCellVM> model);

    const std::shared_ptr<UIKit::UILabel>& label() const { return label_; }

    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
    void layoutSubviews() override;

    // The press feedback: 0.9 while the finger is down, back when it lifts.
    void handleLongPressGesture(UIKit::UIGestureRecognizer& gesture);
    bool shouldRecognizeSimultaneously(UIKit::UIGestureRecognizer&, UIKit::UIGestureRecognizer&) override { return true; }
    bool respondsTo(std::string_view selector) const override;
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override;

private:
    void update(const std::optional<FreeClassOptionCellVM>& oldModel);
    void ensureSubviews();
    void applyShadow();

    std::optional<FreeClassOptionCellVM> model_;
    std::shared_ptr<UIKit::UILabel> label_;
    bool built_ = false;
};

// A titled, horizontally scrolling row of option chips. It marks the chip at
// the model's selected index and reports taps by index; the owner hands back
// a model with the new selection (the row never changes it itself).
class FreeClassSettingPicker : public Sardel::ModellableView<FreeClassSettingPickerVM>,
                               public UIKit::UICollectionViewDataSource,
                               public UIKit::UICollectionViewDelegate {
public:
    explicit FreeClassSettingPicker(UIKit::CGRect frame = UIKit::CGRect());

    std::function<void(int)> didSelectOption;

    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    // The chips, made on first use.
    const std::shared_ptr<UIKit::UICollectionView>& options();

    void setup() override;
    void style() override;
    void update(const std::optional<FreeClassSettingPickerVM>& oldModel) override;
    void layoutSubviews() override;

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&,
                                                               const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    void reconfigure(std::optional<int> index);

    std::shared_ptr<UIKit::UILabel> title_;
    std::shared_ptr<UIKit::UICollectionView> options_;
};

} // namespace ClassSettings
