/*
 * Implements the cells of the profile and reminder settings screens: a coloured statistics card, a
 * tappable icon row, a row with a title and value, and a row with a switch. Each takes a view
 * model, writes it into its labels in update() and places its views in layoutSubviews(). The two
 * highlightable rows also run update() when their highlight changes, so that method has to cope
 * with an unchanged model. They share the separator scheme of setupRow(), where a white cover
 * hides the left end of a full-width line.
 */
#include "App/UI/Profile/Cells/ProfileCells.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Mivell/Sources/Common/Utilities/Localizable.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

namespace {

using UIKit::CGFloat;
using UIKit::CGRect;
using ScreenStyles::textStyle;

// Works on its own copy of the style, so the caller's stays as it was.
AttributedText::Style withLineSpacing(AttributedText::Style style, CGFloat spacing) {
    style.lineSpacing = spacing;
    return style;
}

const UIKit::UIColor& separatorColor() {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid.
    static const UIKit::UIColor color = Components::styleColor("e1e4eb");
    return color;
}

UIKit::UIColor rowTextColor() { return UIKit::UIColor::displayP3(0.36, 0.35, 0.42, 0.8); }

void place(UIKit::UIView& view, CGRect frame) { view.setFrame(frame); }

// Adds the row's views to `content`, colours the separators and their white
// covers, and hides the highlight.
void setupRow(UIKit::UIView& content, std::initializer_list<std::shared_ptr<UIKit::UIView>> views,
              UIKit::UIView& topSeparator, UIKit::UIView& topCover, UIKit::UIView& bottomSeparator,
              UIKit::UIView& bottomCover, UIKit::UIView& highlight) {
    // Later subviews lie on top, so the list order matters: each cover has to follow its separator
    // to hide it, and the overlays come last.
    for (const auto& view : views) content.addSubview(view);
    topSeparator.setBackgroundColor(separatorColor());
    bottomSeparator.setBackgroundColor(separatorColor());
    topCover.setBackgroundColor(UIKit::UIColor::white());
    bottomCover.setBackgroundColor(UIKit::UIColor::white());
    highlight.setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.05));
    // Starts invisible; update() raises the alpha while the row is highlighted.
    highlight.setAlpha(0);
}

} // namespace

// --- StatsCell ---------------------------------------------------------------------

StatsCell::StatsCell(CGRect frame) { setFrame(frame); }

std::shared_ptr<StatsCell> StatsCell::make() {
    auto cell = std::make_shared<StatsCell>();
    // The constructor only sets the frame, so this call is what adds the labels and the card
    // style.
    cell->setup();
    return cell;
}

void StatsCell::setup() {
    auto content = contentView();
    content->addSubview(title_);
    content->addSubview(valueLabel_);
    content->addSubview(averageLabel_);
    styleCard();
}

void StatsCell::styleCard() {
    layer().cornerRadius = 17;
    setBackgroundColor(Components::styleColor("5bbdee"));
}

void StatsCell::update(const std::optional<StatsCellVM>& oldModel) {
    const auto& vm = model();
    // An equal model returns here, before the text is rebuilt or a layout is requested.
    if (!vm || vm == oldModel) return;
    const auto white = UIKit::UIColor::displayP3(1, 1, 1, 1);
    title_->setAttributedText(textStyle(Components::muliBold(16), white, UIKit::NSTextAlignment::left, 0.21)
                                  .apply(vm->titleText));
    ScreenStyles::shrinkToFit(*title_, 1, 0.2);
    valueLabel_->setAttributedText(
        withLineSpacing(textStyle(Components::muli(UIKit::UIFont::Weight::ultraLight, 48), white,
                                  UIKit::NSTextAlignment::right, 0),
                        0.45)
            .apply(vm->valueText));
    ScreenStyles::shrinkToFit(*valueLabel_, 1, 0.2);
    // A number that still does not fit is cut at the edge instead of ending in an ellipsis.
    valueLabel_->setLineBreakMode(UIKit::NSLineBreakMode::byClipping);
    if (vm->averageText) {
        averageLabel_->setAttributedText(textStyle(Components::muliBold(12), UIKit::UIColor::displayP3(1, 1, 1, 0.6),
                                                   UIKit::NSTextAlignment::right, 0.156)
                                             .apply(*vm->averageText));
        ScreenStyles::shrinkToFit(*averageLabel_, 0, 0.2);
        averageLabel_->setAlpha(1);
    } else {
        // Hides the label but leaves its old text in place, so code that asks whether there is an
        // average has to look at the model, not the label.
        averageLabel_->setAlpha(0);
    }
    setNeedsLayout();
}

void StatsCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto size = bounds().size;
    const CGFloat titleWidth = 0.6 * size.width;
    // The title is capped at 38 points, the height of the value box, so both end at or above y =
    // 53.
    const CGFloat titleHeight = std::min<CGFloat>(title_->sizeThatFits({titleWidth, 1e6}).height, 38);
    place(*title_, {19, 15, titleWidth, titleHeight});
    const CGFloat valueWidth = 0.26 * size.width;
    place(*valueLabel_, {size.width - 15 - valueWidth, 15, valueWidth, 38});
    const CGFloat averageWidth = 0.8 * size.width;
    const CGFloat averageHeight = averageLabel_->sizeThatFits({averageWidth, 1e6}).height;
    // Shares the value's right edge and starts 8 points below it. In a card 300 points wide the
    // value spans 207 to 285, so the average is 240 wide and starts at x = 45, y = 61.
    place(*averageLabel_, {valueLabel_->frame().maxX() - averageWidth, valueLabel_->frame().maxY() + 8, averageWidth,
                           averageHeight});
    // Runs on each layout pass, when the card's bounds have their current size.
    Components::applyShadow(layer(), Components::styleColor("5bbdee"), 0.6, 0, 15, 28, -14);
}

UIKit::CGSize StatsCell::sizeThatFits(UIKit::CGSize size) const {
    CGFloat height = 15 + 38 + 8 + 13;
    // Measures at the same 80% width as the layout, so the text wraps alike in both.
    if (model() && model()->averageText) height += averageLabel_->sizeThatFits({0.8 * size.width, 1e6}).height;
    return {size.width, height};
}

// --- TappableProfileCell -----------------------------------------------------------

std::string TappableProfileCellVM::iconName(CellType type) {
    // There is no default case, so a compiler can warn when a new type is not listed. Privacy
    // settings leaves by break and takes the final return.
    switch (type) {
    case CellType::reminders: return "profileRemindersButton";
    case CellType::leaveReview: return "profileReviewButton";
    case CellType::followInstagram: return "profileInstagramButton";
    case CellType::changeCoach: return "profileChangeCoachButton";
    case CellType::meetOndessa: return "profileMeetOndessaButton";
    case CellType::aboutYou: return "profileAboutYouButton";
    case CellType::contactSupport: return "profileContactButton";
    case CellType::privacySettings: break;
    }
    return "profilePrivacyButton";
}

std::string TappableProfileCellVM::text(CellType type) {
    switch (type) {
    case CellType::reminders: return Localizable::Profile::reminders();
    case CellType::leaveReview: return Localizable::Profile::leaveReview();
    case CellType::followInstagram: return Localizable::Profile::followInstagram();
    case CellType::changeCoach: return Localizable::Profile::changeCoach();
    case CellType::meetOndessa: return Localizable::Profile::meetOndessa();
    case CellType::aboutYou: return Localizable::Profile::aboutYou();
    case CellType::contactSupport: return Localizable::Profile::contactSupport();
    case CellType::privacySettings: break;
    }
    // This title comes from Mivell's own strings, while the other rows use the app's.
    return Mivell::Localizable::PrivacySettings::title();
}

// The result points at a string literal, so it stays valid after the call.
std::string_view TappableProfileCellVM::rawValue(CellType type) {
    switch (type) {
    case CellType::reminders: return "reminders";
    case CellType::leaveReview: return "leaveReview";
    case CellType::followInstagram: return "followInstagram";
    case CellType::changeCoach: return "changeCoach";
    case CellType::meetOndessa: return "meetOndessa";
    case CellType::aboutYou: return "aboutYou";
    case CellType::contactSupport: return "contactSupport";
    case CellType::privacySettings: break;
    }
    return "privacySettings";
}

