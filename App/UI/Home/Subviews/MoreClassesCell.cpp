/*
 * Shows a titled strip that scrolls sideways and holds two tiles, the daily class and the free
 * class. The outer cell is data source and delegate of its own inner collection view: a new model
 * makes it reload, and the tiles' models are then derived from it as the tiles are requested. A
 * tile redraws only for a changed model, but follows its highlight at any time. A tap comes back
 * through the delegate and leaves by one of two closures.
 */
#include "App/UI/Home/Subviews/MoreClassesCell.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

namespace {

using UIKit::CGFloat;
using Kind = ClassCellVM::ClassCellType;

// What a tile's kind decides about its look. The pointers refer to string literals, so copies of
// this struct stay valid.
struct KindLook {
    const char* icon;
    const char* imageBackground;
    const char* overlay;
    CGFloat overlayAlpha;
    const char* shadow;
    CGFloat shadowAlpha;
};

// The daily tile and its completed form differ in nothing but the icon.
KindLook look(Kind kind) {
    if (kind == Kind::free) return {"moreClassesFreeIcon", "50afe2", "50afe2", 0.7, "50afe2", 0.71};
    return {kind == Kind::daily ? "moreClassesDailyIcon" : "homeCompletedCheckmark", "39cc9f", "39cc9f", 0.56, "18b585", 0.56};
}

AttributedText::Style whiteCentred(UIKit::UIFontPtr font, std::optional<CGFloat> lineHeight = std::nullopt) {
    return ScreenStyles::textStyle(std::move(font), UIKit::UIColor::white(), UIKit::NSTextAlignment::center, 0, lineHeight);
}

using ScreenStyles::intrinsicSize;

} // namespace

std::shared_ptr<ClassCell> ClassCell::make() {
    auto cell = std::make_shared<ClassCell>();
    cell->setup();
    return cell;
}

void ClassCell::setup() {
    imageLoader_ = Ostrel::ImageLoader::make();
    overlay_ = std::make_shared<UIKit::UIView>();
    icon_ = std::make_shared<UIKit::UIImageView>();
    dailyClassLabel_ = std::make_shared<UIKit::UILabel>();
    classTitle_ = std::make_shared<UIKit::UILabel>();
    container_ = std::make_shared<UIKit::UIView>();
    contentView()->addSubview(container_);
    // The order of drawing: the tint covers the picture, and the icon and texts lie over the tint.
    for (const std::shared_ptr<UIKit::UIView>& view :
         std::initializer_list<std::shared_ptr<UIKit::UIView>>{imageLoader_, overlay_, icon_, dailyClassLabel_, classTitle_})
        container_->addSubview(view);
    container_->layer().cornerRadius = 17;
    container_->setClipsToBounds(true);
    // This text is the same for every model, so it is written once; update() merely shows or hides
    // it.
    dailyClassLabel_->setAttributedText(whiteCentred(Components::muliSemibold(14), 1.5)
                                            .apply(Localizable::Home::dailyClass()));
    dailyClassLabel_->setNumberOfLines(0);
    classTitle_->setNumberOfLines(0);
}

void ClassCell::setHighlighted(bool highlighted) {
    // Must be read before the base class stores the new value, or there would never be a change to
    // see.
    const bool changed = highlighted != isHighlighted();
    UICollectionViewCell::setHighlighted(highlighted);
    // Passing the present model as the old one runs just the scale animation in update(); the
    // comparison that follows it stops the redraw.
    if (changed) update(model());
}

void ClassCell::update(const std::optional<ClassCellVM>& oldModel) {
    // Comes before the comparison of models because setHighlighted() relies on this part running
    // when the model has not changed.
    const auto target = isHighlighted() ? UIKit::CGAffineTransform::scale(0.95, 0.95) : UIKit::CGAffineTransform::identity();
    if (transform() != target) {
        std::weak_ptr<ClassCell> weak = shared<ClassCell>();
        UIKit::UIView::animate(0.3, [weak, target] {
            if (auto self = weak.lock()) self->setTransform(target);
        });
    }
    const auto& current = model();
    if (!current || current == oldModel) return;
    ++redraws_;
    const auto kind = look(current->type);
    dailyClassLabel_->setAlpha(current->type == Kind::free ? 0 : 1);
    imageLoader_->setRemoteURL(current->imageURL);
    imageLoader_->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    imageLoader_->setBackgroundColor(Components::styleColor(kind.imageBackground));
    overlay_->setBackgroundColor(Components::styleColor(kind.overlay).withAlphaComponent(kind.overlayAlpha));
    // The free tile has a fixed title. A daily class without a name gets an empty one.
    const std::string title = current->type == Kind::free ? Localizable::Home::freeClass()
                                                          : current->className.value_or("");
    classTitle_->setAttributedText(whiteCentred(Components::muliHeavy(24)).apply(title));
    iconName_ = kind.icon;
    icon_->setImage(UIKit::UIImage::named(iconName_));
    setNeedsLayout();
}

