/*
 * Builds and drives one chat screen of the onboarding: setup creates the cells and forwards their
 * events to the view's callbacks, update turns the view model into cell models and visibility, and
 * layoutSubviews stacks the cells by hand. Even positions hold questions and odd ones answers, and
 * the current step's answer cell stands below its newest question. updateScrollContent reads
 * frames set by layoutSubviews, so it has to run after a layout. The prepare methods mark the same
 * cells for a transition, giving a position the same number on the outgoing and the incoming
 * screen.
 */
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatView.hpp"

#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

namespace Onboarding {

using namespace OnboardingCells;
using Direction = UIKit::UICollectionViewScrollDirection;

namespace {


// Shared by the answer cells that slide in, on entry from the coach picker and from step to step,
// so that both movements run alike.
Prestal::AnimationParameters slideInParameters() { return {std::nullopt, 0.3}; }

} // namespace

// Creates the cells but connects nothing: the callbacks need a weak pointer to this view, and no
// shared owner exists yet while the constructor runs. The message cells follow in setup.
OnboardingChatView::OnboardingChatView()
    : header_(std::make_shared<UIKit::UIView>()),
      scrollView_(std::make_shared<UIKit::UIScrollView>()),
      nameSelectionCell_(makeChatCell<OnboardingNameSelectionCell>()),
      genderSelectionCell_(makeChatCell<OnboardingSelectionCell>(UIKit::CGRect(), Direction::vertical)),
      birthYearSelectionCell_(makeChatCell<OnboardingBirthYearPickerCell>()),
      selectExperienceCell_(makeChatCell<OnboardingSelectExperienceCell>()),
      classAttendedCell_(makeChatCell<OnboardingSelectionCell>(UIKit::CGRect(), Direction::vertical)),
      pickCourseCell_(makeChatCell<OnboardingPickCourseCell>()),
      selectedCourseCell_(makeChatCell<OnboardingSelectedCourseCell>()),
      classDurationCell_(makeChatCell<OnboardingSelectionCell>(UIKit::CGRect(), Direction::horizontal)),
      closeOnboardingButton_(std::make_shared<UIKit::UIButton>()) {}

// Must run once, before the first update or layout with a model: both index messageCells_, which
// is empty until then, and a second run would append another fifteen cells.
void OnboardingChatView::setup() {
    addSubview(scrollView_);
    for (int i = 0; i < OnboardingChatVM::messageCount; ++i) {
        auto cell = makeChatCell<OnboardingMessageCell>();
        cell->setAccessibilityIdentifier("onboarding.message." + std::to_string(i));
        messageCells_.push_back(cell);
        scrollView_->addSubview(cell);
    }
    // Added after the messages, so these cells lie above them where frames overlap. The course
    // card relies on this little, as message 11 is kept transparent.
    for (const std::shared_ptr<UIKit::UIView>& cell :
         std::initializer_list<std::shared_ptr<UIKit::UIView>>{nameSelectionCell_, genderSelectionCell_, birthYearSelectionCell_,
                                                               selectExperienceCell_, classAttendedCell_, pickCourseCell_,
                                                               selectedCourseCell_, classDurationCell_, closeOnboardingButton_})
        scrollView_->addSubview(cell);
    // Comes after the scroll view so that the header lies on top and covers messages scrolled up
    // into the top safe area.
    addSubview(header_);
    nameSelectionCell_->textfield()->setAccessibilityIdentifier("onboarding.name");
    closeOnboardingButton_->setAccessibilityIdentifier("onboarding.close");
    wireCellInteractions();
}

// Translates cell events into the view's callbacks. The closures hold the view weakly because the
// view owns the cells that own the closures; a strong pointer would form a cycle and neither would
// be freed.
void OnboardingChatView::wireCellInteractions() {
    std::weak_ptr<OnboardingChatView> weak = shared<OnboardingChatView>();
    nameSelectionCell_->userDidSetName = [weak](const std::string& name) {
        auto view = weak.lock();
        if (view && view->didSetName) view->didSetName(name);
    };
    nameSelectionCell_->userInputCharacter = [weak](const std::string& text) {
        auto view = weak.lock();
        if (view && view->didInputCharacter) view->didInputCharacter(text);
    };
    genderSelectionCell_->userDidSelectCell = [weak](const UIKit::IndexPath& path) {
        auto view = weak.lock();
        if (!view || !view->model() || !view->didSelectGender) return;
        // The row number is the answer, so these rows must stay in the order in which
        // genderCellModel lists its options. Other rows are ignored.
        if (path.item == 0) view->didSelectGender(Models::OnboardingData::Gender::female);
        if (path.item == 1) view->didSelectGender(Models::OnboardingData::Gender::male);
    };
    birthYearSelectionCell_->didTapActionButton = [weak] {
        auto view = weak.lock();
        if (view && view->didConfirmBirthYear) view->didConfirmBirthYear();
    };
    birthYearSelectionCell_->didChangePickerSelection = [weak](std::optional<std::int64_t> year) {
        auto view = weak.lock();
        if (view && view->didChangeBirthYearSelection) view->didChangeBirthYearSelection(year);
    };
    selectExperienceCell_->userDidSelectExperienceLevel = [weak](Models::UserLevel level) {
        auto view = weak.lock();
        if (view && view->didSelectExperienceLevel) view->didSelectExperienceLevel(level);
    };
    classAttendedCell_->userDidSelectCell = [weak](const UIKit::IndexPath& path) {
        auto view = weak.lock();
        if (!view || !view->model() || !view->didSetClassAttended) return;
        // Row 0 reports true and row 1 false; a row outside these two reports nothing.
        if (path.item == 0 || path.item == 1) view->didSetClassAttended(path.item == 0);
    };
    pickCourseCell_->userDidSelectCourse = [weak](const ContentID& id) {
        auto view = weak.lock();
        if (view && view->didSelectCourse) view->didSelectCourse(id);
    };
    pickCourseCell_->userDidTapOnReadMore = [weak](const ContentID& id) {
        auto view = weak.lock();
        if (view && view->didTapOnReadMore) view->didTapOnReadMore(id);
    };
    selectedCourseCell_->userDidTapCell = [weak] {
        auto view = weak.lock();
        // The card stands in for message 11, so its tap is reported with that position, just as a
        // message cell reports its own.
        if (view && view->model() && view->didTapCell) view->didTapCell(OnboardingChatVM::courseSelectIndex);
    };
    classDurationCell_->userDidSelectCell = [weak](const UIKit::IndexPath& path) {
        auto view = weak.lock();
        if (!view || !view->model() || !view->didSetClassDuration) return;
        // The row indexes allClassDurations directly, so the options have to be listed in that
        // array's order. The range check keeps a negative or too large row from reading outside
        // it.
        if (path.item >= 0 && path.item < 3) view->didSetClassDuration(Models::allClassDurations[std::size_t(path.item)]);
    };
    for (int i = 0; i < OnboardingChatVM::messageCount; ++i)
        messageCells_[std::size_t(i)]->userDidTapCell = [weak, i] {
            auto view = weak.lock();
            if (view && view->didTapCell) view->didTapCell(i);
        };
    Mornel::on<UIKit::UIButton>(closeOnboardingButton_, UIKit::UIControl::Event::touchUpInside(),
                                [weak](std::shared_ptr<UIKit::UIButton>) {
                                    auto view = weak.lock();
                                    if (view && view->didTapCloseOnboardingButton) view->didTapCloseOnboardingButton();
                                });
    auto tap = addTapAction(*this, [weak] {
        if (auto view = weak.lock()) view->tappedOutside();
    });
    // Lets the touch still reach the view below the finger. With the UIKit default of true, the
    // recognizer would cancel touches meant for buttons and list rows once it recognized the tap.
    tap->cancelsTouchesInView = false;
}

void OnboardingChatView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    header_->setBackgroundColor(UIKit::UIColor::white());
    scrollView_->setBackgroundColor(UIKit::UIColor::white());
    scrollView_->showsVerticalScrollIndicator = false;
    styleCloseChatButton(*closeOnboardingButton_);
}

