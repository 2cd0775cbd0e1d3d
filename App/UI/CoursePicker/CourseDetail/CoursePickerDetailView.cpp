/*
 * Draws the course detail sheet and turns touches into the callbacks that its owner fills in.
 * setup builds the hierarchy and wires the touches, style sets the looks that don't depend on the
 * model, update applies the model, and layoutSubviews computes the frames. Hiding is a matter of
 * layout: the model's flag moves the sheet below the screen, and update animates between the two
 * places. Buttons report through their own callbacks, while the pan and the background tap arrive
 * in perform by selector text.
 */
#include "App/UI/CoursePicker/CourseDetail/CoursePickerDetailView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/FrameSteps.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListView.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

namespace CoursePicker {

namespace {

// Index i means the same length in this array, in lengthTitles, in durationButtons_ and
// durationShadows_, and in the callbacks wired in setup. A reordering has to be made in all of
// them.
constexpr std::array<Models::ClassDuration, 3> lengths{Models::ClassDuration::m15, Models::ClassDuration::m30,
                                                       Models::ClassDuration::m60};
constexpr std::array<const char*, 3> lengthTitles{"15'", "30'", "60'"};

// Gives the common base with zero tracking; callers adjust tracking or lineSpacing on the returned
// copy before applying it.
AttributedText::Style textStyle(UIKit::UIFontPtr font, UIKit::UIColor color, UIKit::NSTextAlignment alignment) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = color;
    style.alignment = alignment;
    style.tracking = 0;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}

// The text may shrink to a tenth of its font size before it is cut off with an ellipsis.
void shrinkingOneLine(UIKit::UILabel& label) {
    label.setNumberOfLines(1);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.1);
    label.setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
}

} // namespace

void CoursePickerDetailView::setup() {
    addSubview(contentContainer_);
    // Later siblings are drawn on top, so the card comes before the back and close buttons, and
    // the shadow view before the action button it lies behind.
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             courseCard_, backButton_, closeButton_, shadowButtonView_, actionButton_, titleLabel_}) {
        contentContainer_->addSubview(view);
    }
    // Again shadow first, so that each one lies behind its button.
    for (std::size_t i = 0; i < 3; ++i) {
        contentContainer_->addSubview(durationShadows_[i]);
        contentContainer_->addSubview(durationButtons_[i]);
    }
    contentContainer_->addSubview(descriptionLabel_);

    auto self = shared<CoursePickerDetailView>();
    using Components::forwardTouchUpInside;
    // Handing over pointers to members instead of the functions' present values allows the
    // callbacks to be assigned after setup.
    forwardTouchUpInside(durationButtons_[0], self, &CoursePickerDetailView::userDidPress15MinutesButton);
    forwardTouchUpInside(durationButtons_[1], self, &CoursePickerDetailView::userDidPress30MinutesButton);
    forwardTouchUpInside(durationButtons_[2], self, &CoursePickerDetailView::userDidPress60MinutesButton);
    forwardTouchUpInside(backButton_, self, &CoursePickerDetailView::userDidPressBack);
    forwardTouchUpInside(closeButton_, self, &CoursePickerDetailView::userDidPressClose);
    forwardTouchUpInside(actionButton_, self, &CoursePickerDetailView::userDidTapActionButton);

    contentContainer_->addGestureRecognizer(std::make_shared<UIKit::UIPanGestureRecognizer>(self, std::string(panAction)));
    // The tap belongs to the whole view, unlike the pan, because it must also see touches above
    // the sheet. The card's top sticks out of the container, and UIKit's default hit testing does
    // not reach subviews outside their parent's bounds.
    auto tap = std::make_shared<UIKit::UITapGestureRecognizer>(self, std::string(tapAction));
    // The buttons keep their own touches; the tap only decides by its place.
    tap->cancelsTouchesInView = false;
    addGestureRecognizer(tap);
    // While the container tracks a touch, UIKit keeps other views in the same window from
    // receiving touches.
    contentContainer_->setExclusiveTouch(true);

    courseCard_->setAccessibilityIdentifier("coursePickerDetail.card");
    backButton_->setAccessibilityIdentifier("coursePickerDetail.back");
    closeButton_->setAccessibilityIdentifier("coursePickerDetail.close");
    actionButton_->setAccessibilityIdentifier("coursePickerDetail.action");
    for (std::size_t i = 0; i < 3; ++i)
        durationButtons_[i]->setAccessibilityIdentifier(std::string("coursePickerDetail.length") + lengthTitles[i]);
}

