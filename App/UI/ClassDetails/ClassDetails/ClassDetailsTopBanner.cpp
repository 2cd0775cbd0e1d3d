/*
 * Draws the cover banner of a class and adapts it to the scroll position. The view model picks
 * caption and title by class type; update puts them, the image and the tint into the views, and
 * layoutSubviews computes the frames by hand. Scrolling sends a new model for each step, so update
 * separates the cheap work that follows the percentage from the costly work that depends on the
 * class. setup has to run once the banner is owned by a shared pointer, and frames are set only
 * when there is a model and a positive top safe-area inset.
 */
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsTopBanner.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsVM.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Mornel/Sources/UIKit/UIImageExtensions.hpp"

#include <algorithm>

using UIKit::CGFloat;
using ClassType = UIState::ClassDetailState::ClassType;

namespace {

// Title and caption share this style and differ only in font and tracking.
AttributedText::Style whiteStyle(UIKit::UIFontPtr font, CGFloat tracking) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = UIKit::UIColor::displayP3(1, 1, 1, 1);
    style.alignment = UIKit::NSTextAlignment::left;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = tracking;
    return style;
}

// The huge height leaves the label effectively unbounded, so the result is what the text needs at
// this width.
CGFloat fittedHeight(const UIKit::UILabel& label, CGFloat width) {
    return label.sizeThatFits({width, 1e6}).height;
}

} // namespace

// A class that is neither daily nor free counts as part of a course and shows its focus.
std::string ClassDetailsTopBannerVM::caption() const {
    if (std::holds_alternative<ClassType::Daily>(type.value))
        return Localizable::classDetailsDailyClass();
    if (std::holds_alternative<ClassType::Free>(type.value))
        return Localizable::classDetailsFreeClass();
    return focusName;
}

std::string ClassDetailsTopBannerVM::title() const {
    if (std::holds_alternative<ClassType::Daily>(type.value)) return zaveClass.name;
    if (std::holds_alternative<ClassType::Free>(type.value)) return Localizable::classDetailsPreview();
    // The index starts at 0 and the displayed number at 1, so index 0 reads as class or day 1.
    const int number = currentClassIndex + 1;
    return courseUiName == Backend::Settings::CourseUIName::challenge ? Localizable::ClassDetails::challengeDayX(number)
                                                                       : Localizable::ClassDetails::classX(number);
}

ClassDetailsTopBanner::ClassDetailsTopBanner()
    : imageMask_(std::make_shared<UIKit::UIView>()),
      imageLoader_(Ostrel::ImageLoader::make()),
      gradient_(std::make_shared<SardelElements::GradientView>()),
      courseProgress_(Sardel::makeView<Components::CourseProgressView>()),
      closeButton_(std::make_shared<SardelElements::ImageButton>()),
      classSubtitle_(std::make_shared<UIKit::UILabel>()),
      classTitle_(std::make_shared<UIKit::UILabel>()) {}

// Insertion order is stacking order: the image lies at the bottom, the tint over it, and the
// controls and texts on top. All of them sit inside imageMask_, so its clipping applies to each.
// The handler holds the banner weakly because the banner owns the button.
void ClassDetailsTopBanner::setup() {
    addSubview(imageMask_);
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             imageLoader_, gradient_, courseProgress_, closeButton_, classSubtitle_, classTitle_})
        imageMask_->addSubview(view);
    std::weak_ptr<ClassDetailsTopBanner> weak = shared<ClassDetailsTopBanner>();
    Mornel::on<SardelElements::ImageButton>(closeButton_, UIKit::UIControl::Event::touchUpInside(), [weak](auto) {
        if (auto self = weak.lock(); self && self->didDismiss) self->didDismiss();
    });
    closeButton_->setAccessibilityIdentifier("classDetails.close");
}

void ClassDetailsTopBanner::style() {
    // Needed because the image keeps its rest size while the banner shrinks, and would otherwise
    // spill out below.
    imageMask_->setClipsToBounds(true);
    imageLoader_->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    // A single grey pixel is enough, as the image view scales it to fill its frame until the cover
    // has loaded.
    imageLoader_->setLoadingImage(Mornel::imageFromColor(Components::styleColor("ECECEC"), {1, 1}));
    closeButton_->setImage(imageForAsset(Assets::buttonsCloseWhiteFull), UIKit::UIControlState::normal());
}

