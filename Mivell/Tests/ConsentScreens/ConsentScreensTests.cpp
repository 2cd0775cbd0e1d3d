/*
 * Drives the consent banner and settings through real taps on a simulated phone and checks frames,
 * recorded actions, stored choices and reference pictures. Most tests launch the app, register
 * trackers if they need them, show a route, and then alternate a tap with a wait, because an
 * action's effects arrive after the tap returns. The settings edit a local copy of the consents,
 * so the tests look at that copy, at the store and at the event client separately. Failures are
 * injected by listing action types in the recorder. The last test leaves the app out and calls the
 * route builders directly.
 */
#include "Mivell/Tests/ConsentScreens/ConsentScreensSupport.hpp"

#include "Platform/Dispatch/Thread.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <atomic>

using namespace ConsentScreensTests;

namespace {

// Route names are matched with their case: the same name with a capital B is rejected in a test
// below.
const std::string bannerRoute = "TrackingConsentScreen.banner";
const std::string settingsRoute = "TrackingConsentScreen.settings";

// Counts the runs of a consent callback and notes the thread of the latest one. The callback holds
// a plain pointer to this object, so the object must outlive each screen action that may still
// call it.
struct Called {
    std::atomic<int> count{0};
    std::atomic<bool> onMain{false};
    Mivell::TrackingConsentCallback callback() {
        return [this] {
            // Stored before the count goes up, so a test that has seen the count reach 1 can read
            // this value without a further wait.
            onMain = Dispatch::Thread::isMainThread();
            ++count;
        };
    }
};

class ConsentBanner : public ConsentScreens {
protected:
    // Launches a new app with the default state each time, so it does not suit a test that has
    // prepared its own state. The result is null if something other than the banner ends up in
    // front.
    std::shared_ptr<Mivell::TrackingConsentBannerVC> openBanner(Mivell::TrackingConsentCallback callback) {
        launch();
        show(bannerRoute, std::any(callback));
        return frontAs<Mivell::TrackingConsentBannerVC>();
    }
    // The banner must be front-most when this is called, because the cast result is used
    // unchecked.
    std::shared_ptr<Mivell::TrackingConsentBannerView> bannerView() {
        return frontAs<Mivell::TrackingConsentBannerVC>()->modellableView();
    }
};

class ConsentSettings : public ConsentScreens {
protected:
    // Looks up the front-most controller on every call, so it turns null once an alert covers the
    // settings. Tests that expect an alert keep the pointer beforehand.
    std::shared_ptr<Mivell::TrackingConsentSettingsVC> settings() { return frontAs<Mivell::TrackingConsentSettingsVC>(); }
    std::shared_ptr<Mivell::TrackingConsentSettingsView> settingsView() { return settings()->modellableView(); }
    // The table's row at `index` as the cell class.
    template <class Cell>
    std::shared_ptr<Cell> row(long index) {
        // The result is null when the row holds another cell class, so a test can also use this to
        // check which kind of row it is.
        return std::dynamic_pointer_cast<Cell>(settingsView()->settingsTable->tableView->cellForRow(UIKit::IndexPath::forRow(index, 0)));
    }
    // The consents in the screen's own copy, in tracker order, whether or not they have been
    // saved. If the settings are not in front, it records a failure naming the controller found
    // and returns an empty list, which lets the test go on instead of reading through null.
    std::vector<Consent> localConsents() {
        std::vector<Consent> out;
        if (!settings()) {
            const auto shown = front();
            const auto* shownScreen = shown.get();
            ADD_FAILURE() << "the settings are not in front: " << (shownScreen ? typeid(*shownScreen).name() : "nothing");
            return out;
        }
        for (const auto& t : settings()->localState().trackers) out.push_back(t.consent);
        return out;
    }
    template <class T>
    std::shared_ptr<const T> last() {
        // Null when no such action has been recorded, so callers assert on it before use.
        auto all = app->recorded->all<T>();
        return all.empty() ? nullptr : all.back();
    }
};

} // namespace

