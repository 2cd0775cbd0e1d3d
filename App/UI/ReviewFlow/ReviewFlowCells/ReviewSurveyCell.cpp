/*
 * Shows the survey's reasons as rows with a circle each, and a send button that is visible while
 * at least one is ticked. A tap doesn't change the list itself: it goes out through
 * didSelectReason, and the tick appears when a new model arrives and update reloads the rows. Row
 * numbers tie the parts together, as they index the reasons and are the keys of the ticks.
 * sendFeedback uses them to turn the ticks back into reasons.
 */
#include "App/UI/ReviewFlow/ReviewFlowCells/ReviewSurveyCell.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Views/UIViewAnimation.hpp"

#include <algorithm>

namespace ReviewFlow {

namespace {
using UIKit::CGFloat;
const UIKit::UIColor violet = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
const UIKit::UIColor grey = UIKit::UIColor::displayP3(0.64, 0.63, 0.71, 1);
} // namespace

std::shared_ptr<NegativeFeedbackReasonCell> NegativeFeedbackReasonCell::make() {
    auto cell = std::make_shared<NegativeFeedbackReasonCell>();
    cell->contentView()->addSubview(cell->title);
    cell->contentView()->addSubview(cell->circle);
    return cell;
}

void NegativeFeedbackReasonCell::setModel(std::optional<NegativeFeedbackReasonCellVM> model) {
    // An equal model is not drawn again. An empty one only forgets the stored model and leaves the
    // old text and image in place; the next model is then drawn even if it equals the last.
    if (!model || model == model_) {
        if (!model) model_.reset();
        return;
    }
    // The parameter is moved from here, so the code below reads model_.
    model_ = std::move(model);
    AttributedText::Style style;
    style.font = Components::muliSemibold(16);
    style.color = model_->isSelected ? violet : grey;
    style.alignment = UIKit::NSTextAlignment::right;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    style.lineSpacing = 1.4375;
    title->setAttributedText(style.apply(model_->text));
    title->setNumberOfLines(2);
    title->setAdjustsFontSizeToFitWidth(true);
    title->setMinimumScaleFactor(0.1);
    circle->setImage((model_->isSelected ? Assets::radioOn : Assets::radioOff).image());
    // The circle's frame comes from its image and the title's from the circle, so both need a new
    // layout.
    setNeedsLayout();
}

void NegativeFeedbackReasonCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // Without an image the circle shrinks to a point at the right margin, and the title is still
    // placed from it.
    const UIKit::CGSize imageSize = circle->image() ? circle->image()->size() : UIKit::CGSize{0, 0};
    circle->setFrame({bounds.width() - 29 - imageSize.width, 0, imageSize.width, imageSize.height});
    const CGFloat width = 0.7 * bounds.width();
    // Capped at the row's height, so a long title can't grow past it.
    const CGFloat height = std::min(title->sizeThatFits({width, bounds.height()}).height, bounds.height());
    // The title ends 12 points left of the circle and is centred on it vertically. In a row 375
    // wide with a 24-point circle, the circle starts at 322 and the title, 262.5 wide, at 47.5.
    title->setFrame({circle->frame().minX() - 12 - width, circle->frame().midY() - height / 2, width, height});
}

const std::shared_ptr<UIKit::UICollectionView>& ReviewSurveyCell::collectionView() {
    if (collectionView_) return collectionView_;
    auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
    layout->minimumLineSpacing = rowSpacing;
    layout->minimumInteritemSpacing = rowSpacing;
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
    collectionView_->setBackgroundColor(UIKit::UIColor::clear());
    collectionView_->registerCell(NegativeFeedbackReasonCell::reuseIdentifier, [] { return NegativeFeedbackReasonCell::make(); });
    // Needs a cell already owned by a shared pointer, so the first call must come after
    // construction, as it does from setup.
    auto self = shared<ReviewSurveyCell>();
    collectionView_->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
    collectionView_->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
    return collectionView_;
}

void ReviewSurveyCell::setup() {
    addSubview(collectionView());
    addSubview(sendButton);
    std::weak_ptr<ReviewSurveyCell> weak = shared<ReviewSurveyCell>();
    Mornel::on<SardelElements::TextButton>(sendButton, UIKit::UIControl::Event::touchUpInside(), [weak](auto) {
        if (auto self = weak.lock()) self->sendFeedback();
    });
}

