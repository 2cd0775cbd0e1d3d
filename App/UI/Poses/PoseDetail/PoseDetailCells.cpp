/*
 * Fills, lays out and measures two collection view cells: one for a pose's names and facts, one
 * for a numbered instruction. A new model sets the label texts and asks for a layout;
 * layoutSubviews then stacks the labels downwards, each one starting from the frame placed before
 * it. The static size functions work out the height without a cell, by putting the same texts and
 * styles into scratch labels. The two paths share no layout constants, so a gap or style changed
 * in one must be changed in the other, or text is cut off or space is left over.
 */
#include "App/UI/Poses/PoseDetail/PoseDetailCells.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"

#include <algorithm>

namespace {

using UIKit::CGFloat;
using UIKit::NSTextAlignment;

using ScreenStyles::textStyle;

// Takes channels from 0 to 255 but alpha from 0 to 1, and reads them as Display P3, not sRGB: a
// red of 94 becomes 94 / 255, about 0.37.
UIKit::UIColor rgb(double r, double g, double b, double a) { return UIKit::UIColor::displayP3(r / 255, g / 255, b / 255, a); }

// The last argument is tied to the font size: 23 / 14 here, 23 / 15 and 23 / 18 in the styles
// below. A new font size needs a new divisor as well.
AttributedText::Style stepTitleStyle() {
    return textStyle(Components::muliHeavy(14), rgb(94, 88, 118, static_cast<float>(0.9)), NSTextAlignment::left, 0, 23.0 / 14);
}
AttributedText::Style stepTextStyle() {
    return textStyle(Components::muliSemibold(15), rgb(164, 161, 182, 1), NSTextAlignment::left, 0, 23.0 / 15);
}
AttributedText::Style nameStyle() {
    return textStyle(Components::muliSemibold(26), UIKit::UIColor::black().withAlphaComponent(static_cast<float>(0.8)),
                 NSTextAlignment::left, 0, std::nullopt);
}
AttributedText::Style sanskritStyle() {
    return textStyle(Components::muliRegular(18), UIKit::UIColor::displayP3(0.2, 0.2, 0.2, 1), NSTextAlignment::left, 0, 23.0 / 18);
}
// Alignment is a parameter because the type column hangs on the right edge while difficulty and
// position start at the left.
AttributedText::Style infoTitleStyle(NSTextAlignment alignment) {
    return textStyle(Components::muliHeavy(3840.0 / 341), rgb(118, 89, 255, 1), alignment, 0.14817103612457902, std::nullopt);
}
AttributedText::Style infoValueStyle(NSTextAlignment alignment) {
    return textStyle(Components::muliRegular(6400.0 / 341), rgb(191, 188, 207, 1), alignment, 0, 1.15);
}

// The 0 lets the text wrap over as many lines as it needs, where setLine allows one.
void setText(UIKit::UILabel& label, const std::string& text, const AttributedText::Style& s) {
    label.setAttributedText(s.apply(text));
    ScreenStyles::shrinkToFit(label, 0, 0.1);
}

// A label filled here has to be measured with `oneLine` set, or a long text would count as several
// lines.
void setLine(UIKit::UILabel& label, const std::string& text, const AttributedText::Style& s) {
    label.setAttributedText(s.apply(text));
    ScreenStyles::shrinkToFit(label, 1, 0.1);
}

// The height a label needs for its text at `width`.
CGFloat fit(const UIKit::UILabel& label, CGFloat width) {
    // The height of 1e6 is in effect unlimited, so only the width and the label's own line limit
    // shape the result.
    return label.textRect({0, 0, width, 1e6}, label.numberOfLines()).height();
}

// Goes through the same setters as the real labels, so for equal text, style and width the result
// equals the height that place gives.
CGFloat measured(const std::string& text, const AttributedText::Style& s, CGFloat width, bool oneLine) {
    UIKit::UILabel scratch;
    if (oneLine)
        setLine(scratch, text, s);
    else
        setText(scratch, text, s);
    return fit(scratch, width);
}

// The height counts too, which keeps the cell narrow in landscape: 844 by 390 gives 390, as does
// 390 by 844, while 1024 by 768 stops at 620.
CGFloat cellWidth(CGFloat containerWidth, CGFloat containerHeight) {
    return std::min({containerWidth, containerHeight, CGFloat(620)});
}

// The height comes from the text the label holds now, so the text must be set before this call.
void place(UIKit::UILabel& label, CGFloat x, CGFloat y, CGFloat width) { label.setFrame({x, y, width, fit(label, width)}); }

} // namespace

