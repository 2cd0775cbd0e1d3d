/*
 * Shows the reminder switch, a hint and a two-row list with the time and the days. A new model
 * always refreshes the switch, but reloads the list only when something its rows show has changed.
 * The view is the list's own data source and delegate: rows are built from the current model, and
 * a tap on an enabled row is passed on as a cell type. The list is created lazily, so its accessor
 * must run before the field is used.
 */
#include "App/UI/Profile/RemindersSettings/RemindersSettingsView.hpp"

#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"
#include "App/UI/Profile/ProfileStyles.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

namespace {

using UIKit::CGFloat;

} // namespace

// Builds the list on first use, when the view is already held by a shared_ptr; it cannot be a
// field initializer because it needs the view as data source and delegate.
const std::shared_ptr<UIKit::UICollectionView>& RemindersSettingsView::dataCellsCollection() {
    if (!dataCellsCollection_) {
        auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
        layout->minimumLineSpacing = 0;
        layout->minimumInteritemSpacing = 0;
        layout->sectionInset = {};
        // Rows span the screen's width, not the view's, and with no spacing or insets they touch
        // each other.
        layout->itemSize = {UIKit::UIScreen::main().bounds().width(), 50};
        dataCellsCollection_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        auto self = shared<RemindersSettingsView>();
        dataCellsCollection_->dataSource = self;
        dataCellsCollection_->setDelegate(self);
        // Must be done before the first dequeue, which asks for a cell by this identifier.
        dataCellsCollection_->registerCell(ProfileCellWithData::reuseIdentifier,
                                           [] { return ProfileCellWithData::make(); });
        dataCellsCollection_->setAccessibilityIdentifier("remindersSettings.list");
    }
    return dataCellsCollection_;
}

void RemindersSettingsView::setup() {
    addSubview(titleLabel_);
    addSubview(closeButton_);
    addSubview(toggleCell_);
    addSubview(suggestionLabel_);
    // This call creates the list.
    addSubview(dataCellsCollection());
    auto self = shared<RemindersSettingsView>();
    Components::forwardTouchUpInside(closeButton_, self, &RemindersSettingsView::didTapOnClose);
    std::weak_ptr<RemindersSettingsView> weak = self;
    // The cell belongs to the view, so its closure holds the view weakly. The owner's callback is
    // checked at each switch change and may be unset.
    toggleCell_->didChangeSwitch = [weak](bool on) {
        auto view = weak.lock();
        if (view && view->didToggleReminders) view->didToggleReminders(on);
    };
    closeButton_->setAccessibilityIdentifier("remindersSettings.close");
}

void RemindersSettingsView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    dataCellsCollection()->setBackgroundColor(UIKit::UIColor::white());
    // Direct use of the field is fine here because the accessor was called on the line before.
    dataCellsCollection_->showsVerticalScrollIndicator = false;
    closeButton_->setBackgroundImage(imageForAsset(Assets::closeAccent), UIKit::UIControlState::normal());
    auto title = ScreenStyles::textStyle(Components::muliRegular(40), UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1),
                                         UIKit::NSTextAlignment::left, 0);
    title.tracking.reset();
    title.lineSpacing = 1;
    titleLabel_->setAttributedText(title.apply(Localizable::RemindersSettings::title()));
    titleLabel_->setNumberOfLines(1);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
    auto suggestion = ScreenStyles::textStyle(Components::muliSemibold(14), UIKit::UIColor::displayP3(0.65, 0.65, 0.72, 1),
                                              UIKit::NSTextAlignment::left, 0);
    suggestion.tracking.reset();
    suggestion.lineSpacing = 3;
    suggestionLabel_->setAttributedText(suggestion.apply(Localizable::RemindersSettings::suggestion()));
    ScreenStyles::shrinkToFit(*suggestionLabel_, 0, 0.1);
}

void RemindersSettingsView::update(const std::optional<RemindersSettingsVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    toggleCell_->setModel(ProfileCellWithToggleVM{
        Localizable::RemindersSettings::enableReminders(), vm->remindersEnabled});
    // The comparison covers the rows' enabled state, the time as displayed and the days. Comparing
    // the text also catches a change of clock format, as from "06:05 PM" to "18:05". Without an
    // old model the list is reloaded, which takes it from no rows to two.
    if (oldModel && oldModel->remindersEnabled == vm->remindersEnabled && oldModel->timeText() == vm->timeText() &&
        oldModel->selectedWeekDays == vm->selectedWeekDays)
        return;
    dataCellsCollection()->reloadData();
}

// Lays out from top to bottom, each frame starting from the one above, so the order of the steps
// matters. The close button comes first because the title takes its width and vertical centre from
// it.
void RemindersSettingsView::layoutSubviews() {
    const auto size = bounds().size;
    const auto safe = safeAreaInsets();
    const auto close = ProfileStyles::naturalSize(*closeButton_);
    closeButton_->setFrame({size.width - 20 - close.width, safe.top + 20, close.width, close.height});
    // The title starts at 20, so this width makes it end where the close button begins; with the
    // button at 325 the title is 305 wide.
    const CGFloat titleWidth = std::max<CGFloat>(0, closeButton_->frame().origin.x - 20);
    const auto title = titleLabel_->sizeThatFits({titleWidth, 1e6});
    titleLabel_->setFrame({20, closeButton_->frame().midY() - title.height / 2, titleWidth, title.height});
    toggleCell_->setFrame({0, titleLabel_->frame().maxY() + 34, size.width, 50});
    const CGFloat suggestionWidth = std::max<CGFloat>(0, size.width - 40);
    const auto suggestion = suggestionLabel_->sizeThatFits({suggestionWidth, 1e6});
    suggestionLabel_->setFrame({20, toggleCell_->frame().maxY() + 17, suggestionWidth, suggestion.height});
    const CGFloat listTop = suggestionLabel_->frame().maxY() + 27;
    // The list takes the remaining height, or none when the content above already fills the view.
    dataCellsCollection()->setFrame({0, listTop, size.width, std::max<CGFloat>(0, size.height - listTop)});
}

// Matches the two rows that rowModel knows; without a model the list is empty.
long RemindersSettingsView::numberOfItemsInSection(UIKit::UICollectionView&, long) { return model() ? 2 : 0; }

std::shared_ptr<UIKit::UICollectionViewCell> RemindersSettingsView::cellForItemAt(UIKit::UICollectionView& collection,
                                                                                  const UIKit::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<ProfileCellWithData>(
        collection.dequeueReusableCell(ProfileCellWithData::reuseIdentifier, path));
    if (!cell)
        Runtime::fatalErrorWithLocation("Invalid cell type");
    // Cells are reused, so the model is set on each request, even when it is empty, to replace the
    // previous row's content.
    cell->setModel(model() ? model()->rowModel(path.item) : std::nullopt);
    cell->setAccessibilityIdentifier(path.item == 0 ? "remindersSettings.time" : "remindersSettings.days");
    return cell;
}

void RemindersSettingsView::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // Done before the checks, so that a tap on a disabled row leaves no selection behind.
    collection.deselectItem(path, false);
    auto cell = std::dynamic_pointer_cast<ProfileCellWithData>(collection.cellForItem(path));
    // The cell's own model decides: while reminders are off its rows are disabled and the tap ends
    // here. A row without a cell at the moment is ignored too.
    if (!cell || !cell->model() || !cell->model()->isEnabled || !didTapOnCell) return;
    didTapOnCell(cell->model()->type);
}