void CoursePickerDetailView::style() {
    // Shadows start invisible because which of them show depends on the model; update sets their
    // alpha.
    shadowButtonView_->setAlpha(0);
    for (const auto& shadow : durationShadows_) shadow->setAlpha(0);
    setBackgroundColor(UIKit::UIColor::clear());
    contentContainer_->setBackgroundColor(UIKit::UIColor::white(1, 0.9));
    contentContainer_->layer().cornerRadius = 15;
    closeButton_->setImage(imageForAsset(Assets::closeAccent), UIKit::UIControlState::normal());
    backButton_->setBackgroundImage(imageForAsset(Assets::buttonsBackAccent), UIKit::UIControlState::normal());

    auto title = textStyle(Components::muliBold(14), Components::styleColor("8D89A2").withAlphaComponent(0.9),
                           UIKit::NSTextAlignment::left);
    // layoutSubviews adds this same number to the measured title width, so change both together.
    title.tracking = 1.866667;
    title.lineSpacing = 1.642857;
    titleLabel_->setAttributedText(title.apply(Localizable::CoursePicker::Detail::title()));
    shrinkingOneLine(*titleLabel_);

    actionButton_->setBackgroundColor(Components::styleColor("7659FF"), UIKit::UIControlState::normal());
    actionButton_->setBackgroundColor(Components::styleColor("BFBCCF"), UIKit::UIControlState::disabled());
    shrinkingOneLine(*actionButton_->titleLabel());
    actionButton_->setContentEdgeInsets({0, 10, 0, 10});
    actionButton_->layer().cornerRadius = 25;
    // Clipping rounds the button's background but would also cut off a shadow on its own layer.
    // That is why a separate, unclipped view of the same frame and radius carries the shadow; the
    // length buttons work the same way.
    actionButton_->setClipsToBounds(true);
    shadowButtonView_->layer().cornerRadius = 25;

    for (std::size_t i = 0; i < 3; ++i) {
        shrinkingOneLine(*durationButtons_[i]->titleLabel());
        durationButtons_[i]->layer().cornerRadius = 13;
        durationButtons_[i]->setClipsToBounds(true);
        durationButtons_[i]->layer().borderColor = Components::styleColor("BFBCCF");
        durationShadows_[i]->layer().cornerRadius = 13;
    }
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setAdjustsFontSizeToFitWidth(true);
    descriptionLabel_->setMinimumScaleFactor(0.1);
    descriptionLabel_->setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
}

