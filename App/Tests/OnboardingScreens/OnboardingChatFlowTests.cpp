// The chat through the phone: typed text and taps, the steps' cells and
// frames, the scrolling, the keyboard, going back, the transitions between
// steps, and a new user's way from the welcome screen to the main app.
#include "App/Tests/OnboardingScreens/OnboardingScreensSupport.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/UI/CoursePicker/CardDetail/CardDetailVC.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"
#include "Platform/UIKit/Views/UIResponder.hpp"

using namespace OnboardingScreensTests;
using Onboarding::OnboardingChatVC;
using Onboarding::OnboardingChatView;

namespace {

bool isFirstResponder(const UIKit::UIResponder& responder) { return responder.isFirstResponder(); }

// Returns the positions in ascending order, so the result compares directly with the lists in the
// test tables. Any alpha above zero counts as shown, even a cell that is only partly faded in.
std::vector<int> visibleMessages(const OnboardingChatView& view) {
    std::vector<int> shown;
    for (int i = 0; i < 15; ++i)
        if (view.messageCells()[std::size_t(i)]->alpha() > 0) shown.push_back(i);
    return shown;
}

std::string bubbleId(const OnboardingChatView& view, int position) {
    return Prestal::id(*view.messageCells()[std::size_t(position)]->textBubble()->container());
}

} // namespace

class OnboardingChatFlow : public OnboardingScreens {
protected:
    // Waits until the chat at `step` is the root and its transition ended.
    void expectChatAt(Step step) {
        // The root may still be another screen, so chat() is tested for null before its state is
        // read. A failed ASSERT leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_TRUE(waitFor([&] { return chat() && chat()->localState().state == step; })) << int(step);
        // The local state takes the new step before the transition is over. Time is therefore
        // moved on first, and only then is the reached step checked.
        runner.advance(0.3);
        runner.settle();
        ASSERT_TRUE(waitFor([&] { return reachedStep() == step; }));
    }
    void picture(const std::string& name) { expectMatchesReference(*root()->view(), name, 1); }
    // Fetches the view anew on each call, because moving to another step replaces the chat
    // controller. A view kept from an earlier step would be the outgoing one.
    std::shared_ptr<OnboardingChatView> view() { return chat()->modellableView(); }
    // Taps the item of a collection inside a chat cell.
    void tapItem(UIKit::UICollectionView& collection, long item) {
        // The collection gives a cell only for an item it currently shows, so the pointer is
        // checked before the tap.
        auto cell = collection.cellForItem({0, item});
        ASSERT_TRUE(cell) << item;
        tapView(*cell);
    }
};

