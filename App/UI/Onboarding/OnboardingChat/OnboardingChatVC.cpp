/*
 * Connects the onboarding chat's view to the store and to local state, and prepares the animated
 * changes between chat steps, the coach picker and the course card detail. Confirmed answers go
 * out as actions, while the typed name and the year being picked stay in local state.
 * ChatTransitionDelegate passes the transition library's calls on to the controller, which chooses
 * the preparation by the kind of change and the screens at both ends.
 */
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"

#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"
#include "Platform/Runtime/Log.hpp"

namespace Onboarding {

namespace {

// Holds the screen weakly, so the delegate can outlive it: prepare and complete then do nothing,
// while handler still answers with the default fade, which needs no instance.
class ChatTransitionDelegate : public Prestal::TransitionDelegate {
public:
    explicit ChatTransitionDelegate(std::weak_ptr<OnboardingChatVC> controller) : controller_(std::move(controller)) {}
    std::optional<Prestal::HandlerWithTimings> handler(const Prestal::TransitionInfo&) override {
        return OnboardingChatVC::defaultTransition();
    }
    void prepare(const std::shared_ptr<UIKit::UIViewController>& from, const std::shared_ptr<UIKit::UIViewController>& to,
                 Prestal::TransitionKind kind) override {
        if (auto controller = controller_.lock()) controller->prepareTransition(from, to, kind);
    }
    void complete(const Prestal::TransitionInfo& info) override {
        if (auto controller = controller_.lock()) controller->completeTransition(info.from, info.to, info.kind);
    }

private:
    std::weak_ptr<OnboardingChatVC> controller_;
};

} // namespace

std::shared_ptr<Prestal::TransitionDelegate> makeChatTransitionDelegate(const std::shared_ptr<OnboardingChatVC>& controller) {
    return std::make_shared<ChatTransitionDelegate>(controller);
}

OnboardingChatVC::OnboardingChatVC(std::shared_ptr<Vornic::AnyStore> store, OnboardingChatLocalState localState, bool connected)
    : ViewControllerWithLocalState(std::move(store), std::move(localState), connected) {}

// One function shared by the chat screens and handed out by reference so that it can be assigned.
// It is empty until then, which is why callers test it before calling it.
std::function<bool(const UIKit::UIViewController&)>& OnboardingChatVC::isCardDetail() {
    static std::function<bool(const UIKit::UIViewController&)> check;
    return check;
}

UIKit::UIStatusBarStyle OnboardingChatVC::preferredStatusBarStyle() const { return UIKit::UIStatusBarStyle::darkContent; }

Sardel::RouteTable OnboardingChatVC::routeTable() {
    return RouteTableHook::tableFor(Screen::onboardingChat, *this, anyStore());
}

// The result of the dispatch is dropped: nothing here waits for an action to finish.
void OnboardingChatVC::dispatch(Vornic::DispatchablePtr action) { (void)anyStore()->dispatch(std::move(action)); }

void OnboardingChatVC::setupInteraction() {
    auto view = modellableView();
    // The view keeps these closures and the controller keeps the view, so they capture a weak
    // pointer; a strong one would form a cycle.
    std::weak_ptr<OnboardingChatVC> weak = std::static_pointer_cast<OnboardingChatVC>(shared_from_this());
    auto send = [weak](Vornic::DispatchablePtr action) {
        if (auto self = weak.lock()) self->dispatch(std::move(action));
    };
    view->didTapCell = [weak](int position) {
        if (auto self = weak.lock()) self->handleTapOnMessage(position);
    };
    view->didSetName = [send](const std::string& name) { send(std::make_shared<const OnboardingLogic::ConfirmName>(name)); };
    view->didInputCharacter = [weak](const std::string& text) {
        // The inner lambda borrows the text by reference, so it has to run before updateLocalState
        // returns.
        if (auto self = weak.lock()) self->updateLocalState([&](OnboardingChatLocalState& local) { local.nameInput = text; });
    };
    view->didSelectGender = [send](Models::OnboardingData::Gender gender) {
        send(std::make_shared<const OnboardingLogic::ConfirmGenderSelection>(gender));
    };
    // Moving the picker changes local state alone; the year reaches the store when it is confirmed
    // below.
    view->didChangeBirthYearSelection = [weak](std::optional<std::int64_t> year) {
        if (auto self = weak.lock()) self->updateLocalState([&](OnboardingChatLocalState& local) { local.birthYear = year; });
    };
    view->didConfirmBirthYear = [weak] {
        auto self = weak.lock();
        // Confirming without a picked year does nothing.
        if (!self || !self->localState().birthYear) return;
        self->dispatch(std::make_shared<const OnboardingLogic::ConfirmBirthYearSelection>(*self->localState().birthYear));
    };
    view->didSelectExperienceLevel = [send](Models::UserLevel level) {
        send(std::make_shared<const OnboardingLogic::ConfirmExperienceLevel>(level));
    };
    view->didSetClassAttended = [send](bool attended) {
        send(std::make_shared<const OnboardingLogic::ConfirmClassAttended>(attended));
    };
    view->didSelectCourse = [send](const ContentID& id) { send(std::make_shared<const OnboardingLogic::ConfirmCourseSelection>(id)); };
    view->didTapOnReadMore = [weak](const ContentID& id) {
        if (auto self = weak.lock()) self->showCourseDetail(id);
    };
    view->didSetClassDuration = [send](Models::ClassDuration duration) {
        send(std::make_shared<const OnboardingLogic::ConfirmClassDuration>(duration));
    };
    view->didTapCloseOnboardingButton = [send] { send(std::make_shared<const OnboardingLogic::PassOnboarding>()); };
}

// The base class goes first, then the scroll content is brought in line with the new layout.
void OnboardingChatVC::viewDidLayoutSubviews() {
    ViewControllerWithLocalState::viewDidLayoutSubviews();
    modellableView()->updateScrollContent();
}

// A tap on a question or its answer offers to go back to that step. Position 5 gives step 5 / 2 +
// 1 = 3: if the store has reached 5 the reset is asked for, if it has reached 3 there is nothing
// to undo and no action goes out.
void OnboardingChatVC::handleTapOnMessage(int position) {
    const auto target = targetStep(position);
    if (!target) return;
    if (auto current = state()) {
        const auto reached = current->userData.onboarding.onboardingState();
        if (Models::rawValue(*target) < Models::rawValue(reached))
            dispatch(std::make_shared<const OnboardingLogic::AskToResetOnboarding>(*target));
    }
    // The chat's model falls back to this local year when the store has none, so a year left here
    // would show up again after the stored answer is gone. It is cleared whether or not an action
    // was sent above.
    if (*target == Step::coachSelected || *target == Step::nameSet || *target == Step::genderSet)
        updateLocalState([](OnboardingChatLocalState& local) { local.birthYear.reset(); });
}

void OnboardingChatVC::showCourseDetail(const ContentID& courseId) {
    const auto& vm = viewModel();
    if (!vm) return;
    auto found = vm->focuses.find(courseId);
    // A course missing from the current model is ignored, since the detail needs its full record
    // and not just the identifier.
    if (found == vm->focuses.end()) return;
    const auto& cell = modellableView()->pickCourseCell();
    const auto& button = cell->readMoreButton();
    // Used when the button or the cell has no superview and there is nothing to measure.
    CGFloat inset = 40;
    auto buttonParent = button->superview();
    auto cellParent = cell->superview();
    if (buttonParent && cellParent) {
        // The button's frame is in its parent's coordinates, so the parent converts it; nullptr
        // means the window. With a cell parent 800 high and the button's bottom at 700, the inset
        // is 100.
        const auto frame = buttonParent->convert(button->frame(), nullptr);
        inset = cellParent->bounds().size.height - (frame.origin.y + frame.size.height);
    }
    dispatch(std::make_shared<const CoursePickerLogic::ShowCardDetailView>(found->second, 1, inset));
}

// Sorts the change into cases, and their order matters: going back is handled first, then entry
// from the coach picker, then moves that start at a chat screen.
void OnboardingChatVC::prepareTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                                         const std::shared_ptr<UIKit::UIViewController>& to, Prestal::TransitionKind kind) {
    auto view = modellableView();
    // The screens at both ends are compared by address with this one, as base class pointers.
    const auto* self = static_cast<const UIKit::UIViewController*>(this);
    if (kind == Prestal::TransitionKind::backward) {
        // The first call tests that a check has been set, the second runs it.
        if (from && isCardDetail() && isCardDetail()(*from)) view->pickCourseCell()->prepareReturnFromCardDetail();
        return;
    }
    if (kind != Prestal::TransitionKind::forward) return;
    // Has to come before the cast below: the picker is not a chat screen and would end in the
    // error branch.
    if (from && dynamic_cast<OnboardingPickCoachVC*>(from.get())) {
        if (to.get() == self) view->prepareEntryFromCoachPicker();
        return;
    }
    auto outgoing = std::dynamic_pointer_cast<OnboardingChatVC>(from);
    if (!outgoing) {
        // Nothing of the chat can be paired with this screen: the change runs
        // as a plain fade.
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "Onboarding",
                            "[Onboarding] Cannot present this VC like this! Skipping the chat's transition.");
        return;
    }
    if (to.get() == self) {
        view->prepareIncomingStep();
        // The outgoing screen is not asked by the library when this one is
        // the destination: it prepares its side here.
        if (outgoing.get() != self && outgoing->isViewLoaded()) outgoing->modellableView()->prepareOutgoingStep();
    } else if (to && isCardDetail() && isCardDetail()(*to)) {
        // The chat's own identifiers are cleared before the card's are set up, so the change to
        // the detail does not start with those of an earlier step.
        view->clearTransitionIdentifiers();
        view->pickCourseCell()->setupCardDetailTransition();
    } else if (from.get() == self) {
        // Reached when this screen is the one being left for something other than a card detail.
        view->prepareOutgoingStep();
    }
}

void OnboardingChatVC::completeTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                                          const std::shared_ptr<UIKit::UIViewController>& to, Prestal::TransitionKind kind) {
    auto view = modellableView();
    // Once the detail is in front, the card in the chat is hidden; after the way back the
    // identifiers are cleared, as they have served their pairing. Other changes need no work here.
    if (kind == Prestal::TransitionKind::forward && to && isCardDetail() && isCardDetail()(*to)) view->hideSelectedCourseCard();
    else if (kind == Prestal::TransitionKind::backward && from && isCardDetail() && isCardDetail()(*from))
        view->clearTransitionIdentifiers();
}

} // namespace Onboarding
