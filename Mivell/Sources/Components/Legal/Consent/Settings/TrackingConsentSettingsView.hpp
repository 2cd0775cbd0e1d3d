/*
 * Holds what the privacy settings screen edits, shows and reports. The local state carries the
 * unsaved answers, make joins it with the app state into a model, and the view receives that model
 * through update. Input goes the other way, out through the function members, which name the
 * action and, for rows, the category or tracker concerned. For a toggle to last it has to reach
 * the local state, because the next model is computed from there.
 */
#pragma once

#include "Mivell/Sources/Components/Legal/Consent/Settings/ConsentSettingsTable.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentConfig.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"
#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Mivell {

// The consents being edited, apart from the store until saved.
struct TrackingConsentSettingsLocalState {
    TrackingConsentCallback trackingConsentCallback; // empty: none
    // A copy of its own, so edits here leave the store's trackers as they are until they are
    // saved.
    TrackingConsentState::Trackers trackers;
    bool isAnalyticsExpanded = false;
    bool isProfilingExpanded = false;
};

// A plain value with all the view needs, so drawing it takes no access to the store.
struct TrackingConsentSettingsVM {
    TrackingConsentConfig config;
    TrackingConsentStyle style;
    // This flag and the next have no default: code that builds a model without make has to set
    // both, or they may hold indeterminate values.
    bool isAnalyticsSettingsEnabled;
    bool isProfilingSettingsEnabled;
    std::optional<Foundation::URL> privacyPolicyURL;
    SettingsTableViewContainerVM privacySettingsTableViewVM;

    // The rows: description, basic, then a category row for each category
    // that has a local tracker (analytics first).
    static TrackingConsentSettingsVM make(const AnyStateWithTrackingConsent& state,
                                          const TrackingConsentSettingsLocalState& local);
    // Compares member by member, the table's rows included, so a change in one row makes two
    // models unequal. A new member joins the comparison by itself but needs an equality of its
    // own.
    friend bool operator==(const TrackingConsentSettingsVM&, const TrackingConsentSettingsVM&) = default;
};

// The privacy settings: a top bar with cancel, title and confirm, the table of
// rows, and the accept-all and deny buttons at the bottom.
class TrackingConsentSettingsView : public Sardel::ModellableView<TrackingConsentSettingsVM> {
public:
    using Category = TrackingConsentState::TrackerCategory;
    using Tracker = TrackingConsentState::Tracker;

    // The subviews are created by these initialisers, so they exist before setup runs.
    std::shared_ptr<UIKit::UIView> topBar = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> divider = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIButton> cancel = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<SardelElements::ImageButton> confirm = std::make_shared<SardelElements::ImageButton>();
    std::shared_ptr<UIKit::UIView> buttonsContainer = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIButton> acceptAll = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<UIKit::UIButton> denyNonEssential = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<SettingsTableViewContainer> settingsTable = Sardel::makeView<SettingsTableViewContainer>();

    // The handlers start empty, and calling an empty std::function throws std::bad_function_call,
    // so each must be assigned or tested before it is called.
    std::function<void()> didTapCancel;
    std::function<void()> didTapConfirm;
    std::function<void()> didTapAcceptAll;
    std::function<void()> didTapDenyNonEssential;
    std::function<void(bool)> didToggleBasicCell;
    // One handler serves the rows of both categories; the first argument tells them apart.
    std::function<void(Category, bool)> didToggleExpandableCell;
    std::function<void(Category)> didTapExpandSubCells;
    // The tracker comes by reference, so a handler that needs it after the call must keep a copy.
    std::function<void(const Tracker&, bool)> didToggleSubCell;
    std::function<void(const TrackingConsentState::TrackerInfo&)> didTapSubCellInfoButton;

    void setup() override;
    void update(const std::optional<TrackingConsentSettingsVM>& oldModel) override;
    void layoutSubviews() override;
};

} // namespace Mivell