// Each answer is given on the cell of the step reached just before, so the order of the blocks
// matters. The answers are checked together at the end, in the stored user data.
TEST_F(OnboardingChatFlow, NewUserGoesFromTheWelcomeScreenThroughEveryStepToTheMainApp) {
    launch(setUpState());
    runner.advance(0.6);
    picture("welcome");
    ASSERT_TRUE(driver.tap("onboarding.getStarted"));
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<Onboarding::OnboardingPickCoachVC>(root()) != nullptr; }));
    runner.advance(0.3);
    picture("coach-picker");
    ASSERT_TRUE(driver.tap("onboarding.coach.2"));
    // The coach identifiers count from 0, so "onboarding.coach.2" is the third coach. Continue is
    // tapped only after the choice has reached the state.
    ASSERT_TRUE(waitFor([&] { return state()->userData.onboarding.chosenCoach == Models::Coach::thirdCoach; }));
    runner.advance(0.3);
    picture("coach-picker-chosen");
    ASSERT_TRUE(driver.tap("onboarding.continue"));
    expectChatAt(Step::coachSelected);

    // Name: typed after the keyboard came up, confirmed with return, trimmed.
    runner.advance(OnboardingChatView::keyboardDelay);
    ASSERT_TRUE(driver.type("  Ada Lovelace "));
    runner.settle();
    picture("chat-1-name");
    ASSERT_TRUE(driver.pressReturn());
    expectChatAt(Step::nameSet);
    // The two spaces in front and the one behind are gone, and the space inside the name has
    // become a no-break space.
    EXPECT_EQ(state()->userData.onboarding.name, "Ada\u00A0Lovelace");
    picture("chat-2-gender");

    tapItem(*view()->genderSelectionCell()->collectionView(), 1);
    expectChatAt(Step::genderSet);
    picture("chat-3-birth-year");
    auto& picker = *view()->birthYearSelectionCell()->picker();
    // The wheel starts at 1900, so 1990 is row 90.
    const long row = 1990 - 1900;
    picker.selectRow(row, 0, false);
    // Turning the wheel from code and telling the cell about it are two separate calls. The second
    // one carries the year into the chat, and the settle after it lets the confirm button become
    // enabled before it is tapped.
    view()->birthYearSelectionCell()->didSelectRow(picker, row, 0);
    runner.settle();
    tapView(*view()->birthYearSelectionCell()->actionButton());
    expectChatAt(Step::birthYearSet);
    picture("chat-4-level");

    tapItem(*view()->selectExperienceCell()->collectionView(), 0);
    expectChatAt(Step::experienceSet);
    picture("chat-5-class-attended");

    tapItem(*view()->classAttendedCell()->collectionView(), 1);
    expectChatAt(Step::classAttendedSet);
    picture("chat-6-course");

    tapItem(*view()->pickCourseCell()->collectionView(), 0);
    expectChatAt(Step::coursePicked);
    picture("chat-7-length");

    // Items count from 0, so item 2 is the 60 minute class checked below. In the same way item 1
    // was male and then "not attended", and item 0 was beginner and then the "calm" course.
    tapItem(*view()->classDurationCell()->collectionView(), 2);
    expectChatAt(Step::classDurationSet);
    picture("chat-8-done");

    tapView(*view()->closeOnboardingButton());
    // Closing the chat sets off several actions. Waiting for all three outside ones makes sure the
    // user data below is read after the work that they follow.
    ASSERT_TRUE(waitFor([&] { return app->recorded->outsideNames().size() == 3; }));
    const auto& user = state()->userData;
    EXPECT_TRUE(user.onboarding.passed);
    EXPECT_EQ(user.onboarding.chosenCoach, Models::Coach::thirdCoach);
    EXPECT_EQ(user.onboarding.gender, Models::OnboardingData::Gender::male);
    EXPECT_EQ(user.onboarding.birthYear, 1990);
    EXPECT_EQ(user.onboarding.level, Models::UserLevel::beginner);
    EXPECT_EQ(user.onboarding.classAttended, false);
    EXPECT_EQ(user.onboarding.classDuration, Models::ClassDuration::m60);
    EXPECT_EQ(user.courses->currentCourseFocusId, ContentID("calm"));
    // The count is asserted first because at() throws when the key is missing.
    ASSERT_EQ(user.courses->startedCourses.wrappedValue.count(ContentID("calm")), 1u);
    EXPECT_EQ(user.courses->startedCourses.wrappedValue.at(ContentID("calm")).classDuration, Models::ClassDuration::m60);
    EXPECT_EQ(user.reminderPreferences.reminderHours, 18);
    EXPECT_FALSE(user.reminderPreferences.remindersEnabled);
    // The comparison covers the order as well as the names, so the app may load only after the
    // class generation was requested.
    EXPECT_EQ(app->recorded->outsideNames(),
              (std::vector<std::string>{"TrackOnboardingTosAccepted", "GenerateCourseClassIfNeeded", "LoadApp"}));
    // This action is not among the outside names above, so it is counted by its type.
    EXPECT_EQ(app->recorded->all<LegalLogic::SendLegalUpdate>().size(), 1u);
}

