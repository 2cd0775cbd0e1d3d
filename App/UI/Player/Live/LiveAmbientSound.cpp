/*
 * Draws the ambient-sound button and the chooser list, and turns touches into closure calls for
 * the owner. Neither view changes the selection itself: the button reports a tap, the chooser
 * reports a sound's id or none, and the display follows when a new model arrives. In the chooser,
 * update compares models and reloads the list, the list asks for a count and cells, and rowModel
 * translates a row into what its cell shows. Row 0 stands for no sound, so row n maps to sound n -
 * 1.
 */
#include "App/UI/Player/Live/LiveAmbientSound.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <cmath>

namespace Player {

using UIKit::CGFloat;

namespace {

// Font and colour differ between button and cell, but both titles stay left-aligned and lose their
// tail when shrinking is not enough.
AttributedText::Style fittedStyle(UIKit::UIFontPtr font, UIKit::UIColor color) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = color;
    style.alignment = UIKit::NSTextAlignment::left;
    style.tracking = 0;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}

} // namespace

// Button

AmbientSoundButton::AmbientSoundButton()
    : container(std::make_shared<UIKit::UIView>()), noAmbientSoundIcon(std::make_shared<UIKit::UIImageView>()),
      icon(Ostrel::ImageLoader::make()), title(std::make_shared<UIKit::UILabel>()) {}

void AmbientSoundButton::setup() {
    addSubview(container);
    container->addSubview(noAmbientSoundIcon);
    container->addSubview(icon);
    container->addSubview(title);
    // The button keeps the action in press_, so a strong capture in the closure would form a cycle
    // and neither would be freed.
    std::weak_ptr<AmbientSoundButton> weak = shared<AmbientSoundButton>();
    std::shared_ptr<UIKit::UILongPressGestureRecognizer> press;
    press_ = GestureAction::attach<UIKit::UILongPressGestureRecognizer>(
        *this,
        [weak](UIKit::UIGestureRecognizer& r) {
            if (auto self = weak.lock()) self->buttonInteraction(r);
        },
        &press);
    // So short a press begins almost at touch-down, which gives immediate dimming; a tap
    // recogniser would report only on release.
    press->minimumPressDuration = 0.001;
    setAccessibilityIdentifier("live.ambientSoundButton");
}

void AmbientSoundButton::buttonInteraction(UIKit::UIGestureRecognizer& sender) {
    using State = UIKit::UIGestureRecognizer::State;
    const auto point = sender.location(this);
    // Negative insets grow the bounds by 36 points on each side. For a button of 200 × 60, x from
    // -36 to 236 and y from -36 to 96 count as within reach, so a finger may stray a little
    // without losing the tap.
    const auto reach = UIKit::inset(bounds(), UIKit::UIEdgeInsets{-36, -36, -36, -36});
    // Cancelled and failed pass through wherever the finger is, because the switch below must
    // restore the full opacity for them.
    if (sender.state() != State::cancelled && sender.state() != State::failed && !reach.contains(point)) {
        // Disabling a recogniser cancels the gesture in progress, and enabling it again readies it
        // for the next press. No tap is reported for this one, even if the finger comes back.
        sender.setEnabled(false);
        sender.setEnabled(true);
        return;
    }
    switch (sender.state()) {
    case State::began: container->setAlpha(0.6); break;
    case State::ended:
        container->setAlpha(1);
        if (userDidTapAmbientSoundButton) userDidTapAmbientSoundButton();
        break;
    case State::cancelled:
    case State::failed: container->setAlpha(1); break;
    default: break;
    }
}

void AmbientSoundButton::update(const std::optional<AmbientSoundButtonVM>&) {
    if (!model()) return;
    title->setAdjustsFontSizeToFitWidth(true);
    // The 18-point text may shrink to 12.6 points before its tail is cut off.
    title->setMinimumScaleFactor(0.7);
    title->setAttributedText(fittedStyle(Components::muliSemibold(18), UIKit::UIColor::white()).apply(model()->title));
    if (!model()->iconURL) {
        // Template rendering replaces the image's own colours, so that the white tint applies. The
        // cell sets the same image without it.
        auto image = Assets::ambientSoundsAmbientNo.image()->withRenderingMode(UIKit::UIImage::RenderingMode::alwaysTemplate);
        noAmbientSoundIcon->setImage(image);
        noAmbientSoundIcon->setTintColor(UIKit::UIColor::white());
    } else {
        icon->setRemoteURL(model()->iconURL);
    }
    // Both flags are set on each update with a model, so exactly one of the two icons sharing this
    // frame shows, whichever was visible before.
    icon->setHidden(!model()->iconURL);
    noAmbientSoundIcon->setHidden(model()->iconURL.has_value());
}