// The loop works on the addresses of the members, so one pass creates each label and adds it to
// the content view. The three titles never depend on the model and are set once here; the other
// labels stay blank until update.
std::shared_ptr<PoseDetailTitleCell> PoseDetailTitleCell::make() {
    auto cell = std::make_shared<PoseDetailTitleCell>();
    for (auto* label : {&cell->nameLabel_, &cell->sansKritLabel_, &cell->difficultyTitleLabel_, &cell->difficultyValueLabel_,
                        &cell->typeTitleLabel_, &cell->typeValueLabel_, &cell->positionTitleLabel_,
                        &cell->positionValueLabel_}) {
        *label = std::make_shared<UIKit::UILabel>();
        cell->contentView()->addSubview(*label);
    }
    cell->setBackgroundColor(UIKit::UIColor::white());
    cell->contentView()->setBackgroundColor(UIKit::UIColor::white());
    setLine(*cell->difficultyTitleLabel_, Localizable::Poses::Detail::difficultyTitle(),
            infoTitleStyle(NSTextAlignment::left));
    setLine(*cell->typeTitleLabel_, Localizable::Poses::Detail::typeTitle(), infoTitleStyle(NSTextAlignment::right));
    setLine(*cell->positionTitleLabel_, Localizable::Poses::Detail::positionTitle(),
            infoTitleStyle(NSTextAlignment::left));
    return cell;
}

void PoseDetailTitleCell::update(const std::optional<PoseDetailTitleCellVM>& oldModel) {
    const auto& current = model();
    // For the first model `oldModel` is empty and therefore differs, so the labels do get filled.
    if (!current || current == oldModel) return;
    setText(*nameLabel_, current->name, nameStyle());
    // A reused cell may still hold the previous pose's Sanskrit name, so a pose without one has to
    // clear it; layoutSubviews then gives the label no height.
    if (current->sanskritName)
        setText(*sansKritLabel_, *current->sanskritName, sanskritStyle());
    else
        sansKritLabel_->setAttributedText(std::nullopt);
    setLine(*difficultyValueLabel_, current->difficulty, infoValueStyle(NSTextAlignment::left));
    setLine(*positionValueLabel_, current->position, infoValueStyle(NSTextAlignment::left));
    setLine(*typeValueLabel_, current->type, infoValueStyle(NSTextAlignment::right));
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

// Order matters, since each frame is read by the next. At a width of 400 the margin is 27.6 and
// the names get 344.8; the type column is 158.6 wide and starts at 400 - 27.6 - 158.6 = 213.8.
void PoseDetailTitleCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGFloat W = contentView()->bounds().width();
    const CGFloat margin = 0.069 * W;
    place(*nameLabel_, margin, 22, W - 2 * margin);
    // Without a Sanskrit name the height is 0, so the difficulty block moves up to 27 below the
    // name.
    const CGFloat sanskritHeight = sansKritLabel_->attributedText() ? fit(*sansKritLabel_, W - 2 * margin) : 0;
    sansKritLabel_->setFrame({margin, nameLabel_->frame().maxY(), W - 2 * margin, sanskritHeight});
    place(*difficultyTitleLabel_, margin, sansKritLabel_->frame().maxY() + 27, 0.3965 * W);
    place(*difficultyValueLabel_, margin, difficultyTitleLabel_->frame().maxY(), 0.3965 * W);
    // 0.862 is 1 - 2 * 0.069, the full width between the margins, as nothing stands beside the
    // position.
    place(*positionTitleLabel_, margin, difficultyValueLabel_->frame().maxY() + 20, 0.862 * W);
    place(*positionValueLabel_, margin, positionTitleLabel_->frame().maxY(), 0.862 * W);
    const CGFloat typeWidth = 0.3965 * W;
    // Measured separately because the frame is centred on the difficulty title: with that title's
    // middle at 107, a height of 14 puts the top at 100.
    const CGFloat typeHeight = fit(*typeTitleLabel_, typeWidth);
    typeTitleLabel_->setFrame(
        {W - margin - typeWidth, difficultyTitleLabel_->frame().midY() - typeHeight / 2, typeWidth, typeHeight});
    place(*typeValueLabel_, W - margin - typeWidth, typeTitleLabel_->frame().maxY(), typeWidth);
}