TEST_F(OnboardingChatFlow, EachStepShowsItsCellsAndScrollsToItsNewestQuestion) {
    struct Case {
        Step step;
        std::vector<int> messages;
        // A function and not a view, because every case opens a chat of its own and the cell has
        // to come from that one.
        std::function<std::shared_ptr<UIKit::UIView>(const OnboardingChatView&)> answer;
    };
    // Each step adds the user's last answer and the next question to the messages. Position 11
    // never appears in the lists: the card of the chosen course is shown there in place of a text
    // message.
    const std::vector<Case> cases{
        {Step::coachSelected, {0}, [](const OnboardingChatView& v) { return v.nameSelectionCell(); }},
        {Step::nameSet, {0, 1, 2}, [](const OnboardingChatView& v) { return v.genderSelectionCell(); }},
        {Step::genderSet, {0, 1, 2, 3, 4}, [](const OnboardingChatView& v) { return v.birthYearSelectionCell(); }},
        {Step::birthYearSet, {0, 1, 2, 3, 4, 5, 6}, [](const OnboardingChatView& v) { return v.selectExperienceCell(); }},
        {Step::experienceSet, {0, 1, 2, 3, 4, 5, 6, 7, 8}, [](const OnboardingChatView& v) { return v.classAttendedCell(); }},
        {Step::classAttendedSet, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, [](const OnboardingChatView& v) { return v.pickCourseCell(); }},
        {Step::coursePicked, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12},
         [](const OnboardingChatView& v) { return v.classDurationCell(); }},
        {Step::classDurationSet, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14},
         [](const OnboardingChatView& v) { return v.closeOnboardingButton(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        auto screen = openChat(c.step);
        ASSERT_TRUE(screen);
        auto v = screen->modellableView();
        EXPECT_EQ(visibleMessages(*v), c.messages);
        auto answer = c.answer(*v);
        EXPECT_EQ(answer->alpha(), 1);
        // Counts all eight possible answer cells, so a cell left over from another step fails the
        // test even when the right one is visible.
        int answersShown = 0;
        for (const std::shared_ptr<UIKit::UIView>& cell :
             std::initializer_list<std::shared_ptr<UIKit::UIView>>{v->nameSelectionCell(), v->genderSelectionCell(),
                                                                   v->birthYearSelectionCell(), v->selectExperienceCell(),
                                                                   v->classAttendedCell(), v->pickCourseCell(),
                                                                   v->classDurationCell(), v->closeOnboardingButton()})
            answersShown += cell->alpha() > 0;
        EXPECT_EQ(answersShown, 1);
        // The card stays from the course choice onwards. Comparing raw values relies on the steps
        // being numbered in the order of the chat.
        EXPECT_EQ(v->selectedCourseCell()->alpha(), Models::rawValue(c.step) >= Models::rawValue(Step::coursePicked) ? 1 : 0);
        // The cells follow each other without gaps; the answer 10 under its question.
        const auto& cells = v->messageCells();
        // The first message starts 10 below a top margin of 44. The same 44 is taken off in the
        // scroll offset below, which puts the newest question right under that margin.
        EXPECT_EQ(cells[0]->frame().minY(), 44 + 10);
        // Here i is a cell position and not an entry of the list. At coursePicked the 12 entries
        // take the loop up to cell 11, the invisible one, which must keep its place in the chain
        // too.
        for (int i = 1; i < int(c.messages.size()); ++i)
            EXPECT_DOUBLE_EQ(cells[std::size_t(i)]->frame().minY(), cells[std::size_t(i - 1)]->frame().maxY()) << i;
        const int question = Onboarding::newestQuestionPosition(c.step);
        // The last step has no question to answer, so the close button is measured from message 14
        // and with a wider gap of 30.
        const double answerTop = c.step != Step::classDurationSet ? cells[std::size_t(question)]->frame().maxY() + 10
                                                                   : cells[14]->frame().maxY() + 30;
        EXPECT_DOUBLE_EQ(answer->frame().minY(), answerTop);
        // Content and scrolling.
        const auto height = v->contentHeight(*v->model(), 375);
        EXPECT_EQ(v->scrollView()->contentSize().height, height);
        // The question is scrolled to the top margin, but never past the end of the content. With
        // a height of 1000 and the question at 600 the offset is min(188, 556) = 188; with a
        // height of 700 it is 0.
        const double expectedOffset =
            std::min(std::max(height - 812.0, 0.0), cells[std::size_t(question)]->frame().minY() - 44);
        EXPECT_DOUBLE_EQ(v->scrollView()->contentOffset().y, expectedOffset);
        if (c.step == Step::coursePicked) {
            // The card takes the invisible message 11's place; 12 follows.
            EXPECT_DOUBLE_EQ(cells[11]->frame().height(), 186);
            EXPECT_DOUBLE_EQ(v->selectedCourseCell()->frame().minY(), cells[10]->frame().maxY() + 10);
            // The card starts 10 below message 10 and needs 160, which makes 170. The invisible
            // cell reserves 186, so 16 remain before message 12.
            EXPECT_LE(v->selectedCourseCell()->frame().minY() + 160, cells[12]->frame().minY());
        }
        if (c.step == Step::classDurationSet) {
            EXPECT_GE(v->closeOnboardingButton()->frame().width(), 231);
        }
    }
}

TEST_F(OnboardingChatFlow, ContentHeightAtTheFirstQuestionAndScrollingOnlyWhenItChanges) {
    auto screen = openChat(Step::coachSelected);
    auto v = screen->modellableView();
    const double first = v->messageCellHeight(0, 375);
    EXPECT_GE(first, 74);
    // The fixed parts add up to 222, so with the smallest allowed message height of 74 the content
    // is 296 high.
    EXPECT_DOUBLE_EQ(v->contentHeight(*v->model(), 375), first + 94 + 44 + 34 + 50);
    // The user scrolls; a layout with the same content height leaves it there.
    v->scrollView()->setContentOffset({0, 37});
    // The typed letter changes the model but not the content height. At this step the automatic
    // offset could be at most 54 - 44 = 10, so an offset that is still 37 shows that no new scroll
    // took place.
    screen->updateLocalState([](Onboarding::OnboardingChatLocalState& local) { local.nameInput = "A"; });
    v->setNeedsLayout();
    runner.settle();
    EXPECT_EQ(v->scrollView()->contentOffset().y, 37);
}

TEST_F(OnboardingChatFlow, KeyboardOpensOnceOnePointEightSecondsAfterTheFirstQuestion) {
    auto screen = openChat(Step::coachSelected);
    auto field = screen->modellableView()->nameSelectionCell()->textfield();
    // 1.79 seconds is just short of the delay, and the next 0.02 lead to 1.81, just past it.
    runner.advance(1.79);
    EXPECT_FALSE(isFirstResponder(*field));
    runner.advance(0.02);
    EXPECT_TRUE(isFirstResponder(*field));
    // Typing re-models only the name cell: no further keyboard job.
    const auto pending = Dispatch::MainClock::pendingCount();
    ASSERT_TRUE(driver.type("Ad"));
    runner.settle();
    EXPECT_EQ(screen->localState().nameInput, "Ad");
    EXPECT_EQ(Dispatch::MainClock::pendingCount(), pending);
    // The keyboard is put away by hand and 2 seconds pass, longer than the delay. A second job
    // would have come due by then and opened it again.
    field->resignFirstResponder();
    runner.advance(2);
    EXPECT_FALSE(isFirstResponder(*field));
}

TEST_F(OnboardingChatFlow, TapsOnEarlierMessagesAskToGoBackOrClearTheWheel) {
    struct Case {
        Step step;
        int position;
        // No value means that the tap must not ask for a reset.
        std::optional<Step> reset;
        bool clearsYear;
    };
    // A tap on an answer leads to the step that asked for it, so message 5, the birth year, leads
    // back to genderSet. A tap on an older question leads to the step where it was the current
    // one. The year is dropped for taps at 1, 4 and 5 and kept from message 8 on.
    const std::vector<Case> cases{
        {Step::genderSet, 4, std::nullopt, true},           // the current question
        {Step::birthYearSet, 5, Step::genderSet, true},
        {Step::experienceSet, 1, Step::coachSelected, true},
        {Step::experienceSet, 8, std::nullopt, false},
        {Step::classDurationSet, 11, Step::classAttendedSet, false},  // the chosen card
        {Step::classDurationSet, 12, Step::coursePicked, false},
        {Step::classDurationSet, 14, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.step)) + " @" + std::to_string(c.position));
        auto screen = openChat(c.step);
        // Sets a year in every case, including steps that would not have one, so that clearing it
        // can be seen.
        screen->updateLocalState([](Onboarding::OnboardingChatLocalState& local) { local.birthYear = 1985; });
        // The recorder keeps the actions of the earlier cases, so each case compares with the
        // count before its own tap.
        const auto before = app->recorded->all<OnboardingLogic::AskToResetOnboarding>().size();
        // Message 11 is invisible and the card lies in its place, so the tap goes to the card.
        if (c.position == 11) screen->modellableView()->selectedCourseCell()->didTapCell();
        else screen->modellableView()->messageCells()[std::size_t(c.position)]->didTapCell();
        // An action dispatched after the tap has run once the tap's own has.
        change([](AppState&) {});
        if (c.reset) {
            ASSERT_TRUE(waitFor([&] { return app->recorded->all<OnboardingLogic::AskToResetOnboarding>().size() > before; }, false));
        }
        auto asked = app->recorded->all<OnboardingLogic::AskToResetOnboarding>();
        if (c.reset) {
            ASSERT_EQ(asked.size(), before + 1);
            EXPECT_EQ(asked.back()->state, *c.reset);
        } else {
            EXPECT_EQ(asked.size(), before);
        }
        // The year is cleared by the tap itself. No option of the alert is chosen in this test, so
        // clearing cannot depend on the reset being confirmed.
        EXPECT_EQ(screen->localState().birthYear.has_value(), !c.clearsYear);
    }
}

