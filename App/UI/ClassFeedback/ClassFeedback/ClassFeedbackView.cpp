/*
 * Builds the chat's parts once and then shows, fills and places them according to the model. In
 * setup all rows and blocks are added to one scroll view; update switches them by alpha and asks
 * for a layout; layoutSubviews stacks the visible rows, puts the step's block beneath them and
 * scrolls to the end. Row heights are measured from the model's texts, so both the frames and the
 * content height follow from rowHeight. User input passes through the view's public callbacks,
 * which its owner assigns.
 */
#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/UI/Shared/ChatCells/ChatStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <algorithm>

using UIKit::CGFloat;
using Step = ClassFeedbackVM::Step;

ClassFeedbackView::ClassFeedbackView()
    : scrollView_(std::make_shared<UIKit::UIScrollView>()),
      selectFeedback_(OnboardingCells::makeChatCell<ClassFeedbackSelectFeedbackCell>()),
      selectEmoji_(OnboardingCells::makeChatCell<ClassFeedbackSelectEmojiCell>()),
      selectedEmoji_(ClassFeedbackEmojiCell::make()),
      closeButton_(std::make_shared<UIKit::UIButton>()) {}

void ClassFeedbackView::setup() {
    addSubview(scrollView_);
    // Creates all five rows whatever the step, so an index into messageCells_ is also the model's
    // row number. It must run before layout, which reads row 0 directly.
    for (int i = 0; i < ClassFeedbackVM::messageCount; ++i) {
        auto cell = OnboardingCells::makeChatCell<OnboardingCells::OnboardingMessageCell>();
        cell->setAccessibilityIdentifier("classFeedback.message." + std::to_string(i));
        messageCells_.push_back(cell);
        scrollView_->addSubview(cell);
    }
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{selectFeedback_, selectEmoji_, selectedEmoji_,
                                                                                 closeButton_})
        scrollView_->addSubview(view);
    selectedEmoji_->setAccessibilityIdentifier("classFeedback.answerEmoji");
    closeButton_->setAccessibilityIdentifier("classFeedback.close");
    std::weak_ptr<ClassFeedbackView> weak = shared<ClassFeedbackView>();
    selectFeedback_->didSelectFeedbackLevel = [weak](Models::ClassFeedback feedback) {
        // The callback is looked up when the tap happens, so it may be assigned after setup, and
        // an unassigned one is skipped.
        if (auto self = weak.lock(); self && self->didSelectFeedbackLevel) self->didSelectFeedbackLevel(feedback);
    };
    selectEmoji_->didSelectEmoji = [weak](ClassFeedbackEmoji emoji) {
        if (auto self = weak.lock(); self && self->didSelectEmoji) self->didSelectEmoji(emoji);
    };
    Mornel::on<UIKit::UIButton>(closeButton_, UIKit::UIControl::Event::touchUpInside(), [weak](auto) {
        if (auto self = weak.lock(); self && self->didTapCloseButton) self->didTapCloseButton();
    });
}

void ClassFeedbackView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    scrollView_->setBackgroundColor(UIKit::UIColor::white());
    scrollView_->showsVerticalScrollIndicator = false;
}

// Rewrites every part from the current model without comparing it to the old one, so no part keeps
// a value from an earlier model.
void ClassFeedbackView::update(const std::optional<ClassFeedbackVM>&) {
    const auto& vm = model();
    if (!vm) return;
    const int shown = vm->visibleMessageCount();
    for (int i = 0; i < static_cast<int>(messageCells_.size()); ++i) {
        auto& cell = *messageCells_[std::size_t(i)];
        cell.setModel(vm->message(i));
        // Hidden rows stay in the scroll view at alpha 0, which keeps the indexes stable.
        cell.setAlpha(i < shown ? 1 : 0);
    }
    // Must follow the loop, which has just set row 3 to visible when five rows are shown; the
    // answer emoji takes its place.
    if (messageCells_.size() >= 4) messageCells_[3]->setAlpha(0);
    selectFeedback_->setAlpha(vm->step == Step::firstQuestion ? 1 : 0);
    selectFeedback_->setModel(ClassFeedbackSelectFeedbackCellVM{vm->selectedFeedback, vm->selectableFeedbacks()});
    selectEmoji_->setAlpha(vm->step == Step::secondQuestion ? 1 : 0);
    selectEmoji_->setModel(ClassFeedbackSelectEmojiCellVM{vm->selectedEmoji});
    selectedEmoji_->setAlpha(vm->step == Step::complete && !vm->isUnfinished() ? 1 : 0);
    selectedEmoji_->setModel(vm->selectedEmoji ? std::optional<ClassFeedbackEmojiCellVM>(ClassFeedbackEmojiCellVM{*vm->selectedEmoji}) : std::nullopt);
    closeButton_->setAlpha(vm->step == Step::complete ? 1 : 0);
    ChatStyles::styleCloseChatButton(*closeButton_, vm->isUnfinished()
                                                        ? Localizable::ClassFeedback::closeButtonUnfinished()
                                                        : Localizable::ClassFeedback::closeButton());
    // New texts can change row heights, and so the position of everything below them.
    setNeedsLayout();
}

