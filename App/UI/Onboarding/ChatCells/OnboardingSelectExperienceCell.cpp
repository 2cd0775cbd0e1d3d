/*
 * Shows the experience levels as a column of cards and reports the one tapped. The outer cell is
 * data source and delegate of its collection view; it turns each row into a level and gives the
 * card a model saying whether that level, another one or none is chosen. The card derives its
 * colours and texts from that model and its touch state, then asks for a new layout, as the labels
 * are sized to their texts. A tap only calls the callback; the chosen look comes from
 * selectedLevel in the model.
 */
#include "App/UI/Onboarding/ChatCells/OnboardingSelectExperienceCell.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"

#include <algorithm>

namespace OnboardingCells {

namespace {

struct LevelTexts {
    std::string title;
    std::string description;
};

// The advanced case leaves the switch for the last return, so a path that matches no case still
// returns texts.
LevelTexts texts(Models::UserLevel level) {
    switch (level) {
    case Models::UserLevel::beginner:
        return {Localizable::Onboarding::beginner(),
                Localizable::Onboarding::beginnerDescription()};
    case Models::UserLevel::intermediate:
        return {Localizable::Onboarding::intermediate(),
                Localizable::Onboarding::intermediateDescription()};
    case Models::UserLevel::advanced:
        break;
    }
    return {Localizable::Onboarding::advanced(),
            Localizable::Onboarding::advancedDescription()};
}

UIKit::UIColor textColor(CGFloat alpha) { return UIKit::UIColor::displayP3(0.3686, 0.3451, 0.4627, alpha); }

} // namespace

OnboardingExperienceCell::OnboardingExperienceCell(UIKit::CGRect frame)
    : UICollectionViewCell(frame),
      container_(std::make_shared<UIKit::UIView>()),
      title_(std::make_shared<UIKit::UILabel>()),
      subtitle_(std::make_shared<UIKit::UILabel>()) {}

std::shared_ptr<OnboardingExperienceCell> OnboardingExperienceCell::make() {
    auto cell = std::make_shared<OnboardingExperienceCell>();
    // Attached only now, since the constructor runs before a shared_ptr owns the cell. A card
    // built without make() has no subviews in place.
    cell->install();
    return cell;
}

void OnboardingExperienceCell::install() {
    addSubview(container_);
    addSubview(title_);
    addSubview(subtitle_);
    // With interaction off, touches pass through the box and the labels to the cell, which needs
    // them for its highlight and selection.
    container_->setUserInteractionEnabled(false);
    title_->setUserInteractionEnabled(false);
    subtitle_->setUserInteractionEnabled(false);
}

void OnboardingExperienceCell::update(const std::optional<OnboardingExperienceCellVM>&) { restyle(); }

void OnboardingExperienceCell::setHighlighted(bool highlighted) {
    // The base goes first, because restyle() reads isHighlighted().
    UICollectionViewCell::setHighlighted(highlighted);
    restyle();
}

void OnboardingExperienceCell::restyle() {
    const auto& vm = model();
    // A highlight can arrive before the first model; there is no level to show then.
    if (!vm) return;
    const bool blue = vm->isSelected || isHighlighted();
    container_->setBackgroundColor(blue ? Components::styleColor("5998ff").withAlphaComponent(0.3) : answerContainerColor());
    UIKit::UIColor titleColor = UIKit::UIColor::white(), descriptionColor = UIKit::UIColor::white();
    // White text belongs to the chosen card only; a merely touched one turns blue but keeps its
    // dark text. With no choice made the alphas are 1 and 0.7, and on cards beside the chosen one
    // 0.5 and 0.35.
    if (!vm->isSelected) {
        titleColor = textColor(vm->isUnhighlighted ? 0.5 : 1);
        descriptionColor = textColor(vm->isUnhighlighted ? 0.35 : 0.7);
    }
    const auto t = texts(vm->level);
    AttributedText::Style titleStyle;
    titleStyle.font = Components::muliBold(23);
    titleStyle.color = titleColor;
    titleStyle.alignment = UIKit::NSTextAlignment::right;
    titleStyle.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    titleStyle.tracking = 0;
    title_->setAttributedText(titleStyle.apply(t.title));
    // Copied to keep the right alignment and the truncation of the title; only font, colour and
    // line spacing differ.
    AttributedText::Style descriptionStyle = titleStyle;
    descriptionStyle.font = Components::muliSemibold(12);
    descriptionStyle.color = descriptionColor;
    descriptionStyle.lineSpacing = 1.5833;
    subtitle_->setNumberOfLines(2);
    // Lets a long description shrink before it is cut off.
    subtitle_->setAdjustsFontSizeToFitWidth(true);
    subtitle_->setAttributedText(descriptionStyle.apply(t.description));
    // New texts have new sizes, and layoutSubviews() places the labels by them.
    setNeedsLayout();
}

void OnboardingExperienceCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto size = bounds().size;
    pinToEdges(*container_, *this, 0, 0, 0, 0);
    const CGFloat width = 0.9 * size.width;
    auto titleSize = title_->sizeThatFits({width, size.height});
    titleSize.width = std::min(titleSize.width, width);
    // Anchored at the right: in a card 338 wide a title of 120 starts at 338 - 18 - 120 = 200.
    title_->setFrame({size.width - 18 - titleSize.width, 14, titleSize.width, titleSize.height});
    auto descriptionSize = subtitle_->sizeThatFits({width, size.height});
    descriptionSize.width = std::min(descriptionSize.width, width);
    // Anchored at the bottom: in a card 110 high a description of 30 starts at 110 - 22 - 30 = 58.
    subtitle_->setFrame({size.width - 18 - descriptionSize.width, size.height - 22 - descriptionSize.height,
                         descriptionSize.width, descriptionSize.height});
    container_->layer().cornerRadius = 4;
    // Passes the present colour back in, so that a layout pass keeps the blue set by restyle()
    // instead of putting the plain answer colour over it.
    applyAnswerContainerLook(*container_, container_->backgroundColor().value_or(answerContainerColor()), 21);
}

