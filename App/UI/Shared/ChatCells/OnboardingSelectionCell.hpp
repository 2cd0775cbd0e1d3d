/*
 * Declares a tappable list of short answers made of three parts: a flow layout that flips
 * positions to read from the right, a box that shows one answer, and a list cell that feeds the
 * boxes from its model. The list cell serves as data source and delegate of the collection view it
 * owns, so counts, texts and insets come from it and taps come back to it. The scroll direction is
 * chosen at construction, while the options and the tap callback can be set later.
 */
#pragma once

#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OnboardingCells {

// The text of a short answer: Muli semibold 14, violet grey, right-aligned.
AttributedText::Style optionTextStyle();

// A flow layout that places the items from the right edge leftwards (the
// right-to-left reading the option lists force), `rightInset` from the edge.
class RightToLeftFlowLayout : public UIKit::UICollectionViewFlowLayout {
public:
    // Read at the moment an item is flipped, so changing it later does not by itself move items
    // already laid out; the layout has to be invalidated for that.
    CGFloat rightInset = 0;
    std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>> layoutAttributesForElements(
        UIKit::CGRect rect) const override;
    std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> layoutAttributesForItem(
        const UIKit::IndexPath& path) const override;

private:
    // Both overrides above go through this helper, so an item has the same frame whether it is
    // asked for by rectangle or by path.
    std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> mirrored(
        const std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>& attributes) const;
};

struct OnboardingSelectionSmallCellVM {
    std::string text;
    friend bool operator==(const OnboardingSelectionSmallCellVM&, const OnboardingSelectionSmallCellVM&) = default;
};

// One option box; darker while touched.
class OnboardingSelectionSmallCell : public UIKit::UICollectionViewCell,
                                     public SardelElements::ConfigurableCell<OnboardingSelectionSmallCellVM> {
public:
    static constexpr const char* reuseIdentifier = "OnboardingSelectionSmallCell";
    // Leaves the box without its subviews in the hierarchy and without a background colour, which
    // layoutSubviews() needs. Use make() to get a complete box.
    explicit OnboardingSelectionSmallCell(UIKit::CGRect frame = UIKit::CGRect());
    // A box with its subviews in place (they are added once it is shared).
    static std::shared_ptr<OnboardingSelectionSmallCell> make();

    void update(const std::optional<OnboardingSelectionSmallCellVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
    void touchesBegan(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;
    void touchesEnded(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;
    void touchesCancelled(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;
    void setupTransitionIdentifiers(int index);

    const std::shared_ptr<UIKit::UIView>& container() const { return container_; }
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }

private:
    void install();
    std::shared_ptr<UIKit::UIView> container_;
    std::shared_ptr<UIKit::UILabel> title_;
};

struct OnboardingSelectionCellVM {
    std::vector<std::string> options;
    // Holds the text of the chosen option, not its position, and is matched against options by
    // equality. Empty means that no box is marked for a transition.
    std::optional<std::string> selectedOption;
    friend bool operator==(const OnboardingSelectionCellVM&, const OnboardingSelectionCellVM&) = default;
};

// A short list of options, one per line (vertical) or in one row
// (horizontal), reading from the right; reports the tapped position.
class OnboardingSelectionCell : public OnboardingChatCell,
                                public SardelElements::ConfigurableCell<OnboardingSelectionCellVM>,
                                public UIKit::UICollectionViewDataSource,
                                public UIKit::UICollectionViewDelegate,
                                public UIKit::UICollectionViewDelegateFlowLayout {
public:
    // These feed both the layout's spacing and height(), so a change here moves the boxes and the
    // space reserved for the list together.
    static constexpr CGFloat itemHeight = 44, lineSpacing = 15, itemSpacing = 10, contentRightInset = 26;

    explicit OnboardingSelectionCell(UIKit::CGRect frame = UIKit::CGRect(),
                                     UIKit::UICollectionViewScrollDirection layoutDirection =
                                         UIKit::UICollectionViewScrollDirection::vertical);

    // May be left empty, in which case taps are dropped. The path's item is the position in the
    // model's options, counted in their own order and not from the left of the screen.
    std::function<void(const UIKit::IndexPath&)> userDidSelectCell;

    // Static, so a caller can reserve the space before a cell exists.
    static CGFloat height(UIKit::UICollectionViewScrollDirection layoutDirection);
    UIKit::UICollectionViewScrollDirection layoutDirection() const { return layoutDirection_; }
    // Made on first use.
    const std::shared_ptr<UIKit::UICollectionView>& collectionView();

    void setup() override;
    void style() override;
    void layoutSubviews() override;
    void setupTransitionIdentifiers(int index) override;
    void clearTransitionIdentifiers() override;

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::optional<UIKit::UIEdgeInsets> insetForSectionAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                         long section) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    // Set by the constructor and read when the collection view is built, so it stays fixed for the
    // life of the cell.
    UIKit::UICollectionViewScrollDirection layoutDirection_;
    // Null until collectionView() is first called; go through that accessor and not through this
    // field.
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
};

} // namespace OnboardingCells