// Runs for a tap at whatever step the screen shows; the decision whether there is a name to
// confirm is left to the name cell.
void OnboardingChatView::tappedOutside() { nameSelectionCell_->confirmName(); }

// Maps a step to the cell that asks for its missing answer: nameSet, for example, still lacks the
// gender and gives the gender cell. The pairs must agree with the alphas in update, the frames in
// layoutSubviews and the heights in contentHeight.
std::shared_ptr<OnboardingChatCell> OnboardingChatView::answerCell(Step step) const {
    switch (step) {
    case Step::coachSelected:
        return nameSelectionCell_;
    case Step::nameSet:
        return genderSelectionCell_;
    case Step::genderSet:
        return birthYearSelectionCell_;
    case Step::birthYearSet:
        return selectExperienceCell_;
    case Step::experienceSet:
        return classAttendedCell_;
    case Step::classAttendedSet:
        return pickCourseCell_;
    case Step::coursePicked:
        return classDurationCell_;
    case Step::toBeStarted:
    case Step::classDurationSet:
        break;
    }
    return nullptr;
}

// Works in two parts: the answer cells get new models when an answer changed, while the messages
// and the visibility are set only when the step differs from the old model's. Without an old model
// both parts run, which fills the screen the first time.
void OnboardingChatView::update(const std::optional<OnboardingChatVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    if (vm->answersChanged(oldModel)) {
        nameSelectionCell_->setModel(vm->nameCellModel());
        // The lists show the model current when they load: they load again
        // only when what they list changed, so the boxes on screen stay.
        const auto setOptions = [](OnboardingSelectionCell& cell, OnboardingSelectionCellVM model) {
            // Has to be worked out before setModel, which replaces the list it is compared with.
            const bool reload = !cell.model() || cell.model()->options != model.options;
            cell.setModel(std::move(model));
            if (reload) cell.collectionView()->reloadData();
        };
        setOptions(*genderSelectionCell_, vm->genderCellModel());
        setOptions(*classAttendedCell_, vm->classAttendedCellModel());
        setOptions(*classDurationCell_, vm->classDurationCellModel());
        birthYearSelectionCell_->setModel(vm->birthYearCellModel());
        // The level is compared with the one the cell still holds, so this too must come before
        // setModel. A typed character in the name field therefore doesn't reload the levels.
        const bool levelChanged = !selectExperienceCell_->model() || selectExperienceCell_->model()->selectedLevel != vm->experienceLevel;
        selectExperienceCell_->setModel(vm->experienceCellModel());
        if (levelChanged) selectExperienceCell_->collectionView()->reloadData();
        auto courses = vm->pickCourseCellModel();
        // Either the courses themselves or their wording can change what the rows show, so both
        // are compared, again before the new model is moved in.
        const bool coursesChanged = !pickCourseCell_->model() || pickCourseCell_->model()->focuses != courses.focuses ||
                                    pickCourseCell_->model()->courseUiName != courses.courseUiName;
        pickCourseCell_->setModel(std::move(courses));
        if (coursesChanged) pickCourseCell_->collectionView()->reloadData();
        selectedCourseCell_->setModel(vm->selectedCourseCellModel());
    }
    // With the step unchanged, the visibility and the layout stay as they are and the keyboard
    // isn't called up again, for instance while the user types a name.
    if (oldModel && oldModel->state == vm->state) return;
    const int shown = visibleMessageCount(vm->state);
    for (int i = 0; i < OnboardingChatVM::messageCount; ++i) {
        auto& cell = *messageCells_[std::size_t(i)];
        cell.setModel(vm->messageCellModel(i));
        // Cells beyond the step's count stay in the scroll view and are only made transparent. At
        // nameSet three are shown, so positions 0 to 2 get alpha 1 and 3 to 14 get 0.
        cell.setAlpha(i < shown ? 1 : 0);
    }
    // Undoes what the loop did for position 11 from coursePicked on: the course card is shown
    // there instead of a text message.
    messageCells_[OnboardingChatVM::courseSelectIndex]->setAlpha(0);
    const auto step = vm->state;
    nameSelectionCell_->setAlpha(step == Step::coachSelected ? 1 : 0);
    genderSelectionCell_->setAlpha(step == Step::nameSet ? 1 : 0);
    birthYearSelectionCell_->setAlpha(step == Step::genderSet ? 1 : 0);
    selectExperienceCell_->setAlpha(step == Step::birthYearSet ? 1 : 0);
    classAttendedCell_->setAlpha(step == Step::experienceSet ? 1 : 0);
    pickCourseCell_->setAlpha(step == Step::classAttendedSet ? 1 : 0);
    // Unlike the answer cells, the card stays once the course is picked. The comparison relies on
    // the raw values growing in the order of the steps.
    selectedCourseCell_->setAlpha(Models::rawValue(step) >= Models::rawValue(Step::coursePicked) ? 1 : 0);
    classDurationCell_->setAlpha(step == Step::coursePicked ? 1 : 0);
    closeOnboardingButton_->setAlpha(step == Step::classDurationSet ? 1 : 0);
    if (step == Step::coachSelected) {
        auto self = shared<OnboardingChatView>();
        // The field takes the keyboard only after keyboardDelay. The block holds the view
        // strongly, so the view lives at least until the block has run.
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + keyboardDelay,
                                                   [self] { self->nameSelectionCell_->textfield()->becomeFirstResponder(); });
    }
    setNeedsLayout();
}