// Brings the views in line with the current model; oldModel serves only to decide whether a new
// layout or a slide is needed, and is empty on the first call.
void CoursePickerDetailView::update(const std::optional<CoursePickerDetailVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    const CGFloat scale = Components::DeviceTraits::current().isPad ? 0.93 : 0.73;
    // Scaling acts around the card's center and leaves its bounds alone: at 0.73, a card 400
    // points high in its bounds is drawn 292 high.
    courseCard_->setTransform(UIKit::CGAffineTransform::scale(scale, scale));
    courseCard_->setModel(CoursePickerCardVM{vm->currentCourse, vm->courseUiName});

    const bool enabled = vm->isActionEnabled();
    actionButton_->setAttributedTitle(
        Components::whiteBold18TextStyle().apply(vm->actionTitle()),
        UIKit::UIControlState::normal());
    actionButton_->setEnabled(enabled);
    shadowButtonView_->setAlpha(enabled ? 1 : 0);

    const auto displayed = vm->displayedDuration();
    for (std::size_t i = 0; i < 3; ++i) {
        const bool selected = lengths[i] == displayed;
        auto& button = *durationButtons_[i];
        button.setAttributedTitle(textStyle(Components::muliSemibold(21),
                                            selected ? UIKit::UIColor::white() : Components::styleColor("AEABBF"),
                                            UIKit::NSTextAlignment::center)
                                      .apply(lengthTitles[i]),
                                  UIKit::UIControlState::normal());
        button.setSelected(selected);
        // The chosen length can't be tapped again, which puts its button in the selected and
        // disabled states at once.
        button.setEnabled(!selected);
        const auto background = selected ? Components::styleColor("7659FF") : UIKit::UIColor::white();
        // The background is set for each combination of states the button can take here, so that a
        // color from the previous selection doesn't remain in one of them. The title needs only
        // the normal state, which UIKit falls back to.
        for (auto state : {UIKit::UIControlState::normal(), UIKit::UIControlState::selected(),
                           UIKit::UIControlState::disabled(),
                           UIKit::UIControlState::selected() | UIKit::UIControlState::disabled()})
            button.setBackgroundColor(background, state);
        button.layer().borderWidth = selected ? 0 : 1.5;
        durationShadows_[i]->setAlpha(selected ? 1 : 0);
    }

    auto description = textStyle(Components::muliSemibold(16), Components::styleColor("A4A1B6"), UIKit::NSTextAlignment::left);
    description.lineSpacing = 1.4375;
    descriptionLabel_->setAttributedText(description.apply(vm->durationDescription()));

    // The first model has nothing to compare with, so the sheet takes its place without a slide.
    const bool visibilityChanged = oldModel && oldModel->shouldUIBeVisible != vm->shouldUIBeVisible;
    // A new length changes the description text, whose measured width decides the label's frame.
    if (!oldModel || oldModel->displayedDuration() != displayed || visibilityChanged) setNeedsLayout();
    if (visibilityChanged) {
        // Where the sheet is drawn now, a slide still running included.
        const auto before = contentContainer_->frame();
        // The drawn frame has been saved by now, so ending the old slide can't lose the starting
        // point of the new one. Moving the pointer out first leaves slide_ empty while finish
        // runs.
        if (auto running = std::move(slide_)) running->finish();
        std::weak_ptr<CoursePickerDetailView> weak = shared<CoursePickerDetailView>();
        // The layout requested above is carried out inside the animation, giving the container its
        // final frame before slideFrom is told where to start. Both durations here and the delay
        // in hideAnimated are 0.3 s.
        UIKit::UIView::animate(0.3, [weak] {
            if (auto view = weak.lock()) view->layoutIfNeeded();
        });
        slide_ = Components::slideFrom(contentContainer_, before, 0.3);
    }
}

