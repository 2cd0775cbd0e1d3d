/*
 * Declares the level card and the chat cell that stacks three of them. The outer cell's model
 * holds just the chosen level; from it cellForItemAt derives a separate model for each card, so
 * the cards never look at one another. A tapped level goes out through
 * userDidSelectExperienceLevel, and the outer model is not changed by the tap. Both classes attach
 * subviews only once a shared_ptr owns them, the card through make() and the outer cell through
 * setup().
 */
#pragma once

#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace OnboardingCells {

struct OnboardingExperienceCellVM {
    Models::UserLevel level = Models::UserLevel::beginner;
    bool isSelected = false;
    // Set when a different level is chosen. It is read only while isSelected is false, so
    // isSelected wins if both are set.
    bool isUnhighlighted = false;
    friend bool operator==(const OnboardingExperienceCellVM&, const OnboardingExperienceCellVM&) = default;
};

// One level card: bold title and a two-line description; blue while
// selected or touched, faded while another level is selected.
class OnboardingExperienceCell : public UIKit::UICollectionViewCell,
                                 public SardelElements::ConfigurableCell<OnboardingExperienceCellVM> {
public:
    // Registration and dequeue both use this key; the cast in dequeue relies on cards made by
    // make().
    static constexpr const char* reuseIdentifier = "OnboardingExperienceCell";
    // Creates the subviews without attaching them; make() does both.
    explicit OnboardingExperienceCell(UIKit::CGRect frame = UIKit::CGRect());
    // A card with its subviews in place (they are added once it is shared).
    static std::shared_ptr<OnboardingExperienceCell> make();

    void update(const std::optional<OnboardingExperienceCellVM>& oldModel) override;
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;
    // Called by the outer cell, and only for the card of the chosen level.
    void setupTransitionIdentifiers(int index);

    const std::shared_ptr<UIKit::UIView>& container() const { return container_; }
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<UIKit::UILabel>& subtitle() const { return subtitle_; }

private:
    // Meant to run once per card, from make(). restyle() may run any number of times, as it sets
    // every colour and text anew.
    void install();
    void restyle();
    std::shared_ptr<UIKit::UIView> container_;
    std::shared_ptr<UIKit::UILabel> title_;
    std::shared_ptr<UIKit::UILabel> subtitle_;
};

struct OnboardingSelectExperienceCellVM {
    // Empty while nothing is chosen; the cards then all show at full strength.
    std::optional<Models::UserLevel> selectedLevel;
    friend bool operator==(const OnboardingSelectExperienceCellVM&, const OnboardingSelectExperienceCellVM&) = default;
};

// The three level cards stacked on the right; reports the tapped level.
class OnboardingSelectExperienceCell : public OnboardingChatCell,
                                       public SardelElements::ConfigurableCell<OnboardingSelectExperienceCellVM>,
                                       public UIKit::UICollectionViewDataSource,
                                       public UIKit::UICollectionViewDelegate,
                                       public UIKit::UICollectionViewDelegateFlowLayout {
public:
    // In points. cellHeight comes to 330 + 75 = 405, while three cards with the two gaps between
    // them take 360. As the top inset is 0, the other 45 remain below the last card.
    static constexpr CGFloat cardHeight = 110, spacing = 15, sideMargin = 26, maximumCardWidth = 356;
    // The cell's height in the chat: three cards and five gaps.
    static constexpr CGFloat cellHeight = 3 * cardHeight + 5 * spacing;

    explicit OnboardingSelectExperienceCell(UIKit::CGRect frame = UIKit::CGRect());

    // May stay unset; a tap then has no effect beyond the deselection.
    std::function<void(Models::UserLevel)> userDidSelectExperienceLevel;

    // Not const, because the first call creates the view.
    const std::shared_ptr<UIKit::UICollectionView>& collectionView();

    void setup() override;
    void layoutSubviews() override;
    void setupTransitionIdentifiers(int index) override;
    void clearTransitionIdentifiers() override;

    // Has to agree with the levels' raw values and with the three cards counted in cellHeight.
    long numberOfItemsInSection(UIKit::UICollectionView&, long) override { return 3; }
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                               const UIKit::IndexPath&) override;
    // The cards keep to the right, a side margin from the edge.
    std::optional<UIKit::UIEdgeInsets> insetForSectionAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                         long section) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    // Null until collectionView() is first called, so go through that method.
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
};

} // namespace OnboardingCells