// Gives position 11 the height of the course card, so that message 12 is placed below the card
// rather than below an empty text cell.
CGFloat OnboardingChatView::messageCellHeight(int position, CGFloat width) const {
    const auto& vm = model();
    if (!vm) return collapsedHeight;
    if (position == OnboardingChatVM::courseSelectIndex) return selectedCourseCellHeight();
    auto cell = vm->messageCellModel(position);
    return OnboardingMessageCell::height(cell ? cell->message : std::nullopt, width);
}

// The row has rowTop above and below it. The space for the read-more button is added except on
// iPad, where the cell is lower by readMoreHeight.
CGFloat OnboardingChatView::pickCourseCellHeight() {
    const bool pad = Components::DeviceTraits::current().isPad;
    return courseRowHeight() + 2 * OnboardingPickCourseCell::rowTop + (pad ? 0 : OnboardingPickCourseCell::readMoreHeight);
}

// Spans the full width and starts margin below the lower edge of the other view. That view's frame
// must already be set in this pass, so calls go from top to bottom.
void OnboardingChatView::placeBelow(UIKit::UIView& view, const UIKit::UIView& above, CGFloat margin, CGFloat height) {
    const auto frame = above.frame();
    view.setFrame({0, frame.origin.y + frame.size.height + margin, bounds().size.width, height});
}