void CoursePickerDetailView::layoutSubviews() {
    UIView::layoutSubviews();
    const auto& vm = model();
    if (!vm) return;
    const auto size = bounds().size;
    const CGFloat bottomInset = safeAreaInsets().bottom;
    // The sheet's height is capped and also leaves at least 30 points free at the top. On a phone
    // screen 844 high with a bottom inset of 34, the cap is 499 + 34 + 20 = 553, below the 814
    // available, so H is 553.
    const CGFloat cap = (Components::DeviceTraits::current().isPad ? 599 : 499) + bottomInset + 20;
    const CGFloat H = std::max<CGFloat>(0, std::min(cap, size.height - 30));
    const CGFloat W = size.width;
    // When visible, the sheet reaches 20 points past the screen's bottom edge, which hides its
    // lower corners of radius 15. For a height of 844 and H of 553 its top is at 311; when hidden
    // it is at 1688 - 553 = 1135, below the screen.
    const CGFloat bottom = vm->shouldUIBeVisible ? size.height + 20 : 2 * size.height;
    contentContainer_->setFrame({0, bottom - H, W, H});

    const CGFloat cardHeight = 0.64 * (H - bottomInset);
    const CGFloat cardWidth = cardHeight * cardProportion;
    // Bounds and center are set instead of the frame, because UIKit leaves the frame undefined for
    // setting under a scaling transform. With H 553 and inset 34, the card is 332.16 high and
    // centered at 86.08; scaled by 0.73, it is drawn from about -35 to 207 in the container.
    courseCard_->setBounds({0, 0, cardWidth, cardHeight});
    courseCard_->setCenter({W / 2, -80 + cardHeight / 2});

    const auto close = closeButton_->intrinsicContentSize();
    closeButton_->setFrame({W - 0.053 * W - close.width, 0.054 * H, close.width, close.height});
    // The back button is its background picture.
    auto back = backButton_->intrinsicContentSize();
    if (auto picture = backButton_->backgroundImage(UIKit::UIControlState::normal()))
        back = {std::max(back.width, picture->size().width), std::max(back.height, picture->size().height)};
    const CGFloat left = 0.059 * W;
    // Centers the back button vertically on the close button: if close is 30 high and back 44,
    // back starts 7 points higher.
    backButton_->setFrame({left, 0.054 * H + close.height / 2 - back.height / 2, back.width, back.height});

    // The frame includes the scaling, so the title follows the card's drawn bottom edge and not
    // its unscaled bounds.
    const auto cardFrame = courseCard_->frame();
    const CGFloat titleTop = cardFrame.origin.y + cardFrame.size.height + 0.022 * H;
    // The tracking follows the last letter too.
    const CGFloat titleWidth = std::min(titleLabel_->sizeThatFits({0.8 * W, 23}).width + 1.866667, 0.8 * W);
    titleLabel_->setFrame({left, titleTop, titleWidth, 23});

    const CGFloat lengthTop = titleTop + 23 + 7;
    for (std::size_t i = 0; i < 3; ++i) {
        // A step of 85 is the width of 70 plus a gap of 15, so the third button starts at left +
        // 170.
        durationButtons_[i]->setFrame({left + static_cast<CGFloat>(i) * 85, lengthTop, 70, 50});
        durationShadows_[i]->setFrame(durationButtons_[i]->frame());
    }

    // Follows the sheet's width up to 350: a width of 390 gives 347.1, and 400 would give 356 and
    // is cut to 350.
    const CGFloat actionWidth = std::min<CGFloat>(0.89 * W, 350);
    actionButton_->setFrame({(W - actionWidth) / 2, H - bottomInset - 45 - 50, actionWidth, 50});
    shadowButtonView_->setFrame(actionButton_->frame());

    const CGFloat descriptionTop = lengthTop + 50 + 5;
    // The description gets what remains between the length buttons and the action button, less a
    // gap of 10. On a short sheet this could turn negative, hence the clamp to zero.
    const CGFloat descriptionHeight = std::max<CGFloat>(0, actionButton_->frame().origin.y - 10 - descriptionTop);
    const CGFloat descriptionWidth =
        std::min(descriptionLabel_->sizeThatFits({0.8 * W, descriptionHeight}).width, 0.8 * W);
    descriptionLabel_->setFrame({left, descriptionTop, descriptionWidth, descriptionHeight});
    // Comes last, when the shadow views have their new frames.
    applyShadows();
}

// Shadows are applied to the invisible views too; update only has to switch their alpha.
void CoursePickerDetailView::applyShadows() {
    const auto accent = Components::styleColor("7659FF");
    Components::applyShadow(shadowButtonView_->layer(), accent, 0.55, 0, 20, 21, -16);
    for (const auto& shadow : durationShadows_) Components::applyShadow(shadow->layer(), accent, 0.51, 0, 14, 16, -11);
}