void AmbientSoundButton::layoutSubviews() {
    const auto size = bounds().size;
    container->setFrame(bounds());
    noAmbientSoundIcon->setFrame({18, (size.height - 36) / 2, 36, 36});
    icon->setFrame(noAmbientSoundIcon->frame());
    // The title starts at 18 + 36 + 9 = 63. A button 200 wide leaves it 137, and one narrower than
    // 63 gives it 0 instead of a negative width.
    const CGFloat x = icon->frame().origin.x + icon->frame().size.width + 9;
    title->setFrame({x, (size.height - 44) / 2, std::max<CGFloat>(0, size.width - x), 44});
}

// Cell

LiveAmbientSoundCell::LiveAmbientSoundCell()
    : noAmbientSoundIcon(std::make_shared<UIKit::UIImageView>()), icon(Ostrel::ImageLoader::make()),
      title(std::make_shared<UIKit::UILabel>()), separator(std::make_shared<UIKit::UIView>()),
      activityIndicator(std::make_shared<UIKit::UIActivityIndicatorView>(UIKit::UIActivityIndicatorViewStyle::gray)) {}

// Called from both setModel and layoutSubviews, as either may come first; built_ keeps a later
// call from adding the subviews again.
void LiveAmbientSoundCell::setup() {
    if (built_) return;
    built_ = true;
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{noAmbientSoundIcon, icon, title,
                                                                                 separator, activityIndicator})
        contentView()->addSubview(view);
    separator->setBackgroundColor(Components::styleColor("5e5876").withAlphaComponent(0.2));
}

// A list reuses cells, so touch, background, icon visibility and spinner are set for both
// outcomes, or a row would keep the look of the one before it. An empty model is stored but leaves
// the views unchanged.
void LiveAmbientSoundCell::setModel(std::optional<LiveAmbientSoundCellVM> model) {
    setup();
    model_ = std::move(model);
    if (!model_) return;
    setUserInteractionEnabled(model_->audioDownloaded);
    contentView()->setBackgroundColor(model_->isSelected ? Components::styleColor("e5eaf8") : UIKit::UIColor::white());
    title->setAdjustsFontSizeToFitWidth(true);
    title->setAttributedText(
        fittedStyle(Components::muliRegular(15), Components::styleColor("5e5876").withAlphaComponent(0.9)).apply(model_->title));
    if (!model_->iconURL) noAmbientSoundIcon->setImage(Assets::ambientSoundsAmbientNo.image());
    else icon->setRemoteURL(model_->iconURL);
    icon->setHidden(!model_->iconURL);
    noAmbientSoundIcon->setHidden(model_->iconURL.has_value());
    activityIndicator->setHidden(model_->audioDownloaded);
    if (model_->audioDownloaded) activityIndicator->stopAnimating();
    else activityIndicator->startAnimating();
    // The title's frame depends on its measured height, so new text needs a new layout pass.
    setNeedsLayout();
}

void LiveAmbientSoundCell::layoutSubviews() {
    UIKit::UICollectionViewCell::layoutSubviews();
    setup();
    const auto size = bounds().size;
    noAmbientSoundIcon->setFrame({24, (size.height - 29) / 2, 29, 29});
    icon->setFrame(noAmbientSoundIcon->frame());
    // The text starts at 71. In a cell 243 wide it gets 243 - 71 - 24 = 148, and the huge height
    // passed for measuring leaves the width as the only limit. A title measured at 20 in a cell 50
    // high then sits at y = 15.
    const CGFloat x = 24 + 29 + 18;
    const CGFloat width = std::max<CGFloat>(0, size.width - x - 24);
    const CGFloat height = title->sizeThatFits({width, 1e6}).height;
    title->setFrame({x, (size.height - height) / 2, width, height});
    separator->setFrame({0, size.height - 1, size.width, 1});
    const auto spinner = activityIndicator->intrinsicContentSize();
    activityIndicator->setFrame({size.width - 13 - spinner.width, (size.height - spinner.height) / 2, spinner.width,
                                 spinner.height});
}

// Popup