void OnboardingChatView::layoutSubviews() {
    const auto& vm = model();
    if (!vm) return;
    const auto size = bounds().size;
    const auto safe = safeAreaInsets();
    scrollView_->setFrame({0, 0, size.width, size.height});
    header_->setFrame({0, 0, size.width, safe.top});
    const int shown = visibleMessageCount(vm->state);
    messageCells_[0]->setFrame({0, safe.top + gap, size.width, messageCellHeight(0, size.width)});
    // Only the visible messages are placed, each touching the one before. The rest keep their
    // former frames, which doesn't show because their alpha is 0.
    for (int i = 1; i < shown; ++i)
        placeBelow(*messageCells_[std::size_t(i)], *messageCells_[std::size_t(i - 1)], 0, messageCellHeight(i, size.width));
    // All answer cells are placed on each pass, but just those below a visible question get a
    // meaningful spot. At nameSet the gender cell follows message 2, while the year cell hangs on
    // the unplaced message 4 and is transparent.
    placeBelow(*nameSelectionCell_, *messageCells_[0], gap, nameCellHeight);
    placeBelow(*genderSelectionCell_, *messageCells_[2], gap, OnboardingSelectionCell::height(Direction::vertical));
    placeBelow(*birthYearSelectionCell_, *messageCells_[4], gap, OnboardingBirthYearPickerCell::cellHeight);
    placeBelow(*selectExperienceCell_, *messageCells_[6], gap, OnboardingSelectExperienceCell::cellHeight);
    placeBelow(*classAttendedCell_, *messageCells_[8], gap, OnboardingSelectionCell::height(Direction::vertical));
    placeBelow(*pickCourseCell_, *messageCells_[10], gap, pickCourseCellHeight());
    placeBelow(*selectedCourseCell_, *messageCells_[10], gap, selectedCourseCellHeight());
    placeBelow(*classDurationCell_, *messageCells_[12], gap, OnboardingSelectionCell::height(Direction::horizontal));
    const auto fitting = closeOnboardingButton_->sizeThatFits({std::max<CGFloat>(0, size.width - 80), closeButtonHeight + 10});
    // Adds 40 to the title's width but never goes below the minimum: a fitting width of 180 gives
    // 220 and so 231, one of 220 gives 260.
    const CGFloat buttonWidth = std::max(fitting.width + 40, closeButtonMinimumWidth);
    const auto last = messageCells_[14]->frame();
    closeOnboardingButton_->setFrame({(size.width - buttonWidth) / 2, last.origin.y + last.size.height + gap + closeButtonExtraTop,
                                      buttonWidth, closeButtonHeight});
    for (const auto& sub : closeOnboardingButton_->subviews())
        if (auto gradient = std::dynamic_pointer_cast<SardelElements::GradientView>(sub)) {
            // The gradient's frame is set by hand on each layout so that it follows the button's
            // width. Half the height, 25, as the radius rounds the ends into half circles.
            gradient->setFrame(closeOnboardingButton_->bounds());
            gradient->layer().cornerRadius = closeButtonHeight / 2;
        }
    styleCapsuleWithShadow(*closeOnboardingButton_);
}