TappableProfileCell::TappableProfileCell(CGRect frame) { setFrame(frame); }

std::shared_ptr<TappableProfileCell> TappableProfileCell::make() {
    auto cell = std::make_shared<TappableProfileCell>();
    cell->setup();
    return cell;
}

void TappableProfileCell::setup() {
    setupRow(*contentView(),
             {icon_, label_, topSeparator_, topCoverSeparator_, bottomSeparator_, bottomCoverSeparator_,
              highlightedOverlay_},
             *topSeparator_, *topCoverSeparator_, *bottomSeparator_, *bottomCoverSeparator_, *highlightedOverlay_);
    contentView()->setBackgroundColor(UIKit::UIColor::white());
}

void TappableProfileCell::setHighlighted(bool highlighted) {
    // Compared before the base call, which changes what isHighlighted() returns.
    const bool changed = highlighted != isHighlighted();
    UICollectionViewCell::setHighlighted(highlighted);
    // Passes the current model as the old one as well, so update() refreshes the overlay and then
    // stops at its equality check.
    if (changed) update(model());
}

void TappableProfileCell::update(const std::optional<TappableProfileCellVM>& oldModel) {
    // Has to stay above the early return, because a highlight change arrives with an equal model.
    highlightedOverlay_->setAlpha(isHighlighted() ? 1 : 0);
    const auto& vm = model();
    if (!vm || vm == oldModel) return;
    // Icon and text depend on the type alone. A change to just the separator flags skips this
    // block and leaves contentUpdates_ as it was.
    if (!oldModel || oldModel->type != vm->type) {
        icon_->setImage(imageForAsset(ImageAsset{TappableProfileCellVM::iconName(vm->type)}));
        label_->setAttributedText(textStyle(Components::muliRegular(16), UIKit::UIColor::displayP3(0.37, 0.35, 0.46, 1),
                                            UIKit::NSTextAlignment::left, 0)
                                      .apply(TappableProfileCellVM::text(vm->type)));
        ScreenStyles::shrinkToFit(*label_, 2, 0.1);
        ++contentUpdates_;
    }
    // A complete separator hides its cover and shows from edge to edge; otherwise the cover stays
    // and the line begins further in.
    topCoverSeparator_->setAlpha(vm->isTopSeparatorComplete ? 0 : 1);
    bottomCoverSeparator_->setAlpha(vm->isBottomSeparatorComplete ? 0 : 1);
    setNeedsLayout();
}

void TappableProfileCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto size = bounds().size;
    const auto iconSize = ScreenStyles::intrinsicSize(*icon_);
    // The inset is a share of the width, larger on iPad. At 400 points it is 60 there and 27.6
    // elsewhere; without a model the icon sits at the left edge.
    const CGFloat iconLeft = model() ? (Components::DeviceTraits::current().isPad ? 0.15 : 0.069) * size.width : 0;
    place(*icon_, {iconLeft, (size.height - iconSize.height) / 2, iconSize.width, iconSize.height});
    const CGFloat labelLeft = icon_->frame().maxX() + 16;
    // Keeps 5 points free on the right and never goes below zero, even when the icon takes up the
    // whole width.
    const CGFloat labelWidth = std::max<CGFloat>(0, size.width - 5 - labelLeft);
    const CGFloat labelHeight = label_->sizeThatFits({labelWidth, 1e6}).height;
    place(*label_, {labelLeft, (size.height - labelHeight) / 2, labelWidth, labelHeight});
    place(*topSeparator_, {0, 0, size.width, 0.5});
    // The cover is as wide as the label's left offset, so the visible part of the line starts
    // level with the text.
    place(*topCoverSeparator_, {0, 0, labelLeft, 0.5});
    place(*bottomSeparator_, {0, size.height - 0.5, size.width, 0.5});
    place(*bottomCoverSeparator_, {0, size.height - 0.5, labelLeft, 0.5});
    place(*highlightedOverlay_, bounds());
}