void OnboardingExperienceCell::setupTransitionIdentifiers(int index) {
    markWithFade(*container_, containerTransitionId(index));
}

OnboardingSelectExperienceCell::OnboardingSelectExperienceCell(UIKit::CGRect frame) : OnboardingChatCell(frame) {}

const std::shared_ptr<UIKit::UICollectionView>& OnboardingSelectExperienceCell::collectionView() {
    // Built on first use and not in the constructor, because shared() below needs a cell that a
    // shared_ptr already owns.
    if (collectionView_) return collectionView_;
    auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
    layout->minimumLineSpacing = spacing;
    layout->minimumInteritemSpacing = spacing;
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
    collectionView_->registerCell(OnboardingExperienceCell::reuseIdentifier, [] { return OnboardingExperienceCell::make(); });
    collectionView_->setBackgroundColor(UIKit::UIColor::clear());
    auto self = shared<OnboardingSelectExperienceCell>();
    collectionView_->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
    collectionView_->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
    return collectionView_;
}

void OnboardingSelectExperienceCell::setup() { contentView()->addSubview(collectionView()); }

void OnboardingSelectExperienceCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    const auto size = bounds().size;
    // A cell 390 wide is filled whole; one 800 wide gives the list 356 + 52 = 408 and starts it at
    // x = 392.
    const CGFloat width = std::min<CGFloat>(size.width, maximumCardWidth + 2 * sideMargin);
    collectionView()->setFrame({size.width - width, 0, width, size.height});
}

std::shared_ptr<UIKit::UICollectionViewCell> OnboardingSelectExperienceCell::cellForItemAt(UIKit::UICollectionView& collection,
                                                                                         const UIKit::IndexPath& path) {
    auto card = collection.dequeue<OnboardingExperienceCell>(OnboardingExperienceCell::reuseIdentifier, path);
    const auto& vm = model();
    // The row number is the level's raw value, so the order of the cards follows the raw values.
    auto level = Models::userLevelFromRawValue(path.item);
    if (vm && level) {
        // Without has_value() every card would fade while nothing is chosen. With intermediate
        // chosen, its card gets true and false, the other two false and true.
        card->setModel(OnboardingExperienceCellVM{*level, vm->selectedLevel == level,
                                                  vm->selectedLevel.has_value() && vm->selectedLevel != level});
    }
    return card;
}

std::optional<UIKit::CGSize> OnboardingSelectExperienceCell::sizeForItemAt(UIKit::UICollectionView& collection,
                                                                          UIKit::UICollectionViewLayout&,
                                                                          const UIKit::IndexPath&) {
    const CGFloat width = collection.bounds().size.width;
    // A list 390 wide gives min(356, 338, 351) = 338, one 408 wide gives 356. The floor of 0
    // covers a list not laid out yet.
    return UIKit::CGSize{std::max<CGFloat>(0, std::min({maximumCardWidth, width - 2 * sideMargin, 0.9 * width})), cardHeight};
}

std::optional<UIKit::UIEdgeInsets> OnboardingSelectExperienceCell::insetForSectionAt(UIKit::UICollectionView& collection,
                                                                                   UIKit::UICollectionViewLayout& layout,
                                                                                   long) {
    const CGFloat width = collection.bounds().size.width;
    // Any path will do, as the size does not depend on the row. For a list 390 wide the left inset
    // is 390 - 338 - 26 = 26.
    const auto card = sizeForItemAt(collection, layout, {0, 0});
    // The cards keep the side margin on the right and take the rest on the
    // left, so the line holds exactly one card wherever the layout puts it.
    return UIKit::UIEdgeInsets{0, std::max<CGFloat>(0, width - card->width - sideMargin), 0, sideMargin};
}

void OnboardingSelectExperienceCell::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // Drops the collection view's own selection, since the cards show the choice from their
    // models.
    collection.deselectItem(path, false);
    auto level = Models::userLevelFromRawValue(path.item);
    if (level && userDidSelectExperienceLevel) userDidSelectExperienceLevel(*level);
}

void OnboardingSelectExperienceCell::setupTransitionIdentifiers(int index) {
    const auto& vm = model();
    if (!vm || !vm->selectedLevel) return;
    // The raw value leads back to the row, the reverse of cellForItemAt. A card that is not on
    // screen gives null and is left unmarked.
    auto card = std::dynamic_pointer_cast<OnboardingExperienceCell>(
        collectionView()->cellForItem({0, Models::rawValue(*vm->selectedLevel)}));
    if (card) card->setupTransitionIdentifiers(index);
}

void OnboardingSelectExperienceCell::clearTransitionIdentifiers() {
    clearMarksAndParameters(*this);
    // Goes through the visible cards without asking for selectedLevel, so a mark is also removed
    // when the choice has changed since it was set.
    for (const auto& cell : collectionView()->visibleCells())
        if (auto card = std::dynamic_pointer_cast<OnboardingExperienceCell>(cell)) clearMarks(*card->container());
}

} // namespace OnboardingCells