// Adds up what layoutSubviews stacks: the visible messages, the step's answer cell with its gap,
// the safe areas and bottomSpace. At coachSelected that is message 0 plus 84 + 10, the safe areas
// and 50. A new cell or height has to be entered in both methods.
CGFloat OnboardingChatView::contentHeight(const OnboardingChatVM& vm, CGFloat width) const {
    CGFloat height = 0;
    for (int i = 0; i < visibleMessageCount(vm.state); ++i) {
        if (i == OnboardingChatVM::courseSelectIndex) {
            height += selectedCourseCellHeight();
            continue;
        }
        auto cell = vm.messageCellModel(i);
        height += OnboardingMessageCell::height(cell ? cell->message : std::nullopt, width);
    }
    switch (vm.state) {
    case Step::toBeStarted:
        break;
    case Step::coachSelected:
        height += nameCellHeight + gap;
        break;
    case Step::nameSet:
    case Step::experienceSet:
        height += OnboardingSelectionCell::height(Direction::vertical) + gap;
        break;
    case Step::genderSet:
        height += OnboardingBirthYearPickerCell::cellHeight + gap;
        break;
    case Step::birthYearSet:
        height += OnboardingSelectExperienceCell::cellHeight + gap;
        break;
    case Step::classAttendedSet:
        height += pickCourseCellHeight() + gap;
        break;
    case Step::coursePicked:
        height += OnboardingSelectionCell::height(Direction::horizontal) + 4 * gap;
        break;
    case Step::classDurationSet:
        // The last step has the close button instead of an answer cell: 40 + 50 + 20 = 110 below
        // the messages.
        height += 4 * gap + closeButtonHeight + closeButtonExtraTop;
        break;
    }
    const auto safe = safeAreaInsets();
    return height + safe.top + safe.bottom + bottomSpace;
}

// Needs current frames, as it reads the scroll view's bounds and the question's position. At
// toBeStarted no message is visible and nothing is scrolled.
void OnboardingChatView::updateScrollContent() {
    const auto& vm = model();
    if (!vm || vm->state == Step::toBeStarted) return;
    const auto size = bounds().size;
    const CGFloat height = contentHeight(*vm, size.width);
    // An unchanged height leaves the offset alone, so a repeated call doesn't pull the user back
    // from where they scrolled.
    if (height == scrollView_->contentSize().height) return;
    scrollView_->setContentSize({size.width, height});
    const int question = newestQuestionPosition(vm->state);
    // Puts the question just under the top safe area unless the content ends sooner. With height
    // 1200, a view of 800, the question at 700 and a top inset of 50, the choice is between 400
    // and 650, and 400 wins. Content shorter than the view gives 0 at most.
    const CGFloat target = std::min(std::max<CGFloat>(height - scrollView_->bounds().size.height, 0),
                                    messageCells_[std::size_t(question)]->frame().origin.y - safeAreaInsets().top);
    scrollView_->setContentOffset({0, target}, false);
}

// --- Transitions ------------------------------------------------------------------

void OnboardingChatView::clearTransitionIdentifiers() {
    // Covers the header and the close button as well as the cells, since each prepare method
    // starts here and marks left from an earlier transition would otherwise take part in the next
    // one.
    for (const auto& cell : messageCells_) cell->clearTransitionIdentifiers();
    for (const std::shared_ptr<OnboardingChatCell>& cell :
         std::initializer_list<std::shared_ptr<OnboardingChatCell>>{nameSelectionCell_, genderSelectionCell_, classAttendedCell_,
                                                                    classDurationCell_, birthYearSelectionCell_,
                                                                    selectExperienceCell_, pickCourseCell_, selectedCourseCell_})
        cell->clearTransitionIdentifiers();
    clearMarks(*header_);
    clearMarks(*closeOnboardingButton_);
}

// Marks only the first step; at another step, or without a model, it leaves the view with its
// marks cleared. The question and the name cell get opposite offsets on the x axis.
void OnboardingChatView::prepareEntryFromCoachPicker() {
    clearTransitionIdentifiers();
    if (!model() || model()->state != Step::coachSelected) return;
    Prestal::setModifiers(*messageCells_[0], {Prestal::Position{Prestal::Position::Axis::x, -200}, Prestal::Fade{}});
    Prestal::setModifiers(*nameSelectionCell_, {Prestal::Position{Prestal::Position::Axis::x, 200}, Prestal::Fade{}});
    Prestal::setAnimationParameters(*nameSelectionCell_, slideInParameters());
}

