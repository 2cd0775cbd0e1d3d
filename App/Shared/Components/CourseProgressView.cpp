/*
 * Draws course progress as a row of circles, one per class: filled before the current class,
 * focused on it, empty after it. The view is data source and delegate of its own collection view;
 * a model change reloads either everything or just the circles whose state can differ. Each reload
 * passes a type to a cell, which animates its colours and border and sizes its circle at layout.
 */
#include "App/Shared/Components/CourseProgressView.hpp"

#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <algorithm>

namespace Components {

using Type = CircleCellViewModel::CircleType;

CircleCell::CircleCell(UIKit::CGRect frame) : UIKit::UICollectionViewCell(frame) { setClipsToBounds(false); }

// The content view joins once the cell is shared, so its look is set on first use.
void CircleCell::style() {
    if (styled_) return;
    styled_ = true;
    setClipsToBounds(false);
    contentView()->setClipsToBounds(false);
}

void CircleCell::setModel(std::optional<CircleCellViewModel> model) {
    style();
    const auto old = model_;
    model_ = std::move(model);
    // An unchanged type starts no animation. After the model was cleared there is no old type, so
    // the next model sets the whole look again.
    if (!model_ || (old && old->type == model_->type)) return;
    auto content = contentView();
    const Type type = model_->type;
    // The closure holds the content view itself, not the cell.
    UIKit::UIView::animate(1.0, [content, type] {
        content->layer().borderColor = UIKit::UIColor::white();
        switch (type) {
        case Type::empty:
            content->layer().borderWidth = 1;
            content->setBackgroundColor(UIKit::UIColor::clear());
            break;
        case Type::filled:
            content->setBackgroundColor(UIKit::UIColor::white());
            content->layer().borderWidth = 0;
            break;
        case Type::focused:
            content->layer().borderWidth = 3;
            content->setBackgroundColor(UIKit::UIColor::clear());
            break;
        }
    });
    // The circle's side depends on the type, so the frame must be worked out again.
    setNeedsLayout();
}

void CircleCell::layoutSubviews() {
    UIKit::UICollectionViewCell::layoutSubviews();
    style();
    if (!model_) return;
    const UIKit::CGFloat side = model_->type == Type::focused ? 13 : 10;
    const auto size = bounds().size;
    auto content = contentView();
    // A focused circle is larger than its 10-point item: (10 - 13) / 2 puts its origin at -1.5, so
    // it reaches 1.5 points past each edge. Clipping is off in the cell and the collection view so
    // that this rim shows.
    content->setFrame({(size.width - side) / 2, (size.height - side) / 2, side, side});
    content->layer().cornerRadius = side / 2;
}

CourseProgressView::CourseProgressView(UIKit::CGRect frame) { setFrame(frame); }

const std::shared_ptr<UIKit::UICollectionView>& CourseProgressView::circles() {
    // Built on first use, because the view hands out a shared pointer to itself as data source and
    // delegate.
    if (!circles_) {
        auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
        layout->minimumLineSpacing = 8;
        layout->minimumInteritemSpacing = 8;
        layout->itemSize = {10, 10};
        circles_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        auto self = shared<CourseProgressView>();
        circles_->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
        circles_->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
        circles_->registerClass<CircleCell>(CircleCell::reuseIdentifier);
    }
    return circles_;
}

void CourseProgressView::setup() { addSubview(circles()); }

void CourseProgressView::style() {
    circles()->setClipsToBounds(false);
    circles()->setBackgroundColor(UIKit::UIColor::clear());
    circles()->contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
}

void CourseProgressView::layoutSubviews() { circles()->setFrame(UIKit::inset(bounds(), {3, 3, 3, 3})); }

void CourseProgressView::update(const std::optional<CourseProgressViewModel>& oldModel) {
    if (!model()) return;
    if (!oldModel) {
        circles()->reloadData();
        return;
    }
    if (*oldModel == *model()) return;
    // A different total changes the number of items, which reloading single items cannot express.
    if (oldModel->totalNumberOfClasses != model()->totalNumberOfClasses) {
        circles()->reloadData();
        return;
    }
    // Only circles from the old index through the new one can change type. Moving from 2 to 4
    // reloads 2, 3 and 4: 2 and 3 become filled and 4 becomes focused.
    const long from = std::min(oldModel->currentClassIndex, model()->currentClassIndex);
    // The index may lie past the last circle. With 5 classes and index 5 the range ends at item 4,
    // as there is no item 5 to reload.
    const long through = std::min(std::max(oldModel->currentClassIndex, model()->currentClassIndex),
                                  model()->totalNumberOfClasses - 1);
    std::vector<UIKit::IndexPath> paths;
    for (long item = std::max(0L, from); item <= through; ++item) paths.push_back(UIKit::IndexPath::forItem(item, 0));
    if (!paths.empty()) circles()->reloadItems(paths);
}

long CourseProgressView::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    return model() ? model()->totalNumberOfClasses : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> CourseProgressView::cellForItemAt(UIKit::UICollectionView& view,
                                                                               const UIKit::IndexPath& path) {
    auto cell = view.dequeue<CircleCell>(CircleCell::reuseIdentifier, path);
    if (!model()) {
        // A reused cell may still carry an earlier circle's model.
        cell->setModel(std::nullopt);
        return cell;
    }
    const long current = model()->currentClassIndex;
    // With current index 2 of 5 the row reads filled, filled, focused, empty, empty. An index
    // equal to the total leaves every circle filled.
    Type type = path.item == current ? Type::focused : path.item < current ? Type::filled : Type::empty;
    cell->setModel(CircleCellViewModel{type});
    return cell;
}

} // namespace Components