// A width of 500 gives 350, while 700 would give 490 and is capped at 426.
CGFloat ClassFeedbackView::textWidth(CGFloat scrollWidth) { return std::min<CGFloat>(0.7 * scrollWidth, maximumTextWidth); }

CGFloat ClassFeedbackView::rowHeight(int row, CGFloat width) const {
    // The row's message text is empty, so measuring it would not give the emoji's height.
    if (row == 3) return emojiAnswerSide;
    const auto& vm = model();
    const auto message = vm ? vm->message(row) : std::nullopt;
    return OnboardingCells::OnboardingMessageCell::height(message ? message->message : std::nullopt, width);
}

// Adds up the same distances that layoutSubviews uses. With no top inset and text rows of 40, a
// finished class gives 4 × 40 + 70 = 230 for the rows, 50 + 10 + 10 for the button, and 20 for the
// outer gaps: 320. After a quit it is 120 + 50 + 60 + 10 + 20 = 260.
CGFloat ClassFeedbackView::chatHeight(CGFloat width) const {
    const auto& vm = model();
    if (!vm) return 0;
    CGFloat height = 0;
    for (int i = 0; i < vm->visibleMessageCount(); ++i) height += rowHeight(i, width);
    switch (vm->step) {
    // The huge height leaves the cards unconstrained vertically, so the result is the height they
    // want at this width.
    case Step::firstQuestion: height += selectFeedback_->sizeThatFits({width, 1e6}).height + gap; break;
    case Step::secondQuestion: height += emojiPickerHeight + gap; break;
    case Step::complete: height += closeButtonHeight + (vm->isUnfinished() ? 60 : 10) + gap; break;
    }
    // The rows begin below the top inset, and the chat ends a gap below its
    // newest part: the scroll view already lies inside the safe area, so a
    // chat that fits shows whole, and a longer one scrolls only as far as
    // its newest part needs.
    return gap + safeAreaInsets().top + height + gap;
}

void ClassFeedbackView::layoutSubviews() {
    UIView::layoutSubviews();
    const auto& vm = model();
    if (!superview() || !vm) return;
    const auto safe = safeAreaInsets();
    const auto size = bounds().size;
    scrollView_->setFrame({safe.left, safe.top, std::max<CGFloat>(0, size.width - safe.left - safe.right),
                           std::max<CGFloat>(0, size.height - safe.top - safe.bottom)});
    const CGFloat W = scrollView_->bounds().width();
    const CGFloat T = textWidth(W);
    // Rows span up to 426 and are centred, although their text is measured at the narrower T. For
    // W = 500 the row is 426 wide with 37 on either side, and T is 350.
    const CGFloat rowWidth = std::min(W, maximumTextWidth);
    const CGFloat rowLeft = (W - rowWidth) / 2;
    messageCells_[0]->setFrame({rowLeft, gap + safe.top, rowWidth, rowHeight(0, T)});
    // Each row starts where the one above ends, so the order matters. Rows past the visible count
    // keep their previous frames, which does not show because they and the blocks placed from them
    // are at alpha 0.
    for (int i = 1; i < vm->visibleMessageCount(); ++i) {
        const auto above = messageCells_[std::size_t(i - 1)]->frame();
        messageCells_[std::size_t(i)]->setFrame({rowLeft, above.maxY(), rowWidth, rowHeight(i, T)});
    }
    const auto row = [&](int i) { return messageCells_[std::size_t(i)]->frame(); };
    selectFeedback_->setFrame({0, row(0).maxY() + gap, W, selectFeedback_->sizeThatFits({W, 1e6}).height});
    selectEmoji_->setFrame({0, row(2).maxY() + gap, W, emojiPickerHeight});
    selectedEmoji_->setFrame({row(0).maxX() - emojiAnswerSide, row(2).maxY() + gap, emojiAnswerSide, emojiAnswerSide});

    // Row 0 is named here because newestCoachRow would point at a row not yet laid out for the
    // first question.
    const int anchor = vm->step == Step::firstQuestion ? 0 : vm->newestCoachRow();
    const CGFloat below = vm->isUnfinished() || vm->step != Step::complete ? 60 : gap;
    const auto fitting = closeButton_->sizeThatFits({std::max<CGFloat>(0, W - 80), closeButtonHeight});
    // A fitting width of 180 makes 220 and is raised to 231; a fitting width of 220 makes 260.
    const CGFloat buttonWidth = std::max(fitting.width + 40, closeButtonMinimumWidth);
    closeButton_->setFrame({(W - buttonWidth) / 2, row(anchor).maxY() + below, buttonWidth, closeButtonHeight});
    ChatStyles::layoutCloseChatButton(*closeButton_);
    ChatStyles::styleCapsuleWithShadow(*closeButton_);

    const CGFloat contentHeight = chatHeight(T);
    scrollView_->setContentSize({T, contentHeight});
    // Puts the newest part in view: content of 500 in a height of 300 scrolls to 200, and content
    // that fits stays at 0. Each full layout pass does this again, replacing the user's own scroll
    // position.
    scrollView_->setContentOffset({0, std::max<CGFloat>(0, contentHeight - scrollView_->bounds().height())});
}