TEST_F(OnboardingChatFlow, ConfirmingAResetShowsTheEarlierQuestionAgain) {
    auto screen = openChat(Step::experienceSet);
    screen->modellableView()->messageCells()[1]->didTapCell();
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<RecordedAlert>().empty(); }));
    const auto alert = app->recorded->all<RecordedAlert>().front()->alert;
    EXPECT_EQ(alert.title, "Are you sure you want to go to this previous step?");
    ASSERT_EQ(alert.options.size(), 2u);
    EXPECT_EQ(alert.options[0].text, "Cancel");
    // Runs the second option's closure directly, in place of a tap on the alert. The first option
    // is Cancel.
    alert.options[1].closure();
    expectChatAt(Step::coachSelected);
    const auto& answers = state()->userData.onboarding;
    // Going back to the name also drops every answer given after it, not only the one that was
    // tapped.
    EXPECT_FALSE(answers.name || answers.gender || answers.birthYear || answers.level);
    EXPECT_EQ(chat()->modellableView()->nameSelectionCell()->textfield()->text(), "");
}

TEST_F(OnboardingChatFlow, NameFieldTakesThirtyCharactersTrimsAndIgnoresABlankName) {
    auto screen = openChat(Step::coachSelected);
    auto cell = screen->modellableView()->nameSelectionCell();
    auto field = cell->textfield();
    runner.advance(OnboardingChatView::keyboardDelay);
    ASSERT_TRUE(isFirstResponder(*field));
    const std::string accented = "e\u0301";   // one character, two code points
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";  // one character
    std::string thirty;
    // Fifteen pairs make 30 characters as a reader counts them, but 15 * (2 + 5) = 105 code
    // points. A limit that counted code points or bytes would refuse this text much too early.
    for (int i = 0; i < 15; ++i) thirty += accented + family;
    ASSERT_TRUE(driver.type(thirty));
    runner.settle();
    EXPECT_EQ(field->text(), thirty);
    EXPECT_EQ(cell->errorField()->alpha(), 0);
    ASSERT_TRUE(driver.type("x"));
    runner.settle();
    EXPECT_EQ(field->text(), thirty) << "the 31st character is refused";
    // The field and the local state differ on purpose here. The state takes all 31 characters,
    // which is what makes the error appear, while the field keeps showing 30.
    EXPECT_EQ(screen->localState().nameInput, thirty + "x") << "and reported";
    EXPECT_EQ(cell->errorField()->alpha(), 1);
    ASSERT_TRUE(driver.deleteBackward());
    runner.settle();
    EXPECT_EQ(cell->errorField()->alpha(), 0);

    // Blank: nothing is confirmed, neither by return nor by a tap, and the keyboard stays.
    field->setText("");
    ASSERT_TRUE(driver.type("   "));
    ASSERT_TRUE(driver.pressReturn());
    // A tap on a message outside the field normally confirms the name, so this tries the second
    // way of confirming with the same blank text.
    tapView(*screen->modellableView()->messageCells()[0]);
    runner.settle();
    EXPECT_TRUE(app->recorded->all<OnboardingLogic::ConfirmName>().empty());
    EXPECT_TRUE(isFirstResponder(*field));
    EXPECT_EQ(field->text(), "\u00A0\u00A0\u00A0") << "spaces show as no-break spaces";
    EXPECT_EQ(cell->textfield()->attributedPlaceholder()->string(), "");

    // A tap anywhere confirms the name without the spaces around it.
    field->setText("");
    ASSERT_TRUE(driver.type(" Grace Hopper  "));
    // A bare point near the bottom of the screen, not a certain view, because the confirmation
    // must not depend on what was hit.
    driver.tap(UIKit::CGPoint{187, 700});
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<OnboardingLogic::ConfirmName>().empty(); }));
    EXPECT_EQ(app->recorded->all<OnboardingLogic::ConfirmName>().front()->name, "Grace\u00A0Hopper");
    // The field gives up the keyboard once a name is confirmed, unlike after the blank one above.
    EXPECT_FALSE(isFirstResponder(*field));
}