TEST_F(ConsentBanner, FramesOnAPhoneWithTheAppsConfiguration) {
    openBanner([] {});
    auto view = bannerView();
    ASSERT_TRUE(view && view->model());
    // The 14-point margin counts from the safe area: 44 + 14 gives y = 58.
    EXPECT_EQ(view->close->frame(), (UIKit::CGRect{14, 44 + 14, 36, 36}));
    EXPECT_DOUBLE_EQ(view->close->value(UIKit::UIControlState::normal()), 0.5);
    EXPECT_EQ(view->header->frame(), (UIKit::CGRect{0, 0, 375, 200}));
    EXPECT_DOUBLE_EQ(view->header->layer().cornerRadius, 200.0 / 9);
    // The buttons stack upwards from the bottom safe area. Customize starts at 812 - 34 - 10 - 23
    // = 745, and accept all at 745 - 10 - 48 = 687. With 30 points on each side the width is 375 -
    // 60 = 315.
    EXPECT_EQ(view->customize->frame(), (UIKit::CGRect{30, 812 - 34 - 10 - 23, 315, 23}));
    EXPECT_EQ(view->acceptAll->frame(), (UIKit::CGRect{30, 812 - 34 - 10 - 23 - 10 - 48, 315, 48}));
    EXPECT_EQ(view->title->frame().minY(), 225);
    EXPECT_EQ(view->content->frame().minY(), view->title->frame().maxY() + 16);
    // The text fills what is left between title and buttons, so it ends at 687 - 16 = 671.
    EXPECT_EQ(view->content->frame().maxY(), view->acceptAll->frame().minY() - 16);
    // Adding 1 to the match looks at a character inside the phrase rather than at its first one.
    EXPECT_EQ(view->content->attributedText().linkAt(view->content->text().find("privacy policy") + 1),
              "https://legal.test/privacy");
    expectPicture("banner-375");

    // Another configuration moves and shows the close button on the next pass.
    *config = {true, true, true, false, true};
    // Writing to the configuration tells the store nothing, so an action is dispatched to make the
    // banner take a new model.
    auto done = app->store->dispatch(std::make_shared<const Mivell::Legal::TrackingConsent::UI::HasShownPPAck>());
    ASSERT_TRUE(waitFor([&] { return !done.isPending(); }));
    ASSERT_TRUE(waitFor([&] { return bannerView()->model()->config.bannerIsCloseOnTheRight; }));
    // The new model alone does not move the button; its frame is only compared after a layout
    // pass. From the right edge, x is 375 - 14 - 36 = 325.
    view->layoutIfNeeded();
    EXPECT_EQ(view->close->frame(), (UIKit::CGRect{375 - 14 - 36, 58, 36, 36}));
    EXPECT_DOUBLE_EQ(view->close->value(UIKit::UIControlState::normal()), 1.0);
}

