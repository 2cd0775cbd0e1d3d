/*
 * Builds, fills and lays out two collection cells: one with the focus, length and explanation of a
 * class, the other with a pose's picture, name and level. In both, make() creates the subviews
 * with their fixed styling, update() writes the model's values and asks for layout, and
 * layoutSubviews() sets the frames by hand from the cell's bounds. Cells must come from make(),
 * because the other methods use the subviews unchecked. Label heights are measured from the texts
 * they hold, so texts have to be set before a layout can be right.
 */
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsCells.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <algorithm>

using UIKit::CGFloat;
using UIKit::NSTextAlignment;

namespace {

// The common base of the cells' texts: one line break mode, tail truncation, with tracking,
// alignment and line height left to the callers.
AttributedText::Style style(UIKit::UIFontPtr font, UIKit::UIColor color) {
    AttributedText::Style s;
    s.font = std::move(font);
    s.color = color;
    s.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return s;
}

AttributedText::Style captionStyle() {
    auto s = style(Components::muliHeavy(11.26), UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1));
    s.tracking = 0.15;
    return s;
}

AttributedText::Style valueStyle(NSTextAlignment alignment) {
    auto s = style(Components::muliSemibold(18), UIKit::UIColor::displayP3(0.57, 0.54, 0.68, 1));
    s.tracking = 0;
    s.alignment = alignment;
    return s;
}

AttributedText::Style explanationStyle() {
    auto s = style(Components::muliSemibold(16), UIKit::UIColor::displayP3(0.75, 0.74, 0.82, 1));
    s.lineHeightMultiple = 1.4375;
    return s;
}

void setLabel(UIKit::UILabel& label, const std::string& text, const AttributedText::Style& s, int lines, CGFloat minimumScale) {
    label.setAttributedText(s.apply(text));
    label.setNumberOfLines(lines);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(minimumScale);
}

// The height the label needs at `width`. The huge height limit leaves only the text and the line
// count to decide, and a negative width counts as zero.
CGFloat fitted(const UIKit::UILabel& label, CGFloat width) { return label.sizeThatFits({std::max<CGFloat>(0, width), 1e6}).height; }

} // namespace

// --- Information cell ----------------------------------------------------------

std::shared_ptr<ClassDetailsInfoCell> ClassDetailsInfoCell::make() {
    auto cell = std::make_shared<ClassDetailsInfoCell>();
    // The list holds the addresses of the members, so assigning through each pointer fills the
    // cell's own fields.
    for (auto* label : {&cell->lengthLabel_, &cell->lengthValueLabel_, &cell->focusLabel_, &cell->focusValueLabel_})
        *label = std::make_shared<UIKit::UILabel>();
    cell->settingsButton_ = std::make_shared<SardelElements::ImageButton>();
    cell->separator_ = std::make_shared<UIKit::UIView>();
    cell->explanationLabel_ = std::make_shared<UIKit::UILabel>();
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             cell->lengthLabel_, cell->lengthValueLabel_, cell->focusLabel_, cell->focusValueLabel_, cell->settingsButton_,
             cell->separator_, cell->explanationLabel_})
        cell->contentView()->addSubview(view);
    // The cell owns the button and the button keeps the handler, so a strong capture would be a
    // cycle that keeps the cell alive for good. The callback is looked up at the tap, so it may be
    // set or changed after make().
    std::weak_ptr<ClassDetailsInfoCell> weak = cell;
    Mornel::on<SardelElements::ImageButton>(cell->settingsButton_, UIKit::UIControl::Event::touchUpInside(), [weak](auto) {
        if (auto self = weak.lock(); self && self->didTapSettings) self->didTapSettings();
    });
    cell->settingsButton_->setAccessibilityIdentifier("classDetails.settings");

    // These texts do not depend on the model. Only the length caption is written again in
    // update(), where its alignment is known.
    setLabel(*cell->lengthLabel_, Localizable::classDetailsLength(), captionStyle(), 1, 0.1);
    setLabel(*cell->focusLabel_, Localizable::classDetailsFocus(), captionStyle(), 1, 0.1);
    setLabel(*cell->explanationLabel_,
             Localizable::ClassDetails::explanation(), explanationStyle(),
             2, 0.8);
    // Without the asset the button stays without image and tint. Template rendering is what makes
    // the icon take the tint colour.
    if (auto icon = imageForAsset(Assets::sectionsHeaderIconSettings)) {
        cell->settingsButton_->setImage(icon->withRenderingMode(UIKit::UIImage::RenderingMode::alwaysTemplate),
                                        UIKit::UIControlState::normal());
        cell->settingsButton_->setTintColor(UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1));
    }
    cell->separator_->setBackgroundColor(Components::styleColor("E7E3E3"));
    // Hidden until update() meets a course.
    cell->settingsButton_->setAlpha(0);
    return cell;
}