// Builds upwards from the bottom with gaps in proportion to the height. At height 200 with a title
// of 30, a label of 21 and an icon of 40, the title starts at 150, the label at 150 - 2.4 - 21 =
// 126.6 and the icon at 126.6 - 7.6 - 40 = 79. The free tile has no label, so its icon starts at
// 150 - 6.2 - 40 = 103.8.
void ClassCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto& current = model();
    if (!current) return;
    const auto area = contentView()->bounds();
    container_->setFrame({0, 0, area.width(), area.height()});
    const CGFloat W = area.width(), H = area.height();
    imageLoader_->setFrame({0, 0, W, H});
    overlay_->setFrame({0, 0, W, H});
    const CGFloat textWidth = 0.98 * W;
    const CGFloat titleHeight = classTitle_->sizeThatFits({textWidth, 1e6}).height;
    classTitle_->setFrame({(W - textWidth) / 2, H - 0.1 * H - titleHeight, textWidth, titleHeight});
    const auto iconSize = intrinsicSize(*icon_);
    if (current->type == Kind::free) {
        icon_->setFrame({(W - iconSize.width) / 2, classTitle_->frame().minY() - 0.031 * H - iconSize.height,
                         iconSize.width, iconSize.height});
    } else {
        const CGFloat labelHeight = dailyClassLabel_->sizeThatFits({textWidth, 1e6}).height;
        dailyClassLabel_->setFrame(
            {(W - textWidth) / 2, classTitle_->frame().minY() - 0.012 * H - labelHeight, textWidth, labelHeight});
        icon_->setFrame({(W - iconSize.width) / 2, dailyClassLabel_->frame().minY() - 0.038 * H - iconSize.height,
                         iconSize.width, iconSize.height});
    }
    const auto kind = look(current->type);
    // Goes on the cell's own layer, because the container clips to its rounded corners.
    Components::applyShadow(layer(), Components::styleColor(kind.shadow), kind.shadowAlpha, 0, 15, 28, -14);
}

void ClassCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    setModel(std::nullopt);
    // A tile taken back while pressed would otherwise come up again at 95 percent. There is no
    // animation, since the tile is about to show something else.
    setTransform(UIKit::CGAffineTransform::identity());
}

// Starts from the screen's size, as the strip has no frame yet; MoreClassesCell::layoutSubviews()
// puts the real size in later.
MoreClassesLayout::MoreClassesLayout() {
    collectionViewSize = UIKit::UIScreen::main().bounds().size;
    scrollDirection = UIKit::UICollectionViewScrollDirection::horizontal;
    itemSize = tileSize;
    minimumLineSpacing = 20;
    minimumInteritemSpacing = 0;
    sectionInset = {0, collectionViewSize.width * horizontalInset, 0, collectionViewSize.width * horizontalInset};
}

std::shared_ptr<MoreClassesCell> MoreClassesCell::make() {
    auto cell = std::make_shared<MoreClassesCell>();
    cell->setup();
    return cell;
}

// The cast holds because setup() installs this type of layout; the callers use the result without
// a check.
std::shared_ptr<MoreClassesLayout> MoreClassesCell::layout() const {
    return std::dynamic_pointer_cast<MoreClassesLayout>(collectionView_->collectionViewLayout());
}