// Opened before the backend delivered the privacy notice, the banner and the
// settings show their texts without the link; the link comes with the notice.
TEST_F(ConsentBanner, BeforeThePrivacyNoticeArrivedTheTextsShowWithoutTheLink) {
    TestState noNotice;
    // The notice is replaced by an empty late-initialised value, and the next line makes sure it
    // really counts as absent; otherwise the missing link would prove nothing.
    noNotice.mivell.legal().privacyNotice = Mornel::LateInit<Mivell::Models::Legal::PrivacyNotice>();
    ASSERT_FALSE(noNotice.mivell.legal().privacyNotice.isPresent());
    launch(noNotice);
    registerTwoTrackers();
    // Shown on this launch: opening it through openBanner would launch again
    // with the default state, which holds a notice.
    show(bannerRoute, std::any(Mivell::TrackingConsentCallback([] {})));
    auto content = bannerView()->content;
    const auto at = content->text().find("privacy policy");
    // Checked first because a missing phrase would make the position below meaningless, and "no
    // link" has to mean plain text that is present.
    ASSERT_NE(at, std::string::npos) << content->text();
    EXPECT_EQ(content->attributedText().linkAt(at + 1), std::nullopt);

    tapView(*bannerView()->customize);
    const auto settings = [&] { return frontAs<Mivell::TrackingConsentSettingsVC>(); };
    // The settings can be front-most while still being presented, so the wait also covers the end
    // of the presentation before any cell is read.
    ASSERT_TRUE(waitFor([&] { return settings() != nullptr && !settings()->isBeingPresented(); }));
    auto description = std::dynamic_pointer_cast<Mivell::DescriptionCell>(
        settings()->modellableView()->settingsTable->tableView->cellForRow(UIKit::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(description && description->model());
    const auto& shown = description->descriptionTextView->attributedText();
    const auto link = shown.string().find("privacy policy");
    ASSERT_NE(link, std::string::npos) << shown.string();
    EXPECT_EQ(shown.linkAt(link + 1), std::nullopt);
}

// Same height and safe areas as the phone, so only the width differs from the other banner tests.
class WideConsentBanner : public ConsentScreens {
protected:
    WideConsentBanner() : ConsentScreens(1024) {}
};

TEST_F(WideConsentBanner, ButtonsAreCappedAndCentredOnAWideScreen) {
    launch();
    show(bannerRoute, std::any(Mivell::TrackingConsentCallback([] {})));
    auto view = frontAs<Mivell::TrackingConsentBannerVC>()->modellableView();
    // The width stops at 490 points and the rest is split evenly: (1024 - 490) / 2 = 267 on each
    // side. The vertical position, 812 - 34 - 33 = 745, equals the phone's.
    EXPECT_EQ(view->customize->frame(), (UIKit::CGRect{(1024 - 490) / 2.0, 812 - 34 - 33, 490, 23}));
    EXPECT_LE(view->acceptAll->frame().width(), 490);
    EXPECT_EQ(view->acceptAll->frame().maxY(), view->customize->frame().minY() - 10);
    expectPicture("banner-1024");
}

TEST_F(ConsentBanner, ButtonsSendTheirEventThenTheirAction) {
    Called called;
    auto callback = called.callback();
    auto banner = openBanner(callback);
    // The opening event has to be in before the loop clears the recording; if it came later it
    // would mix with the actions of the first tap.
    ASSERT_TRUE(waitFor([&] { return app->recorded->all<TC::Track::BannerOnOpen>().size() == 1; }));
    auto view = bannerView();

    struct Case {
        std::shared_ptr<UIKit::UIView> button;
        TC::TrackersToEnable::Kind kind;
    };
    app->recorded->failing = {&typeid(TC::UI::SaveAndClose)}; // the screens stay: only the order is looked at
    for (const auto& c : {Case{view->close, TC::TrackersToEnable::Kind::denyAll},
                          Case{view->acceptAll, TC::TrackersToEnable::Kind::acceptAll}}) {
        // Clearing before each tap lets the checks below expect exactly one save and one event for
        // this button.
        app->recorded->actions.clear();
        tapView(*c.button);
        ASSERT_TRUE(waitFor([&] { return app->recorded->all<TC::UI::SaveAndClose>().size() == 1; }));
        // Both go out from the tap; the store runs side effects side by side,
        // so only the set is looked at here.
        EXPECT_TRUE(waitFor([&] {
            return app->recorded->all<TC::Track::BannerDidTapClose>().size() +
                       app->recorded->all<TC::Track::BannerDidTapAcceptAll>().size() ==
                   1;
        }));
        // Close counts as denying everything, not as leaving the choice open.
        EXPECT_EQ(app->recorded->all<TC::UI::SaveAndClose>()[0]->trackersToEnable.kind, c.kind);
    }
    // The sum in the loop would accept either event. Nothing has been cleared since the accept all
    // tap, so this pins down that the last event was the right one.
    EXPECT_TRUE(waitFor([&] { return app->recorded->all<TC::Track::BannerDidTapAcceptAll>().size() == 1; }));

    // Customize opens the settings over the banner with the same callback.
    tapView(*view->customize);
    ASSERT_TRUE(waitFor([&] { return frontAs<Mivell::TrackingConsentSettingsVC>() != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return app->recorded->all<TC::Track::BannerDidTapCustomize>().size() == 1; }));
    auto settings = frontAs<Mivell::TrackingConsentSettingsVC>();
    EXPECT_EQ(settings->presentingViewController(), banner);
    // Called by hand: the saves above were made to fail and did not run it, so a count of exactly
    // 1 shows that the settings were handed the banner's callback.
    settings->localState().trackingConsentCallback();
    EXPECT_EQ(called.count, 1) << "the settings hold the banner's callback";
}

TEST_F(ConsentSettings, CustomiseToggleConfirmSavesAndClosesBoth) {
    launch();
    registerTwoTrackers();
    Called called;
    show(bannerRoute, std::any(called.callback()));
    tapView(*frontAs<Mivell::TrackingConsentBannerVC>()->modellableView()->customize);
    ASSERT_TRUE(waitFor([&] { return settings() != nullptr && !settings()->isBeingPresented(); }));
    expectPicture("settings-collapsed");

    // Rows: description, basic, analytics, profiling; nothing decided yet.
    ASSERT_EQ(settingsView()->model()->privacySettingsTableViewVM.cells.size(), 4u);
    // Row 3 is the profiling category. Its switch is off while its tracker is undecided, just as
    // it would be after a refusal.
    auto profiling = row<Mivell::ExpandableCell>(3);
    ASSERT_TRUE(profiling);
    EXPECT_FALSE(profiling->toggle->isOn());
    tapView(*profiling->expandButton);
    ASSERT_TRUE(waitFor([&] { return settings()->localState().isProfilingExpanded; }));
    // Fetched again because the update may have given the row another cell; the earlier pointer
    // could show the old state.
    profiling = row<Mivell::ExpandableCell>(3);
    ASSERT_EQ(profiling->subCells.size(), 1u);
    EXPECT_FALSE(profiling->subCells[0]->isHidden());
    tapView(*profiling->subCells[0]->toggle);
    // Only the tapped tracker changes. The analytics one stays undecided, which matters for what
    // confirm sends below.
    ASSERT_TRUE(waitFor([&] { return localConsents() == std::vector{Consent::undefined, Consent::accepted}; }));
    EXPECT_TRUE(row<Mivell::ExpandableCell>(3)->toggle->isOn()) << "the category follows its tracker";
    expectPicture("settings-profiling-expanded");
    EXPECT_TRUE(app->recorded->all<TC::SavePreferences>().empty()) << "nothing is saved before confirm";

    tapView(*settingsView()->confirm);
    // The callback serves as the sign that saving and closing are done; the checks on the front
    // screen and the stored values rely on this wait.
    ASSERT_TRUE(waitFor([&] { return called.count == 1; }));
    EXPECT_TRUE(called.onMain);
    EXPECT_TRUE(std::dynamic_pointer_cast<HostVC>(front())) << "both consent screens are gone";
    EXPECT_TRUE(waitFor([&] { return app->recorded->all<TC::Track::SettingsDidTapConfirm>().size() == 1; }));
    const auto save = last<TC::UI::SaveAndClose>();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->trackersToEnable,
              TC::TrackersToEnable::custom({{"analytics.firebase", false}, {"profiling.qfx", true}}))
        << "an undecided tracker is sent as false";
    // The same two values are checked at three places: in the action, at the event client and in
    // the trackers' behaviours. A refusal reaches the behaviour as a call with false, not as a
    // missing call.
    const Mornel::JSONValue stored = tavlo().storedPrivacySettings();
    const Mornel::JSONValue expected(Mornel::JSONValue::Object{{"analytics.firebase", false}, {"profiling.qfx", true}});
    EXPECT_EQ(stored, expected);
    {
        // The inner scope releases this mutex before the client's mutex is taken, so the two are
        // not held together.
        std::lock_guard lock(behaviourMutex);
        EXPECT_EQ(behaviourCalls, (std::vector<std::pair<std::string, bool>>{{"analytics.firebase", false},
                                                                              {"profiling.qfx", true}}));
    }
    std::lock_guard lock(tavlo().mutex);
    ASSERT_FALSE(tavlo().userActions.empty());
    EXPECT_EQ(tavlo().userActions.back().first, "privacy_settings_updated");
    // The last event being the update does not rule out a repeated "done" event, so that one is
    // counted over the whole list.
    EXPECT_EQ(std::count_if(tavlo().userActions.begin(), tavlo().userActions.end(),
                            [](const auto& a) { return a.first == "privacy_settings_done"; }),
              1);
}

TEST_F(ConsentSettings, BottomActionsDefinitiveOrLocal) {
    launch();
    registerTwoTrackers();
    // Set before the settings open. In this mode the bottom buttons edit the local copy and leave
    // the saving to confirm.
    config->settingsAreBottomActionDefinitive = false;
    show(settingsRoute, {});
    tapView(*settingsView()->acceptAll);
    ASSERT_TRUE(waitFor([&] { return localConsents() == std::vector{Consent::accepted, Consent::accepted}; }));
    EXPECT_TRUE(row<Mivell::ExpandableCell>(2)->toggle->isOn());
    EXPECT_TRUE(row<Mivell::ExpandableCell>(3)->toggle->isOn());
    tapView(*settingsView()->denyNonEssential);
    // Denying after accepting all proves that the button overwrites decided consents too. It also
    // leaves the copy at denied, which the last check of this test depends on.
    ASSERT_TRUE(waitFor([&] { return localConsents() == std::vector{Consent::denied, Consent::denied}; }));
    EXPECT_TRUE(app->recorded->all<TC::UI::SaveAndClose>().empty());
    EXPECT_FALSE(settings()->isDismissingExplicitly);
    EXPECT_TRUE(waitFor([&] { return app->recorded->all<TC::Track::SettingsDidTapAcceptAll>().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return app->recorded->all<TC::Track::SettingsDidTapDenyNonEssential>().size() == 1; }));

    // Definitive: the event, then the save with accept all; the copy stays.
    config->settingsAreBottomActionDefinitive = true;
    app->recorded->failing = {&typeid(TC::UI::SaveAndClose)};
    // Kept now because the alert will be front-most after the failure, and settings() would then
    // return null.
    auto screen = settings();
    tapView(*settingsView()->acceptAll);
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<TC::UI::SaveAndClose>().empty(); }));
    EXPECT_EQ(app->recorded->all<TC::UI::SaveAndClose>()[0]->trackersToEnable, TC::TrackersToEnable::acceptAll());
    // Two, because the recording still holds the event from the local accept all tap.
    EXPECT_TRUE(waitFor([&] { return app->recorded->all<TC::Track::SettingsDidTapAcceptAll>().size() == 2; }));
    // The failed save is told; the screen stays with its copy.
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<UIKit::UIAlertController>(front()) != nullptr; }));
    EXPECT_EQ(front()->presentingViewController(), screen);
    // Still denied from the local part: a definitive accept all sends its choice with the action
    // and does not write it into the copy.
    for (const auto& tracker : screen->localState().trackers) EXPECT_EQ(tracker.consent, Consent::denied);
}

