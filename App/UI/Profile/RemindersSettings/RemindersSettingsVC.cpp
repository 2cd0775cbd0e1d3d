#include "App/UI/Profile/RemindersSettings/RemindersSettingsVC.hpp"

#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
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
#include "Platform/UIKit/UIScreen.hpp"

#include <cstdio>

namespace {
using UIKit::CGFloat;
using CellType = ProfileCellWithDataVM::CellType;
} // namespace

std::optional<RemindersSettingsVM> RemindersSettingsVM::make(const AppState* state,
                                                             const RemindersSettingsLocalState& local) {
    if (!state) return std::nullopt;
    const auto& preferences = state->userData.reminderPreferences;
    const auto hour = ReminderTimeRules::shown(preferences.reminderHours, state->environment.is24HourFormat);
    RemindersSettingsVM vm;
    vm.remindersEnabled = local.remindersEnabled;
    vm.selectedHours = hour.hour;
    vm.selectedMinutes = static_cast<int>(preferences.reminderMinutes);
    vm.selectedWeekDays = ReminderTimeRules::weekDays(preferences.reminderWeekDays);
    vm.selectedDayPeriod = hour.dayPeriod;
    vm.areNotificationsEnabled = state->mivell.userNotification().authorizationStatus ==
                                 PushNotificationLogic::AuthorizationStatus::authorized;
    vm.areNotificationsDenied = state->mivell.userNotification().authorizationStatus ==
                                PushNotificationLogic::AuthorizationStatus::denied;
    vm.orderedWeekDays = ReminderTimeRules::weekDays(local.orderedWeekDays);
    return vm;
}

std::string RemindersSettingsVM::timeText() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", selectedHours, selectedMinutes);
    std::string text = buffer;
    if (selectedDayPeriod) text += " " + Components::daySymbol(*selectedDayPeriod);
    return text;
}

std::string RemindersSettingsVM::daysText() const {
    if (selectedWeekDays.size() == 7) return Localizable::RemindersSettings::everyDay();
    std::vector<std::int64_t> days;
    for (int day : orderedWeekDays)
        if (selectedWeekDays.count(day)) days.push_back(day);
    const auto names = Models::ReminderPreferences::weekDaySymbols(
        days, Models::ReminderPreferences::shortWeekdayNames(Foundation::Calendar::current()));
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::optional<ProfileCellWithDataVM> RemindersSettingsVM::rowModel(long row) const {
    if (row == 0) return ProfileCellWithDataVM{CellType::time, timeText(), remindersEnabled, true, false};
    if (row == 1) return ProfileCellWithDataVM{CellType::weekDays, daysText(), remindersEnabled, false, true};
    return std::nullopt;
}

// --- View --------------------------------------------------------------------------------------

const std::shared_ptr<UIKit::UICollectionView>& RemindersSettingsView::dataCellsCollection() {
    if (!dataCellsCollection_) {
        auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
        layout->minimumLineSpacing = 0;
        layout->minimumInteritemSpacing = 0;
        layout->sectionInset = {};
        layout->itemSize = {UIKit::UIScreen::main().bounds().width(), 50};
        dataCellsCollection_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        auto self = shared<RemindersSettingsView>();
        dataCellsCollection_->dataSource = self;
        dataCellsCollection_->setDelegate(self);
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
    addSubview(dataCellsCollection());
    auto self = shared<RemindersSettingsView>();
    Components::forwardTouchUpInside(closeButton_, self, &RemindersSettingsView::didTapOnClose);
    std::weak_ptr<RemindersSettingsView> weak = self;
    toggleCell_->didChangeSwitch = [weak](bool on) {
        auto view = weak.lock();
        if (view && view->didToggleReminders) view->didToggleReminders(on);
    };
    closeButton_->setAccessibilityIdentifier("remindersSettings.close");
}

void RemindersSettingsView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    dataCellsCollection()->setBackgroundColor(UIKit::UIColor::white());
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
    if (oldModel && oldModel->remindersEnabled == vm->remindersEnabled && oldModel->timeText() == vm->timeText() &&
        oldModel->selectedWeekDays == vm->selectedWeekDays)
        return;
    dataCellsCollection()->reloadData();
}

void RemindersSettingsView::layoutSubviews() {
    const auto size = bounds().size;
    const auto safe = safeAreaInsets();
    const auto close = ProfileStyles::naturalSize(*closeButton_);
    closeButton_->setFrame({size.width - 20 - close.width, safe.top + 20, close.width, close.height});
    const CGFloat titleWidth = std::max<CGFloat>(0, closeButton_->frame().origin.x - 20);
    const auto title = titleLabel_->sizeThatFits({titleWidth, 1e6});
    titleLabel_->setFrame({20, closeButton_->frame().midY() - title.height / 2, titleWidth, title.height});
    toggleCell_->setFrame({0, titleLabel_->frame().maxY() + 34, size.width, 50});
    const CGFloat suggestionWidth = std::max<CGFloat>(0, size.width - 40);
    const auto suggestion = suggestionLabel_->sizeThatFits({suggestionWidth, 1e6});
    suggestionLabel_->setFrame({20, toggleCell_->frame().maxY() + 17, suggestionWidth, suggestion.height});
    const CGFloat listTop = suggestionLabel_->frame().maxY() + 27;
    dataCellsCollection()->setFrame({0, listTop, size.width, std::max<CGFloat>(0, size.height - listTop)});
}

long RemindersSettingsView::numberOfItemsInSection(UIKit::UICollectionView&, long) { return model() ? 2 : 0; }

std::shared_ptr<UIKit::UICollectionViewCell> RemindersSettingsView::cellForItemAt(UIKit::UICollectionView& collection,
                                                                                  const UIKit::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<ProfileCellWithData>(
        collection.dequeueReusableCell(ProfileCellWithData::reuseIdentifier, path));
    if (!cell)
        Runtime::fatalErrorWithLocation("Invalid cell type");
    cell->setModel(model() ? model()->rowModel(path.item) : std::nullopt);
    cell->setAccessibilityIdentifier(path.item == 0 ? "remindersSettings.time" : "remindersSettings.days");
    return cell;
}

void RemindersSettingsView::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    collection.deselectItem(path, false);
    auto cell = std::dynamic_pointer_cast<ProfileCellWithData>(collection.cellForItem(path));
    if (!cell || !cell->model() || !cell->model()->isEnabled || !didTapOnCell) return;
    didTapOnCell(cell->model()->type);
}