void MoreClassesCell::setup() {
    title_ = std::make_shared<UIKit::UILabel>();
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), std::make_shared<MoreClassesLayout>());
    auto self = shared<MoreClassesCell>();
    collectionView_->dataSource = self;
    collectionView_->setDelegate(self);
    // The tile must be registered under this identifier before cellForItemAt() can dequeue one.
    collectionView_->registerCell(ClassCell::reuseIdentifier, [] { return ClassCell::make(); });
    collectionView_->setBackgroundColor(UIKit::UIColor::clear());
    collectionView_->showsHorizontalScrollIndicator = false;
    // Lets the tiles' shadows show beyond the strip's frame, which is exactly one tile high.
    collectionView_->setClipsToBounds(false);
    contentView()->addSubview(title_);
    contentView()->addSubview(collectionView_);
    title_->setAttributedText(ScreenStyles::textStyle(Components::muliLight(30), UIKit::UIColor::displayP3(0.75, 0.74, 0.82, 1),
                                                      UIKit::NSTextAlignment::left, 0)
                                  .apply(Localizable::Home::moreClasses()));
    ScreenStyles::shrinkToFit(*title_, 1, 0.1);
}

void MoreClassesCell::update(const std::optional<MoreClassesCellVM>& oldModel) {
    if (model() == oldModel) return;
    // With a model before and after, the count stays at two and the daily tile alone is reloaded.
    // When a model comes or goes the count changes between 0 and 2, which takes a full reload.
    if (collectionView_->numberOfItems(0) > 0 && model() && oldModel)
        collectionView_->reloadItems({{0, 0}});
    else
        collectionView_->reloadData();
}

void MoreClassesCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGFloat W = contentView()->bounds().width();
    // The side margin as a share of the width: 375 at 0.075 gives about 28 points, and 768 at
    // 0.045 on a pad about 35. The title and the strip's inset both use it, so the first tile
    // lines up with the title.
    const CGFloat fraction = model() && Components::DeviceTraits::current().isPad ? 0.045 : 0.075;
    const CGFloat titleHeight = intrinsicSize(*title_).height;
    title_->setFrame({fraction * W, 0, std::max<CGFloat>(0, W - fraction * W - 0.01 * W), titleHeight});
    collectionView_->setFrame({0, title_->frame().maxY() + 20, W, MoreClassesLayout::tileSize.height});
    auto strip = layout();
    const auto size = collectionView_->frame().size;
    // Layout passes come often, so the strip is invalidated only when its size has really changed.
    if (strip->collectionViewSize != size) {
        strip->collectionViewSize = size;
        strip->sectionInset = {0, size.width * strip->horizontalInset, 0, size.width * strip->horizontalInset};
        strip->invalidateLayout();
        ++invalidations_;
    }
    // Runs after the size check, which still used the old share. If both change in one pass, this
    // second step sets the final inset and the counter rises by two.
    if (strip->horizontalInset != fraction) {
        strip->horizontalInset = fraction;
        strip->sectionInset = {0, size.width * fraction, 0, size.width * fraction};
        strip->invalidateLayout();
        ++invalidations_;
    }
}

long MoreClassesCell::numberOfItemsInSection(UIKit::UICollectionView&, long) { return model() ? 2 : 0; }

std::shared_ptr<UIKit::UICollectionViewCell> MoreClassesCell::cellForItemAt(UIKit::UICollectionView& collection,
                                                                            const UIKit::IndexPath& path) {
    // The strip has a single section, so any other is a programming error and stops the app.
    if (path.section != 0)
        Runtime::fatalErrorWithLocation("Cannot have more than 1 section in MoreClasses", "App/UI/Home/Subviews/MoreClassesCell", 104);
    auto tile = collection.dequeue<ClassCell>(ClassCell::reuseIdentifier, path);
    if (path.item == 0) {
        Prestal::setId(*tile->container(), "prestal.more_classes");
        Prestal::setModifiers(*tile->container(), {Prestal::Fade{}});
    }
    const auto& current = model();
    if (!current) {
        tile->setModel(std::nullopt);
    } else if (path.item == 0) {
        tile->setModel(ClassCellVM{current->isDailyClassCompleted ? Kind::dailyCompleted : Kind::daily,
                                   current->dailyClassName, current->dailyClassImageURL});
    } else {
        // No name is passed, because the free tile's title does not come from the model.
        tile->setModel(ClassCellVM{Kind::free, std::nullopt, current->freeClassImageURL});
    }
    // Set on every dequeue, since a reused tile may have stood in the other position before.
    tile->setAccessibilityIdentifier(path.item == 0 ? "home.dailyClass" : "home.freeClass");
    return tile;
}

void MoreClassesCell::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // Clears the selection first, so the tile is not left selected after the tap has been handled.
    collection.deselectItem(path, false);
    if (path.item == 0 && didSelectDailyClass) didSelectDailyClass();
    if (path.item == 1 && didSelectFreeClass) didSelectFreeClass();
}