TEST_F(ConsentSettings, AFailedSaveKeepsTheScreenClearsTheFlagAndTellsTheUser) {
    launch();
    registerTwoTrackers();
    show(settingsRoute, {});
    // Failing the inner save rather than SaveAndClose lets SaveAndClose itself run and meet the
    // error.
    app->recorded->failing = {&typeid(TC::SavePreferences)};
    auto screen = settings();
    tapView(*settingsView()->confirm);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<UIKit::UIAlertController>(front()) != nullptr; }));
    EXPECT_EQ(screen->presentedViewController(), front()) << "the alert is over the settings, which stay";
    // While this flag is set a dismissal counts as the screen's own. Left set after a failed save,
    // it would hide the swipe event checked at the end.
    EXPECT_FALSE(screen->isDismissingExplicitly);
    auto alert = std::dynamic_pointer_cast<UIKit::UIAlertController>(front());
    EXPECT_NE(alert->message().value_or("").find("The request failed"), std::string::npos);

    // A later swipe-down is reported again.
    app->recorded->actions.clear();
    // The alert goes first, without animation, so that the dismissal after it concerns the
    // settings alone.
    alert->dismiss(false);
    screen->presentingViewController()->dismiss(true);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<HostVC>(front()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<TC::Track::SettingsDidSwipeDownToDismiss>().empty(); }));
}

