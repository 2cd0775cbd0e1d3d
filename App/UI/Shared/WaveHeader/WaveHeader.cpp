/*
 * Draws a tab's header and animates it with the scroll position. The layout's attributes arrive in
 * `apply`, which turns the offset into one progress number and then both restyles the header
 * through `update` and asks for a layout pass. `update` sets what depends on the section, plus the
 * title's alpha and scale; `layoutSubviews` uses the same number to flatten the wave and place the
 * title above it.
 */
#include "App/UI/Shared/WaveHeader/WaveHeader.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Shared/WaveHeader/WaveCollectionViewLayout.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <algorithm>

namespace {

// The name of the wave picture for the device's idiom; none for idioms
// without one.
std::optional<std::string> waveImageName(UIKit::UIUserInterfaceIdiom idiom) {
    switch (idiom) {
    case UIKit::UIUserInterfaceIdiom::pad:
        return "whiteMaskiPad";
    case UIKit::UIUserInterfaceIdiom::phone:
    case UIKit::UIUserInterfaceIdiom::unspecified:
        return "whiteMask";
    }
    // Without a name the image view stays empty, and `layoutSubviews` then returns before it
    // places the gradient, the wave or the title.
    return std::nullopt;
}

} // namespace

WaveHeader::WaveHeader()
    : titleLabel_(std::make_shared<UIKit::UILabel>()),
      gradientView_(std::make_shared<SardelElements::GradientView>()),
      waveMaskImageView_(std::make_shared<UIKit::UIImageView>()) {}

std::shared_ptr<WaveHeader> WaveHeader::make() {
    auto header = std::make_shared<WaveHeader>();
    header->setup();
    return header;
}

void WaveHeader::setup() {
    // The wave over the title, the title over the gradient.
    addSubview(gradientView_);
    addSubview(titleLabel_);
    addSubview(waveMaskImageView_);
    // Scaling works about the anchor point, so a title enlarged by a pull keeps its left and
    // bottom edges and grows up and to the right.
    titleLabel_->layer().anchorPoint = {0, 1};
    loadWaveImage();
}

void WaveHeader::loadWaveImage() {
    auto name = waveImageName(UIKit::UIDevice::current().userInterfaceIdiom());
    waveMaskImageView_->setImage(name ? UIKit::UIImage::named(*name) : nullptr);
}

std::string WaveHeader::title(const WaveHeaderModel::Section& section) {
    if (auto profile = std::get_if<WaveHeaderModel::Profile>(&section)) return profile->name;
    if (std::holds_alternative<WaveHeaderModel::Home>(section)) return Localizable::Home::sectionTitle();
    // The last return takes whatever is neither profile nor home: a new alternative in `Section`
    // would silently get this title, and the last colour pair below.
    return Localizable::Poses::sectionTitle();
}

std::pair<std::string, std::string> WaveHeader::gradientHexColors(const WaveHeaderModel::Section& section) {
    if (std::holds_alternative<WaveHeaderModel::Profile>(section)) return {"4EA1EA", "5ABBED"};
    if (std::holds_alternative<WaveHeaderModel::Home>(section)) return {"8F69FF", "D494FF"};
    return {"F59257", "FCA85D"};
}

void WaveHeader::apply(const UIKit::UICollectionViewLayoutAttributes& attributes) {
    UICollectionReusableView::apply(attributes);
    auto wave = dynamic_cast<const WaveLayoutAttributes*>(&attributes);
    if (!wave) return;
    // Pulling down by 70 gives -0.1. Scrolling up is measured against the 82 points the header can
    // lose: 41 gives 0.5, and anything past 82 stays at 1.
    if (wave->deltaY < 0) {
        scrollTransitionPercentage_ = wave->deltaY / 700;
    } else {
        const UIKit::CGFloat range = (wave->statusBarHeight + WaveCollectionViewLayout::headerHeight) - wave->statusBarHeight;
        scrollTransitionPercentage_ = std::min(wave->deltaY, range) / range;
    }
    // Kept above the rows that scroll under it.
    if (auto parent = superview()) parent->bringSubviewToFront(shared());
    setNeedsLayout();
    // Passing the current model as the old one refreshes the alpha and scale without looking like
    // a section change, so the layout pass has to be requested separately above.
    update(model());
}

void WaveHeader::update(const std::optional<WaveHeaderModel>& oldModel) {
    const auto& current = model();
    if (!current) return;
    const UIKit::CGFloat p = scrollTransitionPercentage_;
    const auto [from, to] = gradientHexColors(current->section);
    gradientView_->setGradient(SardelElements::Gradient::make({Components::styleColor(from), Components::styleColor(to)},
                                                              UIKit::CGPoint{0, 0.4}, UIKit::CGPoint{1, 0.6}));
    titleLabel_->setAttributedText(
        ScreenStyles::textStyle(Components::muliRegular(40), UIKit::UIColor::white(), UIKit::NSTextAlignment::left, 0)
            .apply(title(current->section)));
    ScreenStyles::shrinkToFit(*titleLabel_, 1, 0.1);
    // The title is half transparent at 0.3 and gone from 0.6 on; the clamp keeps it opaque during
    // a pull, where -0.1 scales it to 1.1 instead.
    titleLabel_->setAlpha(std::clamp<UIKit::CGFloat>(1 - p / 0.6, 0, 1));
    titleLabel_->setTransform(p >= 0 ? UIKit::CGAffineTransform::identity() : UIKit::CGAffineTransform::scale(1 - p, 1 - p));
    if (!oldModel || oldModel->section != current->section) setNeedsLayout();
}

void WaveHeader::layoutSubviews() {
    UICollectionReusableView::layoutSubviews();
    auto image = waveMaskImageView_->image();
    if (!image) return;
    const UIKit::CGFloat p = scrollTransitionPercentage_;
    const auto transform = titleLabel_->transform();
    // A view's frame is not meaningful under a non-identity transform, so the scale is taken off
    // while the title is measured and placed, and put back at the end.
    titleLabel_->setTransform(UIKit::CGAffineTransform::identity());

    const UIKit::CGRect area = bounds();
    gradientView_->setFrame(area);
    const UIKit::CGFloat factor = p > 1 ? 0 : 1 - std::max<UIKit::CGFloat>(p, 0);
    const UIKit::CGSize imageSize = image->size();
    // The product comes to the picture's own height times the factor, whatever the header's width:
    // a 40-point picture at progress 0.5 is 20 high. The test avoids dividing by a zero width.
    const UIKit::CGFloat waveHeight =
        imageSize.width > 0 ? imageSize.width * (imageSize.height / imageSize.width) * factor : 0;
    waveMaskImageView_->setFrame({0, area.height() - waveHeight, area.width(), waveHeight});

    // The margin runs from 10 at rest through 0 at progress 0.5 to -10 at 1, which lets the title
    // sink below the wave's top edge.
    titleBottomMargin_ = p >= 0 ? 10 - 20 * p : 10;
    const UIKit::CGFloat width = area.width() * 0.8;
    const UIKit::CGSize fitted = titleLabel_->sizeThatFits({width, UIKit::CGFloat(1e6)});
    const UIKit::CGFloat height = fitted.height;
    const UIKit::CGFloat bottom = waveMaskImageView_->frame().minY() - titleBottomMargin_;
    titleLabel_->setFrame({area.width() * 0.069, bottom - height, std::min(width, fitted.width), height});
    titleLabel_->setTransform(transform);
}

void WaveHeader::prepareForReuse() {
    UICollectionReusableView::prepareForReuse();
    // While there is no model `update` returns at once, so the label and gradient keep their last
    // content until a new section is set.
    setModel(std::nullopt);
}