// False without a model too, so a layout before the first model leaves no room for the button.
bool ClassDetailsInfoCell::isCourse() const {
    return model() && std::holds_alternative<UIState::ClassDetailState::ClassType::Course>(model()->type.value);
}

void ClassDetailsInfoCell::update(const std::optional<ClassDetailsInfoCellVM>& oldModel) {
    const auto& vm = model();
    // An equal model needs no work, and an empty one leaves the last texts standing.
    if (!vm || (oldModel && *oldModel == *vm)) return;
    const bool course = isCourse();
    const auto alignment = course ? NSTextAlignment::left : NSTextAlignment::right;
    // Lays a style holding nothing but the alignment over the caption style, since the text set in
    // make() carried no alignment. Beside the settings button of a course the length reads from
    // the left; otherwise it ends at the right edge.
    lengthLabel_->setAttributedText(captionStyle().merged([&] {
        AttributedText::Style a;
        a.alignment = alignment;
        return a;
    }()).apply(Localizable::classDetailsLength()));
    lengthLabel_->setTextAlignment(alignment);
    setLabel(*lengthValueLabel_, vm->length, valueStyle(alignment), 2, 0.7);
    setLabel(*focusValueLabel_, vm->focus, valueStyle(NSTextAlignment::left), 2, 0.7);
    settingsButton_->setAlpha(course ? 1 : 0);
    setNeedsLayout();
}

// For a class that is not a course and a width of 375: the inset is 25.875, the focus column 150
// wide, and the length column runs from 199.125 to 349.125, so it is 150 wide as well. A course
// with a 24 point button loses that and a gap of 10, which leaves 116.
void ClassDetailsInfoCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGFloat W = bounds().width();
    const bool course = isCourse();
    const CGFloat inset = 0.069 * W;
    // A zero size puts the button's left edge on the right inset, so the length column below can
    // be measured from it in both cases.
    const auto buttonSize = course ? settingsButton_->intrinsicContentSize() : UIKit::CGSize{0, 0};
    settingsButton_->setFrame({W - inset - buttonSize.width, topInset, buttonSize.width, buttonSize.height});
    const CGFloat column = 0.4 * W;
    focusLabel_->setFrame({inset, topInset, column, fitted(*focusLabel_, column)});
    focusValueLabel_->setFrame({inset, focusLabel_->frame().maxY() + captionGap, column, fitted(*focusValueLabel_, column)});
    const CGFloat lengthLeft = focusLabel_->frame().maxX() + 0.062 * W;
    const CGFloat lengthRight = settingsButton_->frame().minX() - (course ? 10 : 0);
    // A wide button in a narrow cell could push the right edge past the left one; the width then
    // stops at zero.
    const CGFloat lengthWidth = std::max<CGFloat>(0, lengthRight - lengthLeft);
    lengthLabel_->setFrame({lengthLeft, topInset, lengthWidth, fitted(*lengthLabel_, lengthWidth)});
    lengthValueLabel_->setFrame(
        {lengthLeft, lengthLabel_->frame().maxY() + captionGap, lengthWidth, fitted(*lengthValueLabel_, lengthWidth)});
    const CGFloat explanationWidth = 0.9 * W;
    // The rows hang on each other's frames, so the focus value has to be placed before the
    // explanation, and that before the separator.
    explanationLabel_->setFrame({inset, focusValueLabel_->frame().maxY() + explanationGap, explanationWidth,
                                 fitted(*explanationLabel_, explanationWidth)});
    separator_->setFrame({separator_->frame().minX(), explanationLabel_->frame().maxY() + separatorGap, W, 0.5});
}

// Adds up the rows from top to bottom with the column shares of layoutSubviews(), 0.4 and 0.9 of
// the width, and half a point for the separator. A row or gap added there has to be added here
// too. The labels are measured with their present texts, so the model must be set first.
UIKit::CGSize ClassDetailsInfoCell::sizeThatFits(UIKit::CGSize size) const {
    const CGFloat w = size.width;
    return {w, topInset + fitted(*lengthLabel_, 0.4 * w) + captionGap + fitted(*focusValueLabel_, 0.4 * w) + explanationGap +
                   fitted(*explanationLabel_, 0.9 * w) + separatorGap + 0.5};
}

// --- Pose cell -------------------------------------------------------------------