TEST_F(ConsentSettings, SwipeDownSendsOnlyItsEventAndCancelSendsNone) {
    launch();
    registerTwoTrackers();
    Called called;
    show(settingsRoute, std::any(called.callback()));
    auto category = row<Mivell::ExpandableCell>(2);
    // Makes an unsaved edit, so that the test can show below that a swipe throws it away.
    tapView(*category->toggle);
    ASSERT_TRUE(waitFor([&] { return localConsents()[0] == Consent::accepted; }));
    // Drops the launch, registration and opening actions; the exact count after the swipe would
    // otherwise include them.
    app->recorded->actions.clear();
    // The sheet pulled down: the presenter dismisses it.
    front()->presentingViewController()->dismiss(true);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<HostVC>(front()) != nullptr; }));
    // Gives late actions a second of phone time to appear. Without it the count of one could hold
    // merely because a second action had not arrived yet.
    runner.advance(1);
    ASSERT_TRUE(waitFor([&] { return !app->recorded->actions.empty(); }));
    EXPECT_EQ(app->recorded->actions.size(), 1u);
    EXPECT_TRUE(dynamic_cast<const TC::Track::SettingsDidSwipeDownToDismiss*>(app->recorded->actions[0].get()));
    EXPECT_EQ(called.count, 0);
    // The store never saw the edit, and reopening builds a new local copy from it, so both
    // trackers are undecided again.
    EXPECT_EQ(state()->mivell.legal().trackingConsent.trackers[0].consent, Consent::undefined) << "edits are dropped";

    // Reopened: the store's consents again; cancel hides without the swipe event.
    show(settingsRoute, {});
    EXPECT_EQ(localConsents(), (std::vector{Consent::undefined, Consent::undefined}));
    app->recorded->actions.clear();
    tapView(*settingsView()->cancel);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<HostVC>(front()) != nullptr; }));
    // The absence of the swipe event is only worth checking once the closing animation and its
    // follow-up work have had time to run.
    runner.advance(1);
    runner.settle();
    EXPECT_TRUE(waitFor([&] { return app->recorded->all<TC::Track::SettingsDidTapCancel>().size() == 1; }));
    EXPECT_EQ(app->recorded->all<Sardel::Hide>().size(), 1u);
    EXPECT_TRUE(app->recorded->all<TC::Track::SettingsDidSwipeDownToDismiss>().empty());
}