void ClassDetailsTopBanner::update(const std::optional<ClassDetailsTopBannerVM>& oldModel) {
    const auto& vm = model();
    // An equal model changes nothing, so all work is skipped.
    if (!vm || (oldModel && *oldModel == *vm)) return;
    const CGFloat p = vm->scrollTransitionPercentage;
    const bool course = isCourseClass(vm->type);
    // Only course classes have progress to show; for the others the circles get an empty model.
    courseProgress_->setModel(course ? std::optional<Components::CourseProgressViewModel>(
                                           Components::CourseProgressViewModel{vm->currentClassIndex, vm->totalNumberOfClasses})
                                     : std::nullopt);
    // Full at rest, half at p = 0.3 and gone at p = 0.6, which is 144 of the 240 points. The cap
    // at 1 matters during a pull, where p is negative and the formula exceeds 1.
    courseProgress_->setAlpha(std::min<CGFloat>(1, 1 - p / 0.6));

    // A scroll step changes only the percentage, so it passes this block by and neither sets the
    // image URL again nor rebuilds the texts. The first model always enters it.
    if (!oldModel || !(oldModel->type == vm->type) || oldModel->courseUiName != vm->courseUiName ||
        oldModel->zaveClass.coverImageURL != vm->zaveClass.coverImageURL) {
        imageLoader_->setRemoteURL(vm->zaveClass.coverImageURL);
        // Each branch sets both the background and the gradient, because the same view is reused
        // when the type changes and would otherwise keep the look of the previous one.
        if (std::holds_alternative<ClassType::Daily>(vm->type.value)) {
            gradient_->setBackgroundColor(Components::styleColor("39cc9f").withAlphaComponent(0.56));
            gradient_->setGradient(std::nullopt);
        } else if (std::holds_alternative<ClassType::Free>(vm->type.value)) {
            gradient_->setBackgroundColor(Components::styleColor("50afe2").withAlphaComponent(0.7));
            gradient_->setGradient(std::nullopt);
        } else {
            gradient_->setBackgroundColor(UIKit::UIColor::clear());
            const auto dark = Components::styleColor("1f1f1f");
            gradient_->setGradient(SardelElements::Gradient::make({dark.withAlphaComponent(0.22), dark.withAlphaComponent(0.6)}));
        }
        classTitle_->setAttributedText(whiteStyle(Components::muliLight(38), 0.5).apply(vm->title()));
        classTitle_->setNumberOfLines(2);
        classTitle_->setAdjustsFontSizeToFitWidth(true);
        classTitle_->setMinimumScaleFactor(0.1);
        classSubtitle_->setAttributedText(whiteStyle(Components::muliHeavy(18), 0.24).apply(vm->caption()));
        classSubtitle_->setNumberOfLines(0);
        classSubtitle_->setAdjustsFontSizeToFitWidth(true);
        classSubtitle_->setMinimumScaleFactor(0.1);
    }
    // The image's position depends on the percentage and is computed in layoutSubviews, so a new
    // value needs a layout pass.
    if (!oldModel || !(oldModel->type == vm->type) || oldModel->scrollTransitionPercentage != p) setNeedsLayout();
}

void ClassDetailsTopBanner::layoutSubviews() {
    UIView::layoutSubviews();
    const auto& vm = model();
    const CGFloat top = safeAreaInsets().top;
    // The close button is placed from the top inset, so nothing is positioned until that inset is
    // known.
    if (!vm || top <= 0) return;
    imageMask_->setFrame(bounds());
    const auto mask = imageMask_->bounds();
    const CGFloat W = mask.width(), H = mask.height();
    const CGFloat p = vm->scrollTransitionPercentage;
    // At rest and while pulled down the image fills the mask and so grows with it.
    if (p <= 0)
        imageLoader_->setFrame(mask);
    else {
        // The image keeps the size it had at rest while the header shrinks.
        auto size = imageLoader_->frame().size;
        // No rest pass has sized the image yet if the first layout happens while scrolled, so the
        // current mask size stands in.
        if (size.width <= 0 || size.height <= 0) size = mask.size;
        // Moves up by 40 * p until p = 0.4, then stays: p = 0.2 gives -8, and both p = 0.4 and p =
        // 1 give -16, so there is no jump at the switch.
        imageLoader_->setFrame({0, p < 0.4 ? -40 * p : -16, size.width, size.height});
    }
    gradient_->setFrame(mask);
    const auto close = closeButton_->intrinsicContentSize();
    closeButton_->setFrame({W - 0.067 * W - close.width, top + 10, close.width, close.height});
    // Anchored to the bottom edge, like the title, so both move up together as the banner shrinks.
    // The circles end 139 points above that edge.
    courseProgress_->setFrame({0.08 * W, H - 139 - 75, 73, 75});
    const CGFloat titleWidth = 0.6 * W;
    const CGFloat titleHeight = std::min<CGFloat>(70, fittedHeight(*classTitle_, titleWidth));
    classTitle_->setFrame({0.072 * W, H - 37 - titleHeight, titleWidth, titleHeight});
    const CGFloat captionWidth = 0.8 * W;
    // The space between circles and title. At the full title height it is 139 - 107 = 32 points
    // whatever the banner's height, and a shorter title leaves more. It limits the caption, whose
    // label shrinks its font to fit.
    const CGFloat room = std::max<CGFloat>(0, classTitle_->frame().minY() - courseProgress_->frame().maxY());
    const CGFloat captionHeight = std::min(room, fittedHeight(*classSubtitle_, captionWidth));
    classSubtitle_->setFrame({classTitle_->frame().minX(), classTitle_->frame().minY() - 3 - captionHeight, captionWidth,
                              captionHeight});
}