const std::shared_ptr<UIKit::UICollectionView>& LiveAmbientSoundPopup::collectionView() {
    // Created on first use, so setup, style, update and layoutSubviews may come in any order and
    // still share one list.
    if (!collectionView_) {
        auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
        layout->minimumLineSpacing = 0;
        layout->minimumInteritemSpacing = 0;
        layout->itemSize = {243, 50};
        collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        collectionView_->registerClass<LiveAmbientSoundCell>(reuseIdentifier);
    }
    return collectionView_;
}

void LiveAmbientSoundPopup::setup() {
    auto list = collectionView();
    // The popup is its own data source and delegate and hands itself over as a shared_ptr, so one
    // must already own it when setup runs.
    auto self = std::dynamic_pointer_cast<LiveAmbientSoundPopup>(shared<UIKit::UIView>());
    list->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
    list->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
    addSubview(list);
    // Taps inside the chooser stay here (the controls layer behind closes it on a tap).
    auto claim = std::make_shared<UIKit::UITapGestureRecognizer>();
    // Touches must still reach the list inside this view, or a tap would not select a row.
    claim->cancelsTouchesInView = false;
    addGestureRecognizer(claim);
    setAccessibilityIdentifier("live.ambientSoundPopup");
}

void LiveAmbientSoundPopup::style() {
    collectionView()->setBackgroundColor(UIKit::UIColor::white());
    collectionView()->layer().cornerRadius = 20;
    collectionView()->setClipsToBounds(true);
    collectionView()->showsVerticalScrollIndicator = false;
}

void LiveAmbientSoundPopup::layoutSubviews() { collectionView()->setFrame(bounds()); }

void LiveAmbientSoundPopup::update(const std::optional<LiveAmbientSoundPopupVM>& oldModel) {
    if (!model()) return;
    // Compares the selected id, the number of sounds and the downloaded paths; a first model has
    // nothing to compare with and reloads. A path added for a sound brings a reload that stops the
    // spinner of its row.
    if (oldModel && oldModel->selectedAmbientSoundId == model()->selectedAmbientSoundId &&
        oldModel->ambientSounds.size() == model()->ambientSounds.size() &&
        oldModel->ambientSoundsAudioLocalPaths == model()->ambientSoundsAudioLocalPaths)
        return;
    ++reloads_;
    collectionView()->reloadData();
}

// Needs a model and a row within the count, so callers test the model first. Row 0 is selected
// when no id is set, and counts as downloaded because it has no audio to wait for. Row 3 reads
// ambientSounds[2].
LiveAmbientSoundCellVM LiveAmbientSoundPopup::rowModel(long row) const {
    const auto& current = *model();
    if (row == 0)
        return {Localizable::AmbientSoundPopup::noAmbient(), std::nullopt,
                !current.selectedAmbientSoundId, true};
    const auto& sound = current.ambientSounds[static_cast<std::size_t>(row - 1)];
    return {sound.appDefined.name, sound.appDefined.image,
            current.selectedAmbientSoundId && *current.selectedAmbientSoundId == sound.id,
            current.ambientSoundsAudioLocalPaths.count(sound.id) != 0};
}

long LiveAmbientSoundPopup::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    // Four sounds give five rows; without a model the list is empty.
    return model() ? static_cast<long>(model()->ambientSounds.size()) + 1 : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> LiveAmbientSoundPopup::cellForItemAt(UIKit::UICollectionView& list,
                                                                                 const UIKit::IndexPath& path) {
    auto cell = list.dequeueReusableCell(reuseIdentifier, path);
    if (auto row = std::dynamic_pointer_cast<LiveAmbientSoundCell>(cell); row && model()) row->setModel(rowModel(path.item));
    return cell;
}

// Refuses the same rows whose cells have interaction disabled, so the rule also holds for a
// selection that does not depend on the cell.
bool LiveAmbientSoundPopup::shouldSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath& path) {
    return model() && rowModel(path.item).audioDownloaded;
}

void LiveAmbientSoundPopup::didSelectItemAt(UIKit::UICollectionView& list, const UIKit::IndexPath& path) {
    // Clears the list's own selection mark; the lasting highlight comes from isSelected in the
    // row's model.
    list.deselectItem(path, true);
    if (!didSelectAmbientSoundWithId) return;
    // Row 0 reports an empty id, meaning no ambient sound. Returning here also keeps path.item - 1
    // from going below zero in the lookup.
    if (path.item == 0 || !model()) {
        didSelectAmbientSoundWithId(std::nullopt);
        return;
    }
    didSelectAmbientSoundWithId(model()->ambientSounds[static_cast<std::size_t>(path.item - 1)].id);
}

} // namespace Player