TEST_F(ConsentSettings, RowsTrackerSwitchesAndTheInfoAlert) {
    TestState state = setUpState();
    // The trackers are written straight into the state, without registration, which gives one
    // category two trackers and leaves profiling with none. A category without trackers gets no
    // row, hence 3 cells instead of 4.
    auto& trackers = state.mivell.legal().trackingConsent.trackers;
    for (const char* id : {"analytics.a", "analytics.b"})
        trackers.push_back({{id, std::string("Kit ") + id, Category::analytics, "Counts visits.", ""}, {}, Consent::undefined});
    launch(state);
    show(settingsRoute, {});
    ASSERT_EQ(settingsView()->model()->privacySettingsTableViewVM.cells.size(), 3u) << "description, basic, analytics";
    EXPECT_TRUE(row<Mivell::DescriptionCell>(0));
    EXPECT_TRUE(row<Mivell::BasicCell>(1));

    tapView(*row<Mivell::ExpandableCell>(2)->expandButton);
    ASSERT_TRUE(waitFor([&] { return settings()->localState().isAnalyticsExpanded; }));
    tapView(*row<Mivell::ExpandableCell>(2)->subCells[1]->toggle);
    ASSERT_TRUE(waitFor([&] { return localConsents() == std::vector{Consent::undefined, Consent::accepted}; }));
    // One accepted tracker is enough to switch the category on, while the other tracker's switch
    // stays off.
    EXPECT_TRUE(row<Mivell::ExpandableCell>(2)->toggle->isOn());
    EXPECT_FALSE(row<Mivell::ExpandableCell>(2)->subCells[0]->toggle->isOn());
    // With the category on and its trackers mixed, a tap switches it off and denies both,
    // including the one that was undecided.
    tapView(*row<Mivell::ExpandableCell>(2)->toggle);
    ASSERT_TRUE(waitFor([&] { return localConsents() == std::vector{Consent::denied, Consent::denied}; }));
    tapView(*row<Mivell::ExpandableCell>(2)->expandButton);
    ASSERT_TRUE(waitFor([&] { return !settings()->localState().isAnalyticsExpanded; }));
    // The sub-cell still exists after collapsing; it is hidden rather than removed.
    EXPECT_TRUE(row<Mivell::ExpandableCell>(2)->subCells[0]->isHidden());

    // Expanded again because the info button belongs to a sub-cell, which is hidden while the
    // category is collapsed.
    tapView(*row<Mivell::ExpandableCell>(2)->expandButton);
    ASSERT_TRUE(waitFor([&] { return settings()->localState().isAnalyticsExpanded; }));
    tapView(*row<Mivell::ExpandableCell>(2)->subCells[0]->infoButton);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<UIKit::UIAlertController>(front()) != nullptr; }));
    auto alert = std::dynamic_pointer_cast<UIKit::UIAlertController>(front());
    EXPECT_EQ(alert->alertTitle(), "Kit analytics.a");
    // The description comes first, then a blank line and the retention label; this tracker's empty
    // retention leaves nothing after the label.
    EXPECT_EQ(alert->message(), "Counts visits.\n\nRetention:\n") << "an empty retention keeps its label";
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "Close");
}

