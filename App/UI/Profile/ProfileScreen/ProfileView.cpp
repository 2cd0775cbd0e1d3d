/*
 * Shows the profile model in a collection view, for which the view is both data source and
 * delegate. A new model reaches update, which reloads the list, and the list then asks back for
 * counts, cells, the header and spacing, which are answered from the model's sections. Since the
 * sections are rebuilt for each question, the answers agree as long as a model change is followed
 * by a reload. A tap travels the other way, from the cell's own model to didTapOnCell.
 */
#include "App/UI/Profile/ProfileScreen/ProfileView.hpp"

#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Shared/WaveHeader/WaveCollectionViewLayout.hpp"
#include "App/UI/Shared/WaveHeader/WaveHeader.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

// Builds the list on first use and returns the same one afterwards. The view must already be owned
// by a shared pointer, since it hands itself over as data source and delegate, so this can't be
// called from its constructor.
const std::shared_ptr<UIKit::UICollectionView>& ProfileView::collectionView() {
    if (!collectionView_) {
        auto layout = std::make_shared<WaveCollectionViewLayout>();
        layout->itemSize = UIKit::UICollectionViewFlowLayout::automaticSize;
        collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        auto self = shared<ProfileView>();
        collectionView_->dataSource = self;
        collectionView_->setDelegate(self);
        // cellForItemAt dequeues by the cellIdentifier that ProfileVM writes into a section, so a
        // new kind of cell needs the same identifier in both places.
        collectionView_->registerCell(StatsCell::reuseIdentifier, [] { return StatsCell::make(); });
        collectionView_->registerCell(TappableProfileCell::reuseIdentifier, [] { return TappableProfileCell::make(); });
        collectionView_->registerSupplementaryView(UIKit::UICollectionElementKindSectionHeader,
                                                   WaveHeader::reuseIdentifier, [] { return WaveHeader::make(); });
        collectionView_->setAccessibilityIdentifier("profile.list");
    }
    return collectionView_;
}

void ProfileView::setup() { addSubview(collectionView()); }

void ProfileView::scrollToTop(bool animated) { collectionView()->setContentOffset({0, 0}, animated); }

void ProfileView::layoutSubviews() {
    // The call also creates the list if needed, which is why the member can be used directly on
    // the next line.
    collectionView()->setFrame(bounds());
    // The list's automatic inset adjustment is switched off in update, so the wave layout has to
    // be told the top safe area, here on every layout pass.
    if (auto wave = std::dynamic_pointer_cast<WaveCollectionViewLayout>(collectionView_->collectionViewLayout()))
        wave->updateStatusBarHeight(safeAreaInsets().top);
}

// Runs after the model was set. An absent model leaves the list as it is, and the styling is done
// when there was no previous model.
void ProfileView::update(const std::optional<ProfileVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // ProfileVM's equality leaves out the moment of the averages, so a model that differs only in
    // time causes no reload.
    if (!oldModel || !(*oldModel == *vm)) collectionView()->reloadData();
    if (!oldModel) {
        auto& list = *collectionView();
        list.setBackgroundColor(Components::styleColor("FDFDFD"));
        list.showsVerticalScrollIndicator = false;
        list.contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
        if (auto flow = std::dynamic_pointer_cast<UIKit::UICollectionViewFlowLayout>(list.collectionViewLayout())) {
            // The estimate is a share of the screen width: 390 points give about 336 on a phone,
            // and 1024 give about 717 on an iPad. The cells then size themselves, as the layout's
            // item size is automatic.
            const double share = Components::DeviceTraits::current().isPad ? 0.7 : 0.861;
            flow->estimatedItemSize = {share * UIKit::UIScreen::main().bounds().width(), 90};
            flow->invalidateLayout();
        }
    }
}

long ProfileView::numberOfSections(UIKit::UICollectionView&) {
    return model() ? static_cast<long>(model()->sections().size()) : 0;
}

long ProfileView::numberOfItemsInSection(UIKit::UICollectionView&, long section) {
    if (!model()) return 0;
    const auto sections = model()->sections();
    // The section is checked as a signed number before the cast, since a negative one would turn
    // into a huge index.
    if (section < 0 || section >= static_cast<long>(sections.size())) return 0;
    return static_cast<long>(sections[static_cast<std::size_t>(section)].cellModels.size());
}

