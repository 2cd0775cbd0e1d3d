/*
 * Builds, styles and lays out the biography page and its three picture sliders. The page sets its
 * fixed texts in style, while the scroll offset arrives through the model: scrollViewDidScroll
 * hands it out through didScroll, and update compares the old and new offsets to switch the close
 * icon and to decide on a new layout. The sliders get their models in the page's first update. The
 * page then sizes them with sizeThatFits, so that method and the slider's own layoutSubviews have
 * to agree on the height.
 */
#include "App/UI/Onboarding/MeetOndessa/MeetOndessaView.hpp"

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"

#include <algorithm>

namespace Onboarding {

namespace {

using Orientation = MeetOndessaImageSliderVM::Cell::Orientation;

AttributedText::Style textStyle(UIKit::UIFontPtr font, UIKit::UIColor color) {
    AttributedText::Style s;
    s.font = std::move(font);
    s.color = color;
    return s;
}

// The sliders' models, their pictures read for the page that shows them: the
// nine pictures take about 25 MB decoded, which go with the page (a page
// opened again while one lives shares its bitmaps).
std::vector<MeetOndessaImageSliderVM> sliderModels() {
    auto cell = [](const std::string& name, Orientation orientation) {
        return MeetOndessaImageSliderVM::Cell{imageForAsset(ImageAsset{name}), orientation};
    };
    return std::vector<MeetOndessaImageSliderVM>{
        {Localizable::MeetOndessa::ImageSlider::title1(), cell("MeetOndessa/group_1_cell_1", Orientation::vertical),
         cell("MeetOndessa/group_1_cell_2", Orientation::horizontal),
         cell("MeetOndessa/group_1_cell_3", Orientation::vertical)},
        {Localizable::MeetOndessa::ImageSlider::title2(), cell("MeetOndessa/group_2_cell_1", Orientation::horizontal),
         cell("MeetOndessa/group_2_cell_2", Orientation::vertical),
         cell("MeetOndessa/group_2_cell_3", Orientation::horizontal)},
        {Localizable::MeetOndessa::ImageSlider::title3(), cell("MeetOndessa/group_3_cell_1", Orientation::vertical),
         cell("MeetOndessa/group_3_cell_2", Orientation::horizontal),
         cell("MeetOndessa/group_3_cell_3", Orientation::vertical)},
    };
}

// Filled on the first call and kept for the life of the process, so the texts stay as they were
// read then. The order is that of the page's four text blocks.
const std::vector<std::string>& longTexts() {
    static const std::vector<std::string> texts{
        Localizable::MeetOndessa::LongText::block1(),
        Localizable::MeetOndessa::LongText::block2(),
        Localizable::MeetOndessa::LongText::block3(),
        Localizable::MeetOndessa::LongText::block4(),
    };
    return texts;
}

// The margin on one side: a tenth of the width on a pad (76.8 of 768, which leaves 614.4 for the
// text), else a fixed 20.
CGFloat horizontalInset(CGFloat width) { return Components::DeviceTraits::current().isPad ? 0.1 * width : 20; }

} // namespace

CGFloat MeetOndessaImageSliderView::sliderHeight() { return Components::DeviceTraits::current().isFourInchPhone ? 204 : 260; }

CGFloat MeetOndessaImageSliderView::pictureWidth(Orientation orientation) {
    // The widths 322 and 200 belong to a height of 260 and shrink with it, so a picture keeps its
    // proportions: at 204 they become about 252.6 and 156.9.
    return (orientation == Orientation::horizontal ? 322 : 200) * (sliderHeight() / 260);
}

void MeetOndessaImageSliderView::setup() {
    addSubview(scrollView_);
    scrollView_->addSubview(firstImageView_);
    scrollView_->addSubview(secondImageView_);
    scrollView_->addSubview(thirdImageView_);
    addSubview(captionLabel_);
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    scrollView_->contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
    // Clipping is off so that the shadow and the pictures can be drawn past the row's frame.
    scrollView_->setClipsToBounds(false);
    scrollView_->setBackgroundColor(UIKit::UIColor::clear());
    // The shadow is set on the scroll view's layer because the picture views clip to their rounded
    // corners, and a layer that clips to its bounds cuts off its own shadow as well.
    auto& layer = scrollView_->layer();
    layer.shadowColor = UIKit::UIColor::black().withAlphaComponent(0.2);
    layer.shadowOpacity = 1;
    layer.shadowRadius = 20;
    layer.shadowOffset = {0, 10};
}

// Gives 0 while there is no model, so layout and measuring can run before one is set. An index
// other than 0 or 1 means the third cell.
CGFloat MeetOndessaImageSliderView::width(int index) const {
    const auto& vm = model();
    if (!vm) return 0;
    const auto& cell = index == 0 ? vm->firstCell : index == 1 ? vm->secondCell : vm->thirdCell;
    return pictureWidth(cell.orientation);
}

// Does not look at the old model: any new model sets the pictures and the caption again from the
// current one.
void MeetOndessaImageSliderView::update(const std::optional<MeetOndessaImageSliderVM>&) {
    const auto& vm = model();
    if (!vm) return;
    const MeetOndessaImageSliderVM::Cell* cells[] = {&vm->firstCell, &vm->secondCell, &vm->thirdCell};
    const std::shared_ptr<UIKit::UIImageView>* views[] = {&firstImageView_, &secondImageView_, &thirdImageView_};
    for (int i = 0; i < 3; ++i) {
        auto& view = **views[i];
        view.setImage(cells[i]->image);
        view.setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
        view.layer().cornerRadius = 17;
        view.setClipsToBounds(true);
    }
    captionLabel_->setNumberOfLines(0);
    captionLabel_->setAttributedText(
        textStyle(Components::muliSemibold(12), UIKit::UIColor::displayP3(0.753, 0.738, 0.82, 1)).apply(vm->caption));
    // Cell orientations decide the picture widths and the caption decides the height, so a new
    // model needs new frames.
    setNeedsLayout();
}

void MeetOndessaImageSliderView::layoutSubviews() {
    const CGFloat h = sliderHeight();
    scrollView_->setFrame({0, 0, bounds().size.width, h});
    // The pictures run left to right with gaps of 20. At full height, with vertical, horizontal
    // and vertical cells, they span 6 to 206, 226 to 548 and 568 to 768, and the content is 788
    // wide.
    firstImageView_->setFrame({6, 0, width(0), h});
    secondImageView_->setFrame({firstImageView_->frame().maxX() + 20, 0, width(1), h});
    thirdImageView_->setFrame({secondImageView_->frame().maxX() + 20, 0, width(2), h});
    // The caption wraps at the width of the first picture; 1e6 stands for a height without limit.
    const auto caption = captionLabel_->sizeThatFits({width(0), 1e6});
    captionLabel_->setFrame({10, h + 30, width(0), caption.height});
    scrollView_->setContentSize({thirdImageView_->frame().maxX() + 20, h});
}

// Has to match layoutSubviews: row height, a gap of 30, then the caption wrapped at the first
// picture's width. A caption 15 high under a full-size row gives 260 + 30 + 15 = 305. The given
// width is returned unchanged and plays no part in the wrapping.
UIKit::CGSize MeetOndessaImageSliderView::sizeThatFits(UIKit::CGSize size) const {
    return {size.width, captionLabel_->sizeThatFits({width(0), 1e6}).height + sliderHeight() + 30};
}

const std::shared_ptr<MeetOndessaImageSliderView>& MeetOndessaView::imageSlider(int index) const { return imageSliders_[index]; }

const std::shared_ptr<UIKit::UILabel>& MeetOndessaView::longTextBlock(int index) const { return longTextBlocks_[index]; }

void MeetOndessaView::setup() {
    addSubview(scrollView_);
    scrollView_->addSubview(headerImageView_);
    headerImageView_->addSubview(headerTitleLabel_);
    scrollView_->addSubview(descriptionLabel_);
    for (auto& block : longTextBlocks_) scrollView_->addSubview(block);
    for (auto& slider : imageSliders_) scrollView_->addSubview(slider);
    // Added after the scroll view, so the button lies above the page and stays put while the
    // content moves.
    addSubview(closeButton_);
    closeButton_->setAccessibilityIdentifier("meetOndessa.close");
    // The view owns the button and the button owns this closure, so a strong pointer here would
    // form a cycle and keep the page alive.
    std::weak_ptr<MeetOndessaView> weak = shared<MeetOndessaView>();
    closeButton_->onTouchUpInside([weak] {
        auto view = weak.lock();
        if (view && view->didTapClose) view->didTapClose();
    });
    scrollView_->delegate = std::static_pointer_cast<UIKit::UIScrollViewDelegate>(shared<MeetOndessaView>());
}

void MeetOndessaView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    scrollView_->setBackgroundColor(UIKit::UIColor::clear());
    scrollView_->setContentInset({});
    // Without automatic insets the page rests at offset 0 with the header at the very top of the
    // screen. Both the stretch in layoutSubviews and the test in closeButtonOverHeader count from
    // that zero.
    scrollView_->contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
    scrollView_->showsVerticalScrollIndicator = false;
    scrollView_->showsHorizontalScrollIndicator = false;
    headerImageView_->setImage(imageForAsset(ImageAsset{"MeetOndessa/headerImage"}));
    // Aspect fill lets the picture grow without distortion when a pull makes the header taller;
    // the clipping below cuts what spills over.
    headerImageView_->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    headerImageView_->setClipsToBounds(true);
    auto title = textStyle(Components::muliSemibold(18), UIKit::UIColor::white())
                     .apply(Localizable::MeetOndessa::Title::top() + "\n");
    // The title is one label with two fonts; the newline ending the first part puts the larger
    // part on its own line.
    title.append(textStyle(Components::muliRegular(40), UIKit::UIColor::white())
                     .apply(Localizable::MeetOndessa::Title::bottom()));
    headerTitleLabel_->setNumberOfLines(0);
    headerTitleLabel_->setAttributedText(title);
    descriptionLabel_->setNumberOfLines(0);
    auto description = textStyle(Components::muliSemibold(16), UIKit::UIColor::displayP3(0.565, 0.537, 0.677, 1));
    description.lineHeightMultiple = 1.15;
    descriptionLabel_->setAttributedText(description.apply(Localizable::MeetOndessa::description()));
    auto block = textStyle(Components::muliSemibold(16), UIKit::UIColor::displayP3(0.753, 0.738, 0.82, 1));
    block.lineHeightMultiple = 1.15;
    AttributedText::Style heavy;
    heavy.font = Components::muliHeavy(16);
    // The rules give the runs tagged highlight and bold their own style within a block; other text
    // takes the block's style.
    std::vector<AttributedText::TagRule> rules;
    rules.push_back({"highlight", textStyle(Components::muliBold(16), UIKit::UIColor::displayP3(0.463, 0.349, 1.0, 1)), {}});
    rules.push_back({"bold", heavy, {}});
    for (std::size_t i = 0; i < 4; ++i) {
        longTextBlocks_[i]->setNumberOfLines(0);
        longTextBlocks_[i]->setAttributedText(AttributedText::styled(longTexts()[i], block, rules));
    }
}