void ReviewSurveyCell::style() {
    // Starts hidden, so the button doesn't show before the first model says whether a reason is
    // ticked.
    sendButton->setAlpha(0);
    AttributedText::Style title;
    title.font = Components::muliBold(14);
    title.color = violet;
    title.alignment = UIKit::NSTextAlignment::center;
    title.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    title.tracking = 0;
    sendButton->setAttributedTitle(title.apply(Localizable::ReviewFlow::sendFeedback()),
                                   UIKit::UIControlState::normal());
    // The qualified call runs UIView's own version, even if the button class overrides it.
    sendButton->UIView::setBackgroundColor(Components::styleColor("7659ff").withAlphaComponent(0.09));
    sendButton->setCornerRadius(22);
    sendButton->setContentEdgeInsets({0, 15, 0, 15});
    sendButton->titleLabel()->setNumberOfLines(2);
    sendButton->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    sendButton->titleLabel()->setMinimumScaleFactor(0.2);
}

void ReviewSurveyCell::update(const std::optional<ReviewSurveyCellVM>& oldModel) {
    const auto& vm = model();
    if (!vm || vm == oldModel) return;
    // Looks at the values, since a row ticked and then unticked stays in the map as false: {2:
    // false} hides the button.
    const bool anyTicked =
        std::any_of(vm->selectedReasons.begin(), vm->selectedReasons.end(), [](const auto& entry) { return entry.second; });
    // The animation holds its own pointer to the button and needs nothing from this cell.
    auto button = sendButton;
    UIKit::UIView::animate(0.3, [button, anyTicked] { button->setAlpha(anyTicked ? 1 : 0); });
    ++reloads_;
    collectionView()->reloadData();
}

void ReviewSurveyCell::layoutSubviews() {
    ModellableView::layoutSubviews();
    const CGFloat width = bounds().width();
    // The height fits five rows exactly: 5 × 30 + 4 × 23 = 242. More reasons have to be scrolled
    // to.
    collectionView()->setFrame({0, 0, width, listHeight});
    const CGFloat fitted = sendButton->sizeThatFits({250, buttonHeight}).width;
    // A fitted width of 120 becomes 162, 200 stays, and 300 becomes 250; the right edge stays 26
    // from the side.
    const CGFloat buttonWidth = std::clamp<CGFloat>(fitted, 162, 250);
    sendButton->setFrame({width - 26 - buttonWidth, listHeight + buttonGap, buttonWidth, buttonHeight});
}

long ReviewSurveyCell::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    return model() ? static_cast<long>(model()->reasons.size()) : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> ReviewSurveyCell::cellForItemAt(UIKit::UICollectionView& collection,
                                                                            const UIKit::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<NegativeFeedbackReasonCell>(
        collection.dequeueReusableCell(NegativeFeedbackReasonCell::reuseIdentifier, path));
    const auto& vm = model();
    if (cell && vm && path.item >= 0 && path.item < static_cast<long>(vm->reasons.size())) {
        const int row = static_cast<int>(path.item);
        // find, because the model is const and a row without an entry simply counts as unticked.
        const auto ticked = vm->selectedReasons.find(row);
        cell->setModel(NegativeFeedbackReasonCellVM{ReviewFlowLogic::localizedText(vm->reasons[path.item]),
                                                    ticked != vm->selectedReasons.end() && ticked->second});
    }
    return cell;
}

std::optional<UIKit::CGSize> ReviewSurveyCell::sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                            const UIKit::IndexPath&) {
    return UIKit::CGSize{bounds().width(), rowHeight};
}

void ReviewSurveyCell::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // The collection view's own selection is dropped at once; the model alone says which rows are
    // ticked.
    collection.deselectItem(path, false);
    if (didSelectReason) didSelectReason(static_cast<int>(path.item));
}

void ReviewSurveyCell::sendFeedback() {
    const auto& vm = model();
    if (!vm || !didSendFeedback) return;
    std::vector<NegativeFeedbackReason> ticked;
    // The map is sorted by row, so reasons go out in list order: ticking row 3 and then row 0
    // sends 0 before 3. Rows outside the list are skipped, and with nothing ticked an empty list
    // is sent.
    for (const auto& [row, selected] : vm->selectedReasons)
        if (selected && row >= 0 && row < static_cast<int>(vm->reasons.size())) ticked.push_back(vm->reasons[row]);
    didSendFeedback(ticked);
}

} // namespace ReviewFlow