// The ids are matched as text, so each must stay exactly as on its counterpart, including the
// colon in the action button's id. The views given no id here receive modifiers only.
void CoursePickerDetailView::setupTransitionIdentifiers() {
    const Prestal::Position fromBelow{Prestal::Position::Axis::y, 4};
    Prestal::setId(*closeButton_, "prestal.close_button");
    Prestal::setModifiers(*closeButton_, {Prestal::Fade{}});
    Prestal::setId(*courseCard_, "prestal.course_card");
    Prestal::setModifiers(*courseCard_, {Prestal::Fade{}});
    Prestal::setId(*actionButton_, "prestal:carddetailview_actionbutton");
    Prestal::setModifiers(*actionButton_, {fromBelow, Prestal::Fade{}});
    std::vector<std::shared_ptr<UIKit::UIView>> positioned{titleLabel_, descriptionLabel_};
    positioned.insert(positioned.end(), durationButtons_.begin(), durationButtons_.end());
    positioned.insert(positioned.end(), durationShadows_.begin(), durationShadows_.end());
    for (const auto& view : positioned) Prestal::setModifiers(*view, {fromBelow});
    Prestal::setModifiers(*backButton_, {Prestal::Fade{}});
}

void CoursePickerDetailView::userDidTapBackground(UIKit::CGPoint location) {
    // Converting into the card's own coordinates undoes its scaling, so the point is compared with
    // the unscaled bounds.
    const auto inCard = courseCard_->convertFrom(location, this);
    const auto cardBounds = courseCard_->bounds();
    // The card is tested first because its top lies above the sheet, where the second test would
    // close instead of going back.
    if (inCard.x >= 0 && inCard.y >= 0 && inCard.x <= cardBounds.size.width && inCard.y <= cardBounds.size.height) {
        if (userDidPressBack) userDidPressBack();
    } else if (contentContainer_->convertFrom(location, this).y < 0) {
        if (userDidPressClose) userDidPressClose();
    }
}

// Created on the first call and then kept, whichever branch was taken. listBeneath therefore has
// to be able to find the list before the first pan.
const std::shared_ptr<Components::PanDismisserDelegate>& CoursePickerDetailView::panDelegate() {
    if (panDelegate_) return panDelegate_;
    auto list = listBeneath ? listBeneath() : nullptr;
    if (list) {
        // The delegate is owned by this view, so a strong capture in its closure would form a
        // cycle.
        std::weak_ptr<CoursePickerDetailView> weak = shared<CoursePickerDetailView>();
        panDelegate_ = std::make_shared<Components::PanDismisserDelegate>(
            std::vector<std::shared_ptr<UIKit::UIView>>{contentContainer_, list->contentContainer()}, list->blurBackground(),
            [weak] {
                auto view = weak.lock();
                if (view && view->userDidPressClose) view->userDidPressClose();
            });
    } else {
        // A delegate without views stands in when there is no list, so the result is non-null and
        // perform can use it unchecked.
        panDelegate_ = std::make_shared<Components::PanDismisserDelegate>(std::vector<std::shared_ptr<UIKit::UIView>>{},
                                                                          nullptr, [] {});
    }
    return panDelegate_;
}

// Must name the same selectors that perform handles; a new action has to be added to both.
bool CoursePickerDetailView::respondsTo(std::string_view selector) const {
    return selector == panAction || selector == tapAction || UIView::respondsTo(selector);
}

bool CoursePickerDetailView::perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) {
    if (selector == panAction) {
        // An argument of another type is ignored, yet the selector still counts as handled and the
        // base class is not asked.
        if (auto pan = std::dynamic_pointer_cast<UIKit::UIPanGestureRecognizer>(argument)) panDelegate()->userDidPan(*pan);
        return true;
    }
    if (selector == tapAction) {
        // The location is taken in this view's coordinates, which userDidTapBackground expects for
        // its conversions.
        if (auto tap = std::dynamic_pointer_cast<UIKit::UIGestureRecognizer>(argument)) userDidTapBackground(tap->location(this));
        return true;
    }
    return UIView::perform(selector, argument);
}

} // namespace CoursePicker