bool MeetOndessaView::closeButtonOverHeader(CGFloat offset) const {
    // Compares the button's middle with the header's lower edge in page coordinates. With a top
    // safe area of 44 the middle is at 44 + 10 + 20 = 74, so the button counts as over the header
    // up to offset 211. The frame comes from layoutSubviews, so the answer depends on the last
    // layout.
    return offset + closeButton_->frame().midY() - headerHeight <= 0;
}

std::string MeetOndessaView::closeIconName(bool overHeader) { return overHeader ? "buttonsCloseWhiteFull" : "closeAccent"; }

void MeetOndessaView::update(const std::optional<MeetOndessaVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    const CGFloat offset = vm->verticalScrollOffset;
    const bool over = closeButtonOverHeader(offset);
    // The icon and the status bar are touched on the first model and when the button crosses the
    // header's edge, not on every scroll step.
    if (!oldModel || closeButtonOverHeader(oldModel->verticalScrollOffset) != over) {
        // Called before closeIcon_ changes: a listener that reads closeIcon() here still gets the
        // old name, while model() already has the new offset.
        if (needsStatusBarUpdate) needsStatusBarUpdate();
        closeIcon_ = closeIconName(over);
        auto icon = imageForAsset(ImageAsset{closeIcon_});
        if (oldModel && closeIconName(closeButtonOverHeader(oldModel->verticalScrollOffset)) != closeIconName(over)) {
            // The animation block holds its own copies of the button and icon pointers, so it does
            // not depend on this call's locals.
            auto button = closeButton_;
            UIKit::UIView::transition(button, 0.3,
                                      UIKit::UIViewAnimationOptions::transitionCrossDissolve() |
                                          UIKit::UIViewAnimationOptions::beginFromCurrentState(),
                                      [button, icon] { button->setImage(icon, UIKit::UIControlState::normal()); });
        } else {
            closeButton_->setImage(icon, UIKit::UIControlState::normal());
        }
    }
    // The slider pictures are loaded here, once per page, when the first model arrives; later
    // models carry nothing for the sliders.
    if (!oldModel) {
        auto sliders = sliderModels();
        for (std::size_t i = 0; i < 3; ++i) imageSliders_[i]->setModel(std::move(sliders[i]));
    } else if (offset > 0) {
        return;
    }
    setNeedsLayout();
}