TEST_F(OnboardingChatFlow, TheNameBoxHugsTheTextAndItsFieldCentresTheLineInIt) {
    auto screen = openChat(Step::coachSelected);
    auto cell = screen->modellableView()->nameSelectionCell();
    runner.advance(OnboardingChatView::keyboardDelay);
    const auto cellSize = cell->bounds().size;
    // For a cell 375 wide the share of 0.9 gives 337.5 and decides. The fixed 356 takes over only
    // when the cell is wider than about 395.
    const double widest = std::min(356.0, 0.9 * cellSize.width);
    // An empty, a short and a long name. The long one has 26 characters, so it stays below the
    // limit of 30 and is typed in full.
    for (const std::string typed : {"", "Ada", "Maximiliana Wolkenstein-Ro"}) {
        SCOPED_TRACE(typed);
        cell->textfield()->setText("");
        if (!typed.empty()) {
            ASSERT_TRUE(driver.type(typed));
        }
        runner.settle();
        const auto box = cell->container()->frame();
        // The right edge stays 19 from the cell's edge for every text, so a longer name makes the
        // box grow to the left.
        EXPECT_DOUBLE_EQ(box.maxX(), cellSize.width - 19);
        EXPECT_DOUBLE_EQ(box.minY(), 10);
        EXPECT_LE(box.width(), widest);
        // The field, in the cell's coordinates: as wide as the widest answer,
        // 38 from the right edge, 16 from the top and 38 from the bottom.
        const auto field = cell->textfield()->frame().offsetBy(box.minX(), box.minY());
        // The field keeps this width whatever is typed. The 38 is 19 on each side of the widest
        // box, so a box of 337.5 gives a field of 299.5.
        EXPECT_DOUBLE_EQ(field.width(), widest - 38);
        EXPECT_DOUBLE_EQ(field.maxX(), cellSize.width - 38);
        EXPECT_DOUBLE_EQ(field.minY(), 16);
        // For a cell of height H the field's centre is (16 + H - 38) / 2 = H / 2 - 11. With the
        // box starting at 10, its bottom has to lie near H - 32 for the centres to match.
        EXPECT_DOUBLE_EQ(field.maxY(), cellSize.height - 38);
        // So the line stands in the middle of the box.
        EXPECT_NEAR(field.midY(), box.midY(), 1);
        // The field reaches out of the box, but shows and is touched only
        // within it: a tap in the box gives it the keyboard again.
        ASSERT_TRUE(cell->textfield()->resignFirstResponder());
        driver.tap(driver.screenCenter(*cell->container()));
        runner.settle();
        EXPECT_TRUE(isFirstResponder(*cell->textfield()));
    }
    EXPECT_TRUE(app->recorded->all<OnboardingLogic::ConfirmName>().empty()) << "no tap missed the field";
}

