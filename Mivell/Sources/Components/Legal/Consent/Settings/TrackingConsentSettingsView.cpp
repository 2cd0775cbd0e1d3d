/*
 * Builds the privacy settings' view model and shows it: a top bar, a table of consent rows and two
 * bottom buttons. The model is computed from the adopted state and the local tracker copy, so the
 * rows reflect unsaved edits. The view decides nothing itself; taps and table events are passed to
 * closures its owner sets. An update restyles the subviews and requests a layout, which then
 * places them by hand from their measured sizes.
 */
#include "Mivell/Sources/Components/Legal/Consent/Settings/TrackingConsentSettingsView.hpp"

#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Mivell/Sources/Common/Utilities/Localizable.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace Mivell {

namespace {
using Category = TrackingConsentState::TrackerCategory;
using Consent = TrackingConsentState::TrackerConsent;

std::string upper(std::string text) {
    // The character is taken as unsigned because `toupper` is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Collects the category's trackers in list order and derives the row's own switch from them: it is
// on as soon as one is accepted. With one accepted and two not, the row shows on above one sub
// cell that is on and two that are off. A category without trackers gives no row.
std::optional<ExpandableCellVM> categoryRow(const TrackingConsentStyle& style, const TrackingConsentState::Trackers& all,
                                            Category category, bool expanded) {
    std::vector<ExpandedSubCellVM> subCells;
    bool anyOn = false;
    for (const auto& tracker : all) {
        if (tracker.info.category != category) continue;
        const bool on = tracker.consent == Consent::accepted;
        anyOn = anyOn || on;
        subCells.emplace_back(style, tracker, on);
    }
    if (subCells.empty()) return std::nullopt;
    return ExpandableCellVM(style, category, anyOn, std::move(subCells), expanded);
}

// Uses the same rule as the switch in `categoryRow`, so the model's flags agree with the rows. A
// category without trackers counts as not accepted.
bool anyAccepted(const TrackingConsentState::Trackers& all, Category category) {
    return std::any_of(all.begin(), all.end(), [category](const auto& tracker) {
        return tracker.info.category == category && tracker.consent == Consent::accepted;
    });
}
} // namespace

TrackingConsentSettingsVM TrackingConsentSettingsVM::make(const AnyStateWithTrackingConsent& state,
                                                          const TrackingConsentSettingsLocalState& local) {
    auto style = state.trackingConsentStyle();
    auto url = state.anyMivell().legal().privacyNoticeURL();
    SettingsTableViewContainerVM table;
    // The row order is fixed: description, basic, analytics, profiling. The first two are always
    // present, the last two only when their category has trackers.
    table.cells.push_back(SettingsTableViewContainerVM::Cell::description(DescriptionCellVM(style, url)));
    table.cells.push_back(SettingsTableViewContainerVM::Cell::basic(BasicCellVM(style)));
    if (auto row = categoryRow(style, local.trackers, Category::analytics, local.isAnalyticsExpanded))
        table.cells.push_back(SettingsTableViewContainerVM::Cell::expandable(std::move(*row)));
    if (auto row = categoryRow(style, local.trackers, Category::profiling, local.isProfilingExpanded))
        table.cells.push_back(SettingsTableViewContainerVM::Cell::expandable(std::move(*row)));
    // Style and address are moved out here, which is sound only because the rows above have
    // already been built from them.
    return {state.trackingConsentConfig(),
            std::move(style),
            anyAccepted(local.trackers, Category::analytics),
            anyAccepted(local.trackers, Category::profiling),
            std::move(url),
            std::move(table)};
}

void TrackingConsentSettingsView::setup() {
    addSubview(topBar);
    addSubview(divider);
    topBar->addSubview(cancel);
    topBar->addSubview(title);
    topBar->addSubview(confirm);
    addSubview(buttonsContainer);
    buttonsContainer->addSubview(acceptAll);
    buttonsContainer->addSubview(denyNonEssential);
    addSubview(settingsTable);

    // The closures below are stored in subviews that this view holds, so a strong pointer would
    // form a cycle. Obtaining the weak one requires the view to be owned by a shared pointer
    // before setup runs.
    std::weak_ptr<TrackingConsentSettingsView> weak = shared<TrackingConsentSettingsView>();
    // Takes a pointer to the member rather than the closure's current value, so the closure is
    // looked up at each tap. The owner may therefore set or replace it after setup, and an unset
    // one makes the tap do nothing.
    auto forward = [weak](std::function<void()> TrackingConsentSettingsView::*closure) {
        return [weak, closure](auto) {
            auto self = weak.lock();
            if (self && (*self).*closure) ((*self).*closure)();
        };
    };
    const auto touchUp = UIKit::UIControl::Events::touchUpInside();
    Mornel::on<UIKit::UIButton>(cancel, touchUp, forward(&TrackingConsentSettingsView::didTapCancel));
    Mornel::on<SardelElements::ImageButton>(confirm, touchUp, forward(&TrackingConsentSettingsView::didTapConfirm));
    Mornel::on<UIKit::UIButton>(acceptAll, touchUp, forward(&TrackingConsentSettingsView::didTapAcceptAll));
    Mornel::on<UIKit::UIButton>(denyNonEssential, touchUp, forward(&TrackingConsentSettingsView::didTapDenyNonEssential));

    // The table's events carry arguments, which `forward` drops, so each gets its own relay with
    // the same late lookup and check for an unset closure.
    settingsTable->didToggleBasicCell = [weak](bool on) {
        if (auto self = weak.lock(); self && self->didToggleBasicCell) self->didToggleBasicCell(on);
    };
    settingsTable->didToggleExpandableCell = [weak](Category category, bool on) {
        if (auto self = weak.lock(); self && self->didToggleExpandableCell) self->didToggleExpandableCell(category, on);
    };
    settingsTable->didTapExpandSubCells = [weak](Category category) {
        if (auto self = weak.lock(); self && self->didTapExpandSubCells) self->didTapExpandSubCells(category);
    };
    settingsTable->didToggleSubCell = [weak](const Tracker& tracker, bool on) {
        if (auto self = weak.lock(); self && self->didToggleSubCell) self->didToggleSubCell(tracker, on);
    };
    settingsTable->didTapSubCellInfoButton = [weak](const TrackingConsentState::TrackerInfo& info) {
        if (auto self = weak.lock(); self && self->didTapSubCellInfoButton) self->didTapSubCellInfoButton(info);
    };
}

// Reads the current model from `model()` and ignores the argument. With no model, the subviews
// keep what they last showed.
void TrackingConsentSettingsView::update(const std::optional<TrackingConsentSettingsVM>&) {
    const auto& current = model();
    if (!current) return;
    const auto& style = current->style;
    style.settingsView(*this);
    style.settingsTopBar(*topBar);
    style.settingsDivider(*divider);
    style.settingsCancel(*cancel, upper(Localizable::PrivacySettings::close()));
    style.settingsTitle(*title, upper(Localizable::PrivacySettings::title()));
    // This button takes a state flag instead of a text, and it is always given as true here.
    style.settingsConfirm(*confirm, true);
    settingsTable->setModel(current->privacySettingsTableViewVM);
    style.settingsAcceptAll(*acceptAll, Localizable::PrivacySettings::accept());
    style.settingsDenyNonEssential(*denyNonEssential, Localizable::PrivacySettings::deny());
    // New texts and styles can change the sizes that `layoutSubviews` measures, so the frames have
    // to be computed again.
    setNeedsLayout();
}

// Frames are set in dependency order: the divider reads the top bar's frame, and the table reads
// those of the divider and the button container, so it comes last.
void TrackingConsentSettingsView::layoutSubviews() {
    ModellableView::layoutSubviews();
    using UIKit::CGFloat;
    const CGFloat width = bounds().width();
    const CGFloat safeTop = safeAreaInsets().top;
    topBar->setFrame({0, 0, width, 63});
    const UIKit::CGSize cancelSize = cancel->intrinsicContentSize();
    cancel->setFrame({20, safeTop + 14, cancelSize.width, cancelSize.height});
    // Leaves 100 points on each side, which keeps the title centred. At a width of 375 it spans
    // 100 to 275, while the confirm button starts at 314. Below 200 the width stops at zero
    // instead of going negative.
    const CGFloat titleWidth = std::max<CGFloat>(0, width - 200);
    title->setFrame({100, safeTop + 20, titleWidth,
                     title->sizeThatFits({titleWidth, std::numeric_limits<CGFloat>::max()}).height});
    confirm->setFrame({width - 25 - 36, safeTop + 14, 36, 36});
    divider->setFrame({0, topBar->frame().maxY(), width, 0.5});

    // Both buttons are measured first because the container is exactly as wide as the two plus a
    // gap of 20. With widths of 150 and 100 it is 270 wide, and in a 375-point view it starts at
    // 52.5. The button frames are relative to the container, not to this view.
    const CGFloat denyWidth = denyNonEssential->sizeThatFits({0, 42}).width;
    const CGFloat acceptWidth = acceptAll->sizeThatFits({0, 42}).width;
    denyNonEssential->setFrame({0, 0, denyWidth, 42});
    acceptAll->setFrame({denyWidth + 20, 0, acceptWidth, 42});
    const CGFloat containerWidth = denyWidth + 20 + acceptWidth;
    buttonsContainer->setFrame({(width - containerWidth) / 2, bounds().height() - 25 - 42, containerWidth, 42});

    const CGFloat tableTop = divider->frame().maxY();
    // The table fills what remains, ending 10 points above the buttons. In a view 700 high the
    // buttons start at 633 and the divider ends at 63.5, which leaves a height of 559.5. A view
    // too short for that gets a height of zero.
    settingsTable->setFrame({20, tableTop, std::max<CGFloat>(0, width - 40),
                             std::max<CGFloat>(0, buttonsContainer->frame().minY() - 10 - tableTop)});
}

} // namespace Mivell