// Changes nothing in the view itself: the icon follows once the offset comes back in a new model.
void MeetOndessaView::scrollViewDidScroll(UIKit::UIScrollView& scrollView) {
    if (didScroll) didScroll(scrollView.contentOffset().y);
}

void MeetOndessaView::layoutSubviews() {
    const auto size = bounds().size;
    const auto safe = safeAreaInsets();
    const CGFloat d = horizontalInset(size.width);
    scrollView_->setFrame({0, 0, size.width, size.height});
    closeButton_->setFrame({size.width - 25 - 40, safe.top + 10, 40, 40});
    const CGFloat offset = scrollView_->contentOffset().y;
    // A pull past the top gives a negative offset. At -60 the header's frame starts at -60 and is
    // 285 + 60 = 345 high, so its top stays at the screen's edge and its bottom at 285, and the
    // texts below do not shift.
    const CGFloat pull = offset < 0 ? -offset : 0;
    headerImageView_->setFrame({0, -pull, size.width, headerHeight + pull});
    // Kept at 0 or more, since a view without a width yet would give 0 - 40 = -40.
    const CGFloat inner = std::max<CGFloat>(0, size.width - 2 * d);
    const auto title = headerTitleLabel_->sizeThatFits({inner, 1e6});
    // The title is a subview of the header, so it is placed in the header's own bounds, with its
    // bottom 25 above the lower edge, and moves with the stretch.
    headerTitleLabel_->setFrame({d, headerImageView_->bounds().size.height - 25 - title.height, inner, title.height});
    // Places a view at the given top with the full text width and its fitting height, and returns
    // its bottom edge, from which the next view is placed.
    const auto fit = [&](UIKit::UIView& view, CGFloat top) {
        const auto fitting = view.sizeThatFits({inner, 1e6});
        view.setFrame({d, top, inner, fitting.height});
        return view.frame().maxY();
    };
    // A description 100 high spans 325 to 425, so the first text block starts at 455. Each of the
    // first three blocks is followed by its slider, and the fourth block closes the page.
    CGFloat y = fit(*descriptionLabel_, headerHeight + 40);
    for (int i = 0; i < 3; ++i) {
        y = fit(*longTextBlocks_[i], y + 30);
        y = fit(*imageSliders_[i], y + 40);
    }
    y = fit(*longTextBlocks_[3], y + 30);
    // The bottom safe area is added by hand because the automatic insets are off.
    scrollView_->setContentSize({size.width, y + safe.bottom + 50});
}

} // namespace Onboarding