void OnboardingChatView::prepareIncomingStep() {
    clearTransitionIdentifiers();
    const auto& vm = model();
    if (!vm) return;
    markWithFade(*header_, "prestal:onboarding_chat_header");
    // The first question has no earlier messages to match, so only the header is marked here.
    if (vm->state == Step::coachSelected || vm->state == Step::toBeStarted) return;
    const int question = newestQuestionPosition(vm->state);
    // Everything before the newest question was already on the previous screen and gets its
    // position as identifier. Position 11 is left out because the card carries it, below.
    for (int i = 0; i < question; ++i)
        if (i != OnboardingChatVM::courseSelectIndex) messageCells_[std::size_t(i)]->setupTransitionIdentifiers(i);
    Prestal::setModifiers(*messageCells_[std::size_t(question)],
                          {Prestal::Position{Prestal::Position::Axis::x, -200}, Prestal::Fade{}});
    if (vm->state == Step::coursePicked) selectedCourseCell_->setupTransitionIdentifiers(OnboardingChatVM::courseSelectIndex);
    if (vm->state == Step::classDurationSet) {
        selectedCourseCell_->setupTransitionIdentifiers(OnboardingChatVM::courseSelectIndex);
        // The offset of a whole screen height on the y axis puts the button's start outside the
        // screen, whatever the device.
        Prestal::setModifiers(*closeOnboardingButton_,
                              {Prestal::Position{Prestal::Position::Axis::y, UIKit::UIScreen::main().bounds().size.height}});
        return;
    }
    if (auto cell = answerCell(vm->state)) {
        Prestal::setModifiers(*cell, {Prestal::Position{Prestal::Position::Axis::x, 200}, Prestal::Fade{}});
        Prestal::setAnimationParameters(*cell, slideInParameters());
    }
}

// Counterpart of prepareIncomingStep: it marks the newest question too, since the next screen
// shows it as an older message. Leaving nameSet marks 0 to 2 and the gender cell as 3; arriving at
// genderSet marks 0 to 3.
void OnboardingChatView::prepareOutgoingStep() {
    clearTransitionIdentifiers();
    const auto& vm = model();
    if (!vm) return;
    markWithFade(*header_, "prestal:onboarding_chat_header");
    if (vm->state == Step::toBeStarted) return;
    for (int i = 0; i < visibleMessageCount(vm->state); ++i)
        if (i != OnboardingChatVM::courseSelectIndex) messageCells_[std::size_t(i)]->setupTransitionIdentifiers(i);
    const auto fade = [](UIKit::UIView& view) {
        // The fade is appended to the modifiers read back from the view, so those set just before
        // stay in the list.
        auto modifiers = Prestal::modifiers(view);
        modifiers.push_back(Prestal::Fade{});
        Prestal::setModifiers(view, modifiers);
    };
    switch (vm->state) {
    case Step::coursePicked:
        selectedCourseCell_->setupTransitionIdentifiers(OnboardingChatVM::courseSelectIndex);
        fade(*selectedCourseCell_);
        // The question is at 12, so its answer is 13, the position the chosen length has as a
        // message on the next screen.
        classDurationCell_->setupTransitionIdentifiers(13);
        fade(*classDurationCell_);
        return;
    case Step::classDurationSet:
        selectedCourseCell_->setupTransitionIdentifiers(OnboardingChatVM::courseSelectIndex);
        return;
    default:
        break;
    }
    if (auto cell = answerCell(vm->state)) {
        // An answer follows its question: at genderSet the question is 4 and the year cell gets 5.
        // The course list gets 11, which the course card carries on the next screen.
        const int answer = vm->state == Step::classAttendedSet ? OnboardingChatVM::courseSelectIndex
                                                               : newestQuestionPosition(vm->state) + 1;
        cell->setupTransitionIdentifiers(answer);
        fade(*cell);
    }
}

// Hides the centred course and the read-more button. Nothing happens when no course is centred or
// when the list has no cell for it, as for an item that is off screen.
void OnboardingChatView::hideSelectedCourseCard() {
    auto index = pickCourseCell_->centeredItemIndex();
    if (!index) return;
    auto card = pickCourseCell_->collectionView()->cellForItem({0, *index});
    if (!card) return;
    pickCourseCell_->readMoreButton()->setHidden(true);
    card->setHidden(true);
}

} // namespace Onboarding
