/*
 * Declares the biography page and the picture slider it shows three times. The page reports taps
 * and scrolling through closures that its owner sets, and gets the scroll offset back in its
 * model, from which it picks the close icon. Both views create their subviews as members, so the
 * accessors return valid pointers before setup has run. Texts, pictures and frames are filled in
 * later by style, update and layoutSubviews.
 */
#pragma once

#include "App/UI/Onboarding/MeetOndessa/MeetOndessaVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Onboarding {

// Three pictures in a horizontal scroll row with a caption under them.
class MeetOndessaImageSliderView : public Sardel::ModellableView<MeetOndessaImageSliderVM> {
public:
    // 204 on a 4-inch phone, else 260.
    static CGFloat sliderHeight();
    // Width of a picture at the current slider height; static because it depends on the
    // orientation and the device alone.
    static CGFloat pictureWidth(MeetOndessaImageSliderVM::Cell::Orientation orientation);

    void setup() override;
    void update(const std::optional<MeetOndessaImageSliderVM>& oldModel) override;
    void layoutSubviews() override;
    // Lets the page reserve the slider's height: the row, the gap and the wrapped caption. Needs
    // the model, which supplies the caption's text and wrapping width.
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

    const std::shared_ptr<UIKit::UIScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<UIKit::UIImageView>& firstImageView() const { return firstImageView_; }
    const std::shared_ptr<UIKit::UILabel>& captionLabel() const { return captionLabel_; }

private:
    // Width of the picture at index 0, 1 or 2, or 0 without a model.
    CGFloat width(int index) const;
    std::shared_ptr<UIKit::UIScrollView> scrollView_ = std::make_shared<UIKit::UIScrollView>();
    std::shared_ptr<UIKit::UIImageView> firstImageView_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UIImageView> secondImageView_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UIImageView> thirdImageView_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UILabel> captionLabel_ = std::make_shared<UIKit::UILabel>();
};

// The biography page: a stretchy header picture, texts and three sliders;
// the close icon and the status bar follow whether the button lies over the
// header picture.
class MeetOndessaView : public Sardel::ModellableView<MeetOndessaVM>, public UIKit::UIScrollViewDelegate {
public:
    // The header's height at rest. The layout starts the description from it, and
    // closeButtonOverHeader uses it as the edge where the icon changes, so a new value moves both.
    static constexpr CGFloat headerHeight = 285;

    // May stay empty: the button's handler tests it before the call.
    std::function<void()> didTapClose;
    // Gets the vertical offset as the scroll view reports it, below 0 while the page is pulled
    // past its top. May stay empty.
    std::function<void(CGFloat)> didScroll;
    // Asked when the status bar's style may have changed.
    std::function<void()> needsStatusBarUpdate;

    void setup() override;
    void style() override;
    void update(const std::optional<MeetOndessaVM>& oldModel) override;
    void layoutSubviews() override;
    void scrollViewDidScroll(UIKit::UIScrollView& scrollView) override;

    // Whether the close button lies over the header picture at `offset`.
    bool closeButtonOverHeader(CGFloat offset) const;
    // Static and free of state, so update can ask for the names before and after a change and
    // compare them.
    static std::string closeIconName(bool overHeader);
    // The asset name of the icon the close button shows.
    const std::string& closeIcon() const { return closeIcon_; }

    const std::shared_ptr<UIKit::UIScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<SardelElements::ImageButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UIKit::UIImageView>& headerImageView() const { return headerImageView_; }
    // The index goes straight into the array and must be 0 to 2.
    const std::shared_ptr<MeetOndessaImageSliderView>& imageSlider(int index) const;
    // The index must be 0 to 3; it is not checked.
    const std::shared_ptr<UIKit::UILabel>& longTextBlock(int index) const;

private:
    // Empty until the first model arrives, then rewritten whenever the button crosses the header's
    // edge.
    std::string closeIcon_;
    std::shared_ptr<UIKit::UIScrollView> scrollView_ = std::make_shared<UIKit::UIScrollView>();
    std::shared_ptr<SardelElements::ImageButton> closeButton_ = std::make_shared<SardelElements::ImageButton>();
    std::shared_ptr<UIKit::UIImageView> headerImageView_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UILabel> headerTitleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> descriptionLabel_ = std::make_shared<UIKit::UILabel>();
    // Blocks 0 to 2 stand above the slider of the same index and block 3 comes last. The loops in
    // style and layoutSubviews have these sizes written in, so adding a block or a slider means
    // changing them too.
    std::shared_ptr<UIKit::UILabel> longTextBlocks_[4] = {std::make_shared<UIKit::UILabel>(), std::make_shared<UIKit::UILabel>(),
                                                          std::make_shared<UIKit::UILabel>(), std::make_shared<UIKit::UILabel>()};
    std::shared_ptr<MeetOndessaImageSliderView> imageSliders_[3] = {
        Sardel::makeView<MeetOndessaImageSliderView>(), Sardel::makeView<MeetOndessaImageSliderView>(),
        Sardel::makeView<MeetOndessaImageSliderView>()};
};

} // namespace Onboarding