// Adds up the left column only, as the type sits beside the difficulty. The 22, 27 and 20 are the
// gaps used in layoutSubviews, and 6.9 / 100 is its margin factor 0.069.
UIKit::CGSize PoseDetailTitleCell::size(const PoseDetailTitleCellVM& model, CGFloat containerWidth, CGFloat containerHeight) {
    const CGFloat W = cellWidth(containerWidth, containerHeight);
    const CGFloat L = W - 2 * W * 6.9 / 100;
    const CGFloat n = measured(model.name, nameStyle(), L, false);
    const CGFloat s = model.sanskritName ? measured(*model.sanskritName, sanskritStyle(), L, false) : 0;
    const CGFloat dt = measured(Localizable::Poses::Detail::difficultyTitle(),
                                infoTitleStyle(NSTextAlignment::left), 0.6 * L, true);
    const CGFloat dv = measured(model.difficulty, infoValueStyle(NSTextAlignment::left), 0.6 * L, true);
    const CGFloat pt = measured(Localizable::Poses::Detail::positionTitle(),
                                infoTitleStyle(NSTextAlignment::left), L, true);
    const CGFloat pv = measured(model.position, infoValueStyle(NSTextAlignment::left), 0.6 * L, true);
    return {W, 22 + n + s + 27 + dt + dv + 20 + pt + pv};
}

std::shared_ptr<PoseDetailStepCell> PoseDetailStepCell::make() {
    auto cell = std::make_shared<PoseDetailStepCell>();
    cell->titleLabel_ = std::make_shared<UIKit::UILabel>();
    cell->descriptionLabel_ = std::make_shared<UIKit::UILabel>();
    cell->contentView()->addSubview(cell->titleLabel_);
    cell->contentView()->addSubview(cell->descriptionLabel_);
    cell->setBackgroundColor(UIKit::UIColor::white());
    cell->contentView()->setBackgroundColor(UIKit::UIColor::white());
    return cell;
}

// Used by both update and size, so the title that is measured is the one shown.
std::string PoseDetailStepCell::stepTitle(int index) {
    return Localizable::Poses::Detail::stepTitle(index);
}

void PoseDetailStepCell::update(const std::optional<PoseDetailStepCellVM>& oldModel) {
    const auto& current = model();
    if (!current || current == oldModel) return;
    setText(*titleLabel_, stepTitle(current->stepIndex), stepTitleStyle());
    setText(*descriptionLabel_, current->stepDescription, stepTextStyle());
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

// The title starts 24 from the top and the description follows with no gap, which is the sum that
// size returns.
void PoseDetailStepCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGFloat W = contentView()->bounds().width();
    const CGFloat margin = 0.069 * W;
    place(*titleLabel_, margin, 24, W - 2 * margin);
    place(*descriptionLabel_, margin, titleLabel_->frame().maxY(), W - 2 * margin);
}

UIKit::CGSize PoseDetailStepCell::size(const PoseDetailStepCellVM& model, CGFloat containerWidth, CGFloat containerHeight) {
    const CGFloat W = cellWidth(containerWidth, containerHeight);
    const CGFloat L = W - 2 * W * 6.9 / 100;
    // A title 23 high and a description 69 high give 23 + 24 + 69 = 116.
    return {W, measured(stepTitle(model.stepIndex), stepTitleStyle(), L, false) + 24 +
                   measured(model.stepDescription, stepTextStyle(), L, false)};
}
