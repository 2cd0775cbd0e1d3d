/*
 * Shows a spinner and a line of text as one centred block, the text being chosen by the model's
 * loader type. setup() starts the animation once, and nothing here stops it. update() rewrites the
 * text when the model changes and asks for a new layout, because the height of the block depends
 * on the label.
 */
#include "App/UI/ClassSettings/FakeLoader/FakeLoaderView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"

#include <limits>

namespace ClassSettings {

FakeLoaderView::FakeLoaderView(UIKit::CGRect frame)
    : container_(std::make_shared<UIKit::UIView>()),
      loader_(std::make_shared<AnimationPlayer::AnimationView>("regenerationSpinner")),
      label_(std::make_shared<UIKit::UILabel>()) {
    setFrame(frame);
}

void FakeLoaderView::setup() {
    addSubview(container_);
    container_->addSubview(loader_);
    container_->addSubview(label_);
    loader_->setLoopMode(AnimationPlayer::LoopMode::loop);
    loader_->play();
}

void FakeLoaderView::update(const std::optional<FakeLoaderVM>& oldModel) {
    if (!model() || oldModel == model()) return;
    // Any type other than nextClass gets the course text.
    const std::string text = model()->type == FakeLoaderVM::LoaderType::nextClass
                                 ? Localizable::Loader::updatingClass()
                                 : Localizable::Loader::updatingCourse();
    AttributedText::Style style;
    style.font = Components::muliBold(18);
    style.color = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    label_->setAttributedText(style.apply(text));
    label_->setNumberOfLines(1);
    label_->setAdjustsFontSizeToFitWidth(true);
    label_->setMinimumScaleFactor(0.7);
    setNeedsLayout();
}

void FakeLoaderView::layoutSubviews() {
    const auto size = bounds().size;
    const UIKit::CGFloat width = 0.9 * size.width;
    const UIKit::CGFloat spinner = 35;
    loader_->setFrame({(width - spinner) / 2, 0, spinner, spinner});
    // A quarter of the largest value stands for an unlimited height and still leaves room for sums
    // with it.
    const auto fitted = label_->sizeThatFits({width, std::numeric_limits<UIKit::CGFloat>::max() / 4});
    label_->setFrame({0, spinner + 15, width, fitted.height});
    const UIKit::CGFloat height = spinner + 15 + fitted.height;
    // In a view of 400 x 800 with a label 23 high, the block is 360 wide and 35 + 15 + 23 = 73
    // high, and starts at (20, 363.5).
    container_->setFrame({(size.width - width) / 2, (size.height - height) / 2, width, height});
}

} // namespace ClassSettings