// Always asks the list for a cell, even for a path outside the model, because a data source has to
// return one. Such a section gets a plain entry cell with no model set here.
std::shared_ptr<UIKit::UICollectionViewCell> ProfileView::cellForItemAt(UIKit::UICollectionView& collection,
                                                                        const UIKit::IndexPath& path) {
    // The section reference and item pointer below point into this local copy, so they must not
    // outlive the call.
    const auto sections = model() ? model()->sections() : std::vector<ProfileVM::SectionModel>{};
    if (path.section < 0 || path.section >= static_cast<long>(sections.size()))
        return collection.dequeueReusableCell(TappableProfileCell::reuseIdentifier, path);
    const auto& section = sections[static_cast<std::size_t>(path.section)];
    auto cell = collection.dequeueReusableCell(section.cellIdentifier, path);
    const auto* item = path.item >= 0 && path.item < static_cast<long>(section.cellModels.size())
                           ? &section.cellModels[static_cast<std::size_t>(path.item)]
                           : nullptr;
    if (auto stats = std::dynamic_pointer_cast<StatsCell>(cell)) {
        const auto* vm = item ? std::get_if<StatsCellVM>(item) : nullptr;
        // Cells are reused, so an empty model is set on purpose when there is no matching item;
        // otherwise the cell would keep what it showed before.
        stats->setModel(vm ? std::optional<StatsCellVM>(*vm) : std::nullopt);
        stats->setAccessibilityIdentifier("profile.stats." + std::to_string(path.item));
    } else if (auto entry = std::dynamic_pointer_cast<TappableProfileCell>(cell)) {
        const auto* vm = item ? std::get_if<TappableProfileCellVM>(item) : nullptr;
        entry->setModel(vm ? std::optional<TappableProfileCellVM>(*vm) : std::nullopt);
        if (vm) entry->setAccessibilityIdentifier("profile." + std::string(TappableProfileCellVM::rawValue(vm->type)));
    }
    return cell;
}

std::shared_ptr<UIKit::UICollectionReusableView> ProfileView::viewForSupplementaryElementOfKind(
    UIKit::UICollectionView& collection, const std::string& kind, const UIKit::IndexPath& path) {
    // Section headers are the one kind registered, so a request for another is a programming
    // error.
    if (kind != UIKit::UICollectionElementKindSectionHeader)
        Runtime::fatalErrorWithLocation("Cannot manage this kind");
    auto header = std::dynamic_pointer_cast<WaveHeader>(
        collection.dequeueReusableSupplementaryView(kind, WaveHeader::reuseIdentifier, path));
    if (header)
        header->setModel(model() ? std::optional<WaveHeaderModel>(WaveHeaderModel::profile(model()->name))
                                 : std::nullopt);
    return header;
}

std::optional<UIKit::CGSize> ProfileView::referenceSizeForHeaderInSection(UIKit::UICollectionView& collection,
                                                                          UIKit::UICollectionViewLayout& layout,
                                                                          long section) {
    auto flow = dynamic_cast<UIKit::UICollectionViewFlowLayout*>(&layout);
    // Only the first section has a header; a zero size keeps the wave from repeating above the
    // other groups. Its height comes from the layout, its width from the list.
    if (section != 0 || !flow) return UIKit::CGSize{0, 0};
    return UIKit::CGSize{collection.bounds().width(), flow->headerReferenceSize.height};
}

std::optional<UIKit::UIEdgeInsets> ProfileView::insetForSectionAt(UIKit::UICollectionView&,
                                                                 UIKit::UICollectionViewLayout&, long section) {
    const long count = model() ? static_cast<long>(model()->sections().size()) : 0;
    const bool last = section == count - 1;
    // The last section is tested first and gets the larger bottom margin. Between the statistics
    // and the next group the gap is 29 + 11 = 40 points, between two entry groups 0 + 11 = 11.
    if (last) return UIKit::UIEdgeInsets{11, 0, 39, 0};
    if (section == 0) return UIKit::UIEdgeInsets{20, 0, 29, 0};
    return UIKit::UIEdgeInsets{11, 0, 0, 0};
}

std::optional<UIKit::CGFloat> ProfileView::minimumLineSpacingForSectionAt(UIKit::UICollectionView&,
                                                                         UIKit::UICollectionViewLayout&, long section) {
    // The cards stand 10 points apart, while the entries of a group overlap by half a point.
    return section == 0 ? 10 : -0.5;
}

void ProfileView::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // Clears the selection before the tap is reported, so the entry isn't left selected when
    // another screen covers the list.
    collection.deselectItem(path, false);
    // The statistic cards fail this cast, so tapping them does nothing. Taking the type from the
    // cell avoids mapping the path to the sections again.
    auto entry = std::dynamic_pointer_cast<TappableProfileCell>(collection.cellForItem(path));
    if (!entry || !didTapOnCell) return;
    didTapOnCell(entry->model() ? std::optional(entry->model()->type) : std::nullopt);
}