UIKit::CGSize TappableProfileCell::sizeThatFits(UIKit::CGSize) const {
    // Ignores the offered size and uses the screen: a screen 390 points wide gives a row of 389 by
    // 50.
    return {UIKit::UIScreen::main().bounds().width() - 1, 50};
}

// --- ProfileCellWithData -------------------------------------------------------------

ProfileCellWithData::ProfileCellWithData(CGRect frame) { setFrame(frame); }

std::shared_ptr<ProfileCellWithData> ProfileCellWithData::make() {
    auto cell = std::make_shared<ProfileCellWithData>();
    cell->setup();
    return cell;
}

void ProfileCellWithData::setup() {
    // disabledOverlay_ is listed last, so its pale veil lies over everything else in the row.
    setupRow(*contentView(),
             {title_, valueLabel_, topSeparator_, topCoverSeparator_, bottomSeparator_, bottomCoverSeparator_,
              highlightedOverlay_, disabledOverlay_},
             *topSeparator_, *topCoverSeparator_, *bottomSeparator_, *bottomCoverSeparator_, *highlightedOverlay_);
    contentView()->setBackgroundColor(UIKit::UIColor::clear());
    disabledOverlay_->setBackgroundColor(UIKit::UIColor::white().withAlphaComponent(0.4));
}

void ProfileCellWithData::setHighlighted(bool highlighted) {
    const bool changed = highlighted != isHighlighted();
    UICollectionViewCell::setHighlighted(highlighted);
    // With the same model as old and new, the text block in update() is skipped and just the
    // alphas are set again.
    if (changed) update(model());
}

void ProfileCellWithData::update(const std::optional<ProfileCellWithDataVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // Only type and value affect the text. The flags below are applied on every call, so a
    // highlight change or a new isEnabled takes effect without new text or layout.
    if (!oldModel || oldModel->type != vm->type || oldModel->value != vm->value) {
        const std::string text = vm->type == ProfileCellWithDataVM::CellType::time
                                     ? Localizable::RemindersSettings::time()
                                     : Localizable::RemindersSettings::days();
        title_->setAttributedText(
            textStyle(Components::muliSemibold(16), rowTextColor(), UIKit::NSTextAlignment::left, 0).apply(text));
        ScreenStyles::shrinkToFit(*title_, 1, 0.1);
        valueLabel_->setAttributedText(
            textStyle(Components::muliRegular(16), rowTextColor(), UIKit::NSTextAlignment::right, 0).apply(vm->value));
        valueLabel_->setNumberOfLines(1);
        setNeedsLayout();
    }
    topCoverSeparator_->setAlpha(vm->isTopSeparatorComplete ? 0 : 1);
    bottomCoverSeparator_->setAlpha(vm->isBottomSeparatorComplete ? 0 : 1);
    disabledOverlay_->setAlpha(vm->isEnabled ? 0 : 1);
    // A disabled row shows no highlight, even while it is pressed.
    highlightedOverlay_->setAlpha(vm->isEnabled && isHighlighted() ? 1 : 0);
}

void ProfileCellWithData::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto size = bounds().size;
    // The title gets its natural width and the value the rest. In a row 375 points wide, a
    // 60-point title ends at 80 and leaves 375 - 20 - 80 = 275 for the value.
    const auto natural = ScreenStyles::intrinsicSize(*title_);
    const CGFloat titleHeight = title_->sizeThatFits({natural.width, 1e6}).height;
    place(*title_, {20, (size.height - titleHeight) / 2, natural.width, titleHeight});
    const CGFloat valueLeft = title_->frame().maxX();
    const CGFloat valueWidth = std::max<CGFloat>(0, size.width - 20 - valueLeft);
    const CGFloat valueHeight = valueLabel_->sizeThatFits({valueWidth, 1e6}).height;
    // Centred on the title's middle line, so the title has to be placed first.
    place(*valueLabel_, {valueLeft, title_->frame().midY() - valueHeight / 2, valueWidth, valueHeight});
    place(*topSeparator_, {0, 0, size.width, 0.5});
    // A fixed width here, not tied to the title: with the cover showing, the line is visible from
    // x = 37 on.
    place(*topCoverSeparator_, {0, 0, 37, 0.5});
    place(*bottomSeparator_, {0, size.height - 0.5, size.width, 0.5});
    place(*bottomCoverSeparator_, {0, size.height - 0.5, 37, 0.5});
    place(*highlightedOverlay_, bounds());
    place(*disabledOverlay_, bounds());
}