TEST_F(OnboardingChatFlow, AnAnswerAndItsBubbleShareAnIdAndTheNextQuestionSlidesIn) {
    // Holding the first controller keeps it and its view alive after the root has changed, so both
    // sides of the transition can be compared.
    auto first = openChat(Step::coachSelected);
    auto outgoing = first->modellableView();
    runner.advance(OnboardingChatView::keyboardDelay);
    ASSERT_TRUE(driver.type("Ada"));
    ASSERT_TRUE(driver.pressReturn());
    // Only waits for the new controller and then reads at once, without letting time pass for the
    // transition to end as expectChatAt does.
    ASSERT_TRUE(waitFor([&] { return chat() && chat() != first; }, false));
    auto incoming = chat()->modellableView();
    // Prestal pairs views of the two screens by equal ids. The number at the end is the message
    // position, so the name box turns into the bubble of message 1.
    const std::string id = "prestal:onboarding_cell_cell_container_1";
    EXPECT_EQ(Prestal::id(*outgoing->nameSelectionCell()->container()), id);
    EXPECT_EQ(bubbleId(*incoming, 1), id);
    EXPECT_EQ(Prestal::id(*incoming->messageCells()[1]->coachImage()), "prestal:onboarding_cell_avatar_1");
    EXPECT_EQ(Prestal::id(*incoming->header()), "prestal:onboarding_chat_header");
    // The new question comes in from the left and the answer cell from the right, hence the
    // opposite signs.
    EXPECT_EQ(Prestal::modifiers(*incoming->messageCells()[2]),
              (std::vector<Prestal::Modifier>{Prestal::Position{Prestal::Position::Axis::x, -200}, Prestal::Fade{}}));
    EXPECT_EQ(Prestal::modifiers(*incoming->genderSelectionCell()),
              (std::vector<Prestal::Modifier>{Prestal::Position{Prestal::Position::Axis::x, 200}, Prestal::Fade{}}));
    EXPECT_EQ(Prestal::animationParameters(*incoming->genderSelectionCell()), (Prestal::AnimationParameters{std::nullopt, 0.3}));
    EXPECT_FALSE(first->connected()) << "the old chat stops hearing the store";
}