// --- Controller -------------------------------------------------------------------------------------

RemindersSettingsVC::RemindersSettingsVC(std::shared_ptr<Vornic::AnyStore> store,
                                         RemindersSettingsLocalState localState, bool connected)
    : ViewControllerWithLocalState(std::move(store), std::move(localState), connected) {}

Sardel::RouteTable RemindersSettingsVC::routeTable() {
    return RouteTableHook::tableFor(Screen::remindersSettings, *this, anyStore());
}

void RemindersSettingsVC::setupInteraction() {
    auto view = modellableView();
    std::weak_ptr<RemindersSettingsVC> weak = std::static_pointer_cast<RemindersSettingsVC>(shared_from_this());
    view->didTapOnClose = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(ProfileLogic::HideRemindersSettings());
    };
    view->didToggleReminders = [weak](bool on) {
        auto self = weak.lock();
        if (!self) return;
        self->updateLocalState([on](RemindersSettingsLocalState& state) { state.remindersEnabled = on; });
        // The user's change is sent even when the screen is closed before the
        // delay ends: the block holds the store, not the controller.
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.5, [store = self->anyStore(), on] {
            (void)store->dispatch(ProfileLogic::UpdateReminderNotificationsIfAuthorized(on));
        });
    };
    view->didTapOnCell = [weak](CellType type) {
        if (auto self = weak.lock())
            (void)self->anyStore()->dispatch(ProfileLogic::GoToPickerPopup(
                type == CellType::time ? ProfileLogic::PickerType::time : ProfileLogic::PickerType::weekDays));
    };
}

void RemindersSettingsVC::didUpdate(const std::optional<RemindersSettingsVM>& oldModel) {
    const auto& vm = viewModel();
    // A permission withdrawn, or refused when the switch asked for it, turns
    // the switch back off: reminders cannot be on without it.
    const bool lost = vm && oldModel && oldModel->areNotificationsEnabled && !vm->areNotificationsEnabled;
    const bool refused = vm && oldModel && !oldModel->areNotificationsDenied && vm->areNotificationsDenied;
    if (lost || refused)
        updateLocalState([](RemindersSettingsLocalState& state) { state.remindersEnabled = false; });
}