// Uses the cell's own width, not the offered one, so the cell needs its frame before it is
// measured. A width of 375 gives 374 by 50.
UIKit::CGSize ProfileCellWithData::sizeThatFits(UIKit::CGSize) const { return {bounds().width() - 1, 50}; }

// --- ProfileCellWithToggle -------------------------------------------------------------

void ProfileCellWithToggle::setup() {
    addSubview(titleLabel_);
    addSubview(switchButton_);
    addSubview(topSeparator_);
    addSubview(bottomSeparator_);
    // The cell owns the switch and the switch's handler refers back to the cell, so a strong
    // capture would keep both alive for good.
    std::weak_ptr<ProfileCellWithToggle> weak = shared<ProfileCellWithToggle>();
    Mornel::on<UIKit::UISwitch>(switchButton_, UIKit::UIControl::Event::valueChanged(),
                                [weak](std::shared_ptr<UIKit::UISwitch> control) {
                                    auto self = weak.lock();
                                    // The hook is optional; without one the switch still moves but
                                    // nobody is told.
                                    if (self && self->didChangeSwitch && control) self->didChangeSwitch(control->isOn());
                                });
    switchButton_->setAccessibilityIdentifier("profile.toggle.switch");
}

void ProfileCellWithToggle::style() {
    setBackgroundColor(UIKit::UIColor::clear());
    switchButton_->setOnTintColor(UIKit::UIColor(0.46, 0.35, 1, 1));
    switchButton_->setBackgroundColor(UIKit::UIColor(0.81, 0.79, 0.91, 1));
    switchButton_->setTintColor(UIKit::UIColor::clear());
    topSeparator_->setBackgroundColor(separatorColor());
    bottomSeparator_->setBackgroundColor(separatorColor());
}

// Does not compare with the old model, so setting an equal one still puts the switch back to the
// model's isOn after the user has moved it.
void ProfileCellWithToggle::update(const std::optional<ProfileCellWithToggleVM>&) {
    const auto& vm = model();
    if (!vm) return;
    titleLabel_->setAttributedText(
        textStyle(Components::muliSemibold(16), rowTextColor(), UIKit::NSTextAlignment::left, 0).apply(vm->title));
    ScreenStyles::shrinkToFit(*titleLabel_, 0, 0.1);
    // The second argument turns the animation off, so the switch jumps straight to its state.
    switchButton_->setOn(vm->isOn, false);
    setNeedsLayout();
}

void ProfileCellWithToggle::layoutSubviews() {
    const auto size = bounds().size;
    place(*topSeparator_, {0, 0, size.width, 0.5});
    // The switch is measured and placed first, because the title's width is taken from its left
    // edge.
    const auto fitting = switchButton_->sizeThatFits(size);
    place(*switchButton_, {size.width - 20 - fitting.width, (size.height - fitting.height) / 2, fitting.width,
                           fitting.height});
    // Half the height turns the background colour from style() into a pill behind the switch: a
    // height of 31 gives a radius of 15.5.
    switchButton_->layer().cornerRadius = fitting.height / 2;
    // Takes off the left margin of 20 and a gap of 15. In a row 375 points wide with a 51-point
    // switch, the switch starts at 304, so the title is 269 wide and ends at 289.
    const CGFloat titleWidth = std::max<CGFloat>(0, switchButton_->frame().origin.x - 15 - 20);
    const CGFloat titleHeight = titleLabel_->sizeThatFits({titleWidth, 1e6}).height;
    place(*titleLabel_, {20, (size.height - titleHeight) / 2, titleWidth, titleHeight});
    place(*bottomSeparator_, {0, size.height - 0.5, size.width, 0.5});
}