TEST_F(OnboardingChatFlow, TheLastAnswerKeepsTheCardAndTheCloseButtonRisesFromBelow) {
    auto screen = openChat(Step::coursePicked);
    auto outgoing = screen->modellableView();
    // Taken before the tap and kept, because the id is expected on this one chosen cell of the
    // outgoing list.
    auto chosen = std::dynamic_pointer_cast<OnboardingCells::OnboardingSelectionSmallCell>(
        outgoing->classDurationCell()->collectionView()->cellForItem({0, 0}));
    ASSERT_TRUE(chosen);
    tapView(*chosen);
    ASSERT_TRUE(waitFor([&] { return chat() && chat() != screen; }, false));
    auto incoming = chat()->modellableView();
    const std::string card = "prestal:onboarding_cell_cell_container_11";
    EXPECT_EQ(Prestal::id(*outgoing->selectedCourseCell()->selectedCourse()), card);
    EXPECT_EQ(Prestal::id(*incoming->selectedCourseCell()->selectedCourse()), card);
    // The chosen length becomes message 13, so the cell's container and that message's bubble
    // carry the same number.
    EXPECT_EQ(Prestal::id(*chosen->container()), "prestal:onboarding_cell_cell_container_13");
    EXPECT_EQ(bubbleId(*incoming, 13), "prestal:onboarding_cell_cell_container_13");
    EXPECT_EQ(Prestal::modifiers(*incoming->messageCells()[14]),
              (std::vector<Prestal::Modifier>{Prestal::Position{Prestal::Position::Axis::x, -200}, Prestal::Fade{}}));
    // The button is moved down by the whole screen height of 812 and gets no fade, so it starts
    // fully below the visible part.
    EXPECT_EQ(Prestal::modifiers(*incoming->closeOnboardingButton()),
              (std::vector<Prestal::Modifier>{Prestal::Position{Prestal::Position::Axis::y, 812}}));
}

TEST_F(OnboardingChatFlow, GoingBackToTheFirstQuestionAnimatesOnlyTheHeaderAndEntryFromThePickerSlidesIn) {
    auto screen = openChat(Step::coachSelected);
    auto entry = screen->modellableView();
    EXPECT_EQ(Prestal::modifiers(*entry->messageCells()[0]),
              (std::vector<Prestal::Modifier>{Prestal::Position{Prestal::Position::Axis::x, -200}, Prestal::Fade{}}));
    EXPECT_EQ(Prestal::modifiers(*entry->nameSelectionCell()),
              (std::vector<Prestal::Modifier>{Prestal::Position{Prestal::Position::Axis::x, 200}, Prestal::Fade{}}));

    // The entry modifiers checked above are still on the views at this point. The call therefore
    // has to take them off, not just add none, and only the header is left with an id to be
    // matched.
    entry->prepareIncomingStep();
    EXPECT_EQ(Prestal::id(*entry->header()), "prestal:onboarding_chat_header");
    for (const auto& cell : entry->messageCells()) {
        EXPECT_EQ(Prestal::id(*cell->textBubble()->container()), "");
        EXPECT_TRUE(Prestal::modifiers(*cell).empty());
    }
    EXPECT_TRUE(Prestal::modifiers(*entry->nameSelectionCell()).empty());
}

TEST_F(OnboardingChatFlow, ATransitionFromAnotherScreenIsLoggedAndSkipped) {
    auto screen = openChat(Step::nameSet);
    std::vector<Runtime::Log::Entry> lines;
    // The sink writes into a local vector by reference. It is reset before the first ASSERT, so
    // that an early return cannot leave it pointing at a vector that is gone. The short span also
    // keeps other log lines out of the count.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry); });
    // A plain controller is neither a chat nor the coach picker, so the chat has no transition
    // prepared for it.
    auto stranger = std::make_shared<UIKit::UIViewController>();
    screen->prepareTransition(stranger, screen, Prestal::TransitionKind::forward);
    Runtime::Log::resetSink();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("[Onboarding] Cannot present this VC like this!"), std::string::npos);
    // With the transition refused, the answer cell must not be left shifted or faded.
    EXPECT_TRUE(Prestal::modifiers(*screen->modellableView()->genderSelectionCell()).empty());
}