std::shared_ptr<ClassDetailsPoseCell> ClassDetailsPoseCell::make() {
    auto cell = std::make_shared<ClassDetailsPoseCell>();
    cell->nameLabel_ = std::make_shared<UIKit::UILabel>();
    cell->difficultyLabel_ = std::make_shared<UIKit::UILabel>();
    cell->preview_ = Ostrel::ImageLoader::make();
    cell->previewOverlay_ = std::make_shared<UIKit::UIView>();
    cell->highlightedOverlay_ = std::make_shared<UIKit::UIView>();
    cell->lowerSeparator_ = std::make_shared<UIKit::UIView>();
    auto content = cell->contentView();
    content->addSubview(cell->nameLabel_);
    content->addSubview(cell->difficultyLabel_);
    content->addSubview(cell->preview_);
    // As a child of the picture the tint moves with it and is clipped by it.
    cell->preview_->addSubview(cell->previewOverlay_);
    // Added after the texts and the picture, so that it darkens them all when shown.
    content->addSubview(cell->highlightedOverlay_);
    content->addSubview(cell->lowerSeparator_);

    content->setBackgroundColor(UIKit::UIColor::white());
    cell->preview_->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    // Aspect fill can draw beyond the frame; clipping cuts that off and gives the picture its
    // rounded corners.
    cell->preview_->setClipsToBounds(true);
    cell->preview_->setCornerRadius(17);
    cell->previewOverlay_->setBackgroundColor(Components::styleColor("8777E0").withAlphaComponent(0.32));
    cell->previewOverlay_->layer().cornerRadius = 17;
    cell->highlightedOverlay_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.05));
    cell->highlightedOverlay_->setAlpha(0);
    cell->lowerSeparator_->setBackgroundColor(Components::styleColor("E7E3E3"));
    return cell;
}

std::string ClassDetailsPoseCell::levelName(Models::Level level) {
    switch (level) {
    case Models::Level::beginner: return Localizable::beginner();
    case Models::Level::novice: return Localizable::novice();
    case Models::Level::intermediate: return Localizable::intermediate();
    case Models::Level::advanced: return Localizable::advanced();
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new level is not handled.
    return {};
}

void ClassDetailsPoseCell::setHighlighted(bool highlighted) {
    // Compared before the base call, after which isHighlighted() would already give the new value.
    const bool changed = highlighted != isHighlighted();
    UICollectionViewCell::setHighlighted(highlighted);
    // Passing the present model as the old one makes update() stop after the overlay, so neither
    // the picture nor the texts are set again.
    if (changed) update(model());
}

void ClassDetailsPoseCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    // Without a model, update() touches only the overlay and layoutSubviews() places nothing.
    setModel(std::nullopt);
}

void ClassDetailsPoseCell::update(const std::optional<ClassDetailsPoseCellVM>& oldModel) {
    // Has to come before the early return, because a change of highlight arrives here with an
    // unchanged model.
    highlightedOverlay_->setAlpha(isHighlighted() ? 1 : 0);
    const auto& vm = model();
    if (!vm || (oldModel && *oldModel == *vm)) return;
    preview_->setRemoteURL(vm->previewURL);
    auto name = style(Components::muliSemibold(18), UIKit::UIColor::black());
    name.alignment = NSTextAlignment::left;
    name.tracking = 0;
    name.lineHeightMultiple = 1.27;
    nameLabel_->setNumberOfLines(2);
    nameLabel_->setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
    nameLabel_->setAttributedText(name.apply(vm->name));
    auto level = style(Components::muliSemibold(15), UIKit::UIColor::displayP3(0.75, 0.74, 0.81, 1));
    level.alignment = NSTextAlignment::left;
    level.tracking = 0;
    level.lineHeightMultiple = 1.53;
    setLabel(*difficultyLabel_, levelName(vm->level), level, 1, 0.1);
    setNeedsLayout();
}

void ClassDetailsPoseCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto& vm = model();
    if (!vm) return;
    const CGFloat W = bounds().width(), Hc = bounds().height();
    // The picture is a square of fixed side, centred in the height; at a width of 375 it starts at
    // 25.125.
    preview_->setFrame({0.067 * W, (Hc - previewSide) / 2, previewSide, previewSide});
    // The last cell's line spans the full width; the others start under the picture's left edge,
    // at 375 wide from 25.125 and 349.875 long.
    const CGFloat separatorLeft = vm->isLastCell ? 0 : preview_->frame().minX();
    lowerSeparator_->setFrame({separatorLeft, Hc - 0.5, W - separatorLeft, 0.5});
    // Bounds, not frame: the tint lies in the picture's own coordinates, which start at zero.
    previewOverlay_->setFrame(preview_->bounds());
    const CGFloat textLeft = preview_->frame().maxX() + textGap;
    // Keeps the same gap right of the text as between picture and text.
    const CGFloat textWidth = std::max<CGFloat>(0, W - textGap - textLeft);
    const CGFloat h = fitted(*nameLabel_, textWidth);
    // Centres the name in a band half the cell high that starts at the picture's top: with a
    // height of 100 and a name 30 high it sits 10 below that top. A name taller than the band
    // rises above it, by 5 for a height of 60.
    nameLabel_->setFrame({textLeft, preview_->frame().minY() + (Hc / 2 - h) / 2, textWidth, h});
    // Hangs below the name, so one or two lines of name move it; the name's frame must be set
    // first.
    difficultyLabel_->setFrame({textLeft, nameLabel_->frame().maxY() + nameGap, textWidth, fitted(*difficultyLabel_, textWidth)});
    highlightedOverlay_->setFrame(bounds());
}