TEST_F(ConsentSettings, RouteBuildersTakeTheStatesTrackersAtTheRequest) {
    launch();
    registerTwoTrackers();
    show(settingsRoute, {});
    const auto open = settings()->localState().trackers;
    EXPECT_EQ(open.size(), 2u);
    // An empty context is valid for the settings, unlike the banner, which insists on a callback.
    EXPECT_FALSE(settings()->localState().trackingConsentCallback) << "no context: no callback";
    EXPECT_EQ(settings()->modalPresentationStyle, UIKit::UIModalPresentationStyle::automatic);
    EXPECT_FALSE(Mivell::trackingConsentScreenFromString("TrackingConsentScreen.Banner").has_value());
}

using ConsentRoutesDeathTest = ConsentScreens;

// GoogleTest runs suites whose names end in DeathTest before the others. The test never launches
// the app, so it needs a store and an adoption of its own.
TEST_F(ConsentRoutesDeathTest, WrongContextsStopTheProgram) {
    auto store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{}, [] { return setUpState(); },
                                         [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Dependencies>(); });
    Mivell::TrackingConsentAdoption adoption = [this](const Vornic::AnyState& s) -> std::shared_ptr<const Mivell::AnyStateWithTrackingConsent> {
        return std::make_shared<const TestConsent>(Vornic::stateAs<TestState>(s), *config);
    };
    auto build = [](const Sardel::NavigationInstruction& instruction, std::any context) {
        // Calls the builder without any navigation, so a fatal stop can only come from building
        // the controller. It expects a Present instruction; std::get throws for another kind.
        return std::get<Sardel::NavigationInstruction::Present>(instruction.kind).builder(context);
    };
    const auto banner = Mivell::TrackingConsentScreenRoutes::bannerRoute(store, adoption);
    const auto settings = Mivell::TrackingConsentScreenRoutes::settingsRoute(store, adoption);
    // For the banner a missing context is as fatal as one of the wrong type, here an int.
    ZAVE_EXPECT_FATAL(build(banner, {}), "Context should be a TrackingConsentCallback");
    ZAVE_EXPECT_FATAL(build(banner, std::any(3)), "Context should be a TrackingConsentCallback");
    // Optional covers only an absent callback: a context of another type still stops the program.
    ZAVE_EXPECT_FATAL(build(settings, std::any(std::string("x"))), "Context should be an optional TrackingConsentCallback");
    // The counterpart with a proper callback shows that the stops above come from the context and
    // not from the store or the adoption.
    auto controller = build(banner, std::any(Mivell::TrackingConsentCallback([] {})));
    EXPECT_EQ(controller->modalPresentationStyle, UIKit::UIModalPresentationStyle::overFullScreen);
}