// Through the app's routes: the detail, once shown, covers the centred card
// and the button it came from, which hide (else "Done" would sit on the
// button and the card would show below the detail); "Done" brings them back.
TEST_F(OnboardingChatFlow, TheCourseDetailHidesTheCardAndItsButtonUntilDone) {
    auto screen = openChat(Step::classAttendedSet);
    auto cell = screen->modellableView()->pickCourseCell();
    // The test takes the cell of item 0 as the centred card, so this has to hold before anything
    // else makes sense.
    ASSERT_EQ(cell->centeredItemIndex(), 0);
    auto card = cell->collectionView()->cellForItem({0, 0});
    ASSERT_TRUE(card);
    tapView(*cell->readMoreButton());
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<CoursePicker::CardDetailVC>(screen->presentedViewController()) != nullptr; }))
        << "the detail is presented";
    runner.advance(0.5);
    runner.settle();
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(cell->readMoreButton()->isHidden());
    // Looks through the whole screen and not just this cell, so a second button left visible under
    // the detail would be found.
    EXPECT_FALSE(driver.find("Read More")) << "only the detail's Done is there";
    EXPECT_TRUE(driver.find("cardDetail.done"));

    ASSERT_TRUE(driver.tap("cardDetail.done"));
    ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() == nullptr; })) << "the detail is gone";
    runner.advance(0.5);
    runner.settle();
    // The same cell object is checked as before the detail, so it must be shown again and not
    // merely replaced.
    EXPECT_FALSE(card->isHidden());
    EXPECT_FALSE(cell->readMoreButton()->isHidden());
    EXPECT_EQ(Prestal::id(*cell->readMoreButton()), "") << "the ids are cleared once back";
    EXPECT_TRUE(driver.find("Read More"));
}

TEST_F(OnboardingChatFlow, ReadMoreOpensTheCentredCourseAndTheCardGrowsIntoTheDetail) {
    auto screen = openChat(Step::classAttendedSet);
    auto cell = screen->modellableView()->pickCourseCell();
    ASSERT_EQ(cell->centeredItemIndex(), 0);
    EXPECT_EQ(cell->readMoreButton()->alpha(), 1);
    tapView(*cell->readMoreButton());
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<CoursePickerLogic::ShowCardDetailView>().empty(); }, false));
    const auto detail = app->recorded->all<CoursePickerLogic::ShowCardDetailView>().front();
    EXPECT_EQ(detail->focus.id, ContentID("calm"));
    EXPECT_EQ(detail->level, 1);
    const auto button = cell->readMoreButton()->convert(cell->readMoreButton()->bounds(), nullptr);
    // The inset is the distance from the button's lower edge to the bottom of the scroll view.
    // With a height of 812 and the button ending at 700 it would be 112.
    EXPECT_DOUBLE_EQ(detail->actionButtonBottomInset, screen->modellableView()->scrollView()->bounds().height() - button.maxY());
    // A course that is not in the content opens nothing.
    screen->showCourseDetail(ContentID("gone"));
    // An empty change dispatched after the call runs once the call's own action would have run, so
    // the unchanged count below really means that nothing was opened.
    change([](AppState&) {});
    EXPECT_EQ(app->recorded->all<CoursePickerLogic::ShowCardDetailView>().size(), 1u);

    // From here the steps of the transition are called by hand in their order: set the ids, hide
    // the card and button, show them for the way back, clear the ids.
    cell->setupCardDetailTransition();
    EXPECT_EQ(Prestal::id(*cell->readMoreButton()), "prestal.read_more_button");
    auto card = std::dynamic_pointer_cast<CoursePicker::CoursePickerListCell>(cell->collectionView()->cellForItem({0, 0}));
    ASSERT_TRUE(card);
    EXPECT_EQ(Prestal::id(*card->card()->backgroundImageView()), "prestal:carddetailview_container");
    screen->modellableView()->hideSelectedCourseCard();
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(cell->readMoreButton()->isHidden());
    // Brings back both the card and the button. Clearing the ids is a separate call, made after
    // it.
    cell->prepareReturnFromCardDetail();
    EXPECT_FALSE(card->isHidden());
    EXPECT_FALSE(cell->readMoreButton()->isHidden());
    screen->modellableView()->clearTransitionIdentifiers();
    EXPECT_EQ(Prestal::id(*card->card()->backgroundImageView()), "");
    EXPECT_EQ(Prestal::id(*cell->readMoreButton()), "");

    // Half way between two cards the button fades out; on a card it is back.
    const double page = CoursePicker::CourseListLayout::pageWidth(cell->collectionView()->bounds().height());
    // No settle follows, so the button's alpha has to change directly with the scroll offset. An
    // offset of one page puts the next card in the centre.
    cell->collectionView()->setContentOffset({page / 2, 0});
    EXPECT_EQ(cell->readMoreButton()->alpha(), 0);
    cell->collectionView()->setContentOffset({page, 0});
    EXPECT_EQ(cell->readMoreButton()->alpha(), 1);
}
