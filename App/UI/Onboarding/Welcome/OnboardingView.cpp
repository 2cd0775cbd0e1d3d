/*
 * Draws the welcome screen: a full-size looping video, a white fade over its lower half, the start
 * button with its spinner, and the terms text. Setup builds the tree, then style starts the video
 * through setupVideo; each model restyles the terms and switches between button and spinner. The
 * video loops by hand: the end notification leads to videoReachedEnd, which rewinds and plays.
 * After releasePlayer the playback methods find no player and do nothing.
 */
#include "App/UI/Onboarding/Welcome/OnboardingView.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/Shared/Components/LoadingSwap.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <algorithm>

namespace Onboarding {

namespace {

const UIKit::UIColor& linkColor() {
    static const UIKit::UIColor color = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
    return color;
}

} // namespace

OnboardingView::OnboardingView()
    : playerLayer_(std::make_shared<AVFoundation::AVPlayerLayer>()),
      playerView_(std::make_shared<UIKit::UIView>()),
      actionButton_(std::make_shared<UIKit::UIButton>()),
      bottomGradient_(std::make_shared<SardelElements::GradientView>()),
      tosLabel_(std::make_shared<UIKit::UITextView>()),
      loadingSpinner_(std::make_shared<AnimationPlayer::AnimationView>("regenerationSpinner")),
      endObserver_(std::make_shared<Foundation::NSObject>()) {}

void OnboardingView::setup() {
    addSubview(playerView_);
    addSubview(bottomGradient_);
    addSubview(actionButton_);
    addSubview(tosLabel_);
    addSubview(loadingSpinner_);
    // The layer starts without a player; setupVideo attaches one if the video is in the bundle.
    playerLayer_->setPlayer(nullptr);
    playerLayer_->setVideoGravity(AVFoundation::AVLayerVideoGravity::resizeAspectFill);
    playerLayer_->needsDisplayOnBoundsChange = true;
    playerView_->layer().addSublayer(playerLayer_);
    playerView_->setUserInteractionEnabled(false);
    // The button holds the closure and the view holds the button, so a strong pointer here would
    // keep both alive.
    std::weak_ptr<OnboardingView> weak = shared<OnboardingView>();
    Mornel::on<UIKit::UIButton>(actionButton_, UIKit::UIControl::Event::touchUpInside(), [weak](std::shared_ptr<UIKit::UIButton>) {
        if (auto view = weak.lock()) view->tapActionButton();
    });
    // The same id as the picker's button, so Prestal can carry the button over to the next screen.
    Prestal::setId(*actionButton_, "prestal:onboardingActionButton");
    Prestal::setModifiers(*actionButton_, {Prestal::Fade{}});
    actionButton_->setAccessibilityIdentifier("onboarding.getStarted");
}

void OnboardingView::styleActionButton(UIKit::UIButton& button) {
    button.UIView::setBackgroundColor(Components::styleColor("#7659ff"));
    button.setAttributedTitle(whiteBold18().apply(Localizable::Onboarding::getStartedButton()),
                              UIKit::UIControlState::normal());
    auto& layer = button.layer();
    layer.shadowColor = Components::styleColor("#7659ff").withAlphaComponent(0.2);
    layer.shadowOffset = {0, 10};
    layer.shadowRadius = 20;
    layer.shadowOpacity = 1;
    // Half of the fixed height of 60 that layoutSubviews gives the button, which makes its ends
    // round. Change the two together.
    layer.cornerRadius = 30;
}

void OnboardingView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    styleActionButton(*actionButton_);
    // The fade runs between a quarter and three quarters of the gradient view, which covers the
    // lower half of the screen. On a height of 800 it begins at 500 and reaches its full 0.9 white
    // at 700.
    bottomGradient_->setGradient(SardelElements::Gradient::make(
        {UIKit::UIColor::white().withAlphaComponent(0), UIKit::UIColor::white().withAlphaComponent(0.9)}, {0.5, 0.25},
        {0.5, 0.75}, std::vector<UIKit::CGFloat>{0, 1}));
    bottomGradient_->setUserInteractionEnabled(false);
    loadingSpinner_->setLoopMode(AnimationPlayer::LoopMode::loop);
    // Hidden until update reports loading.
    loadingSpinner_->setAlpha(0);
    setupVideo();
}

void OnboardingView::setupVideo() {
    // Keeps a second call from making another player and a second end observer.
    if (player_) return;
    auto path = Foundation::Bundle::main()->pathForResource("landing", "mp4");
    // Without the video file the screen works on its plain white background.
    if (!path) return;
    auto asset = std::make_shared<AVFoundation::AVURLAsset>(Foundation::URL::fileURLWithPath(path->string()));
    auto item = std::make_shared<AVFoundation::AVPlayerItem>(asset);
    player_ = AVFoundation::AVQueuePlayer::make(item);
    // A queue player by default advances at the end and drops the finished item. Pausing keeps the
    // item, so that it can be rewound and played again.
    player_->actionAtItemEnd = AVFoundation::AVPlayer::ActionAtItemEnd::pause;
    playerLayer_->setPlayer(player_);
    std::weak_ptr<OnboardingView> weak = shared<OnboardingView>();
    Components::observeEndOfCurrentItem(*player_, endObserver_, [weak](const Foundation::Notification&) {
        // After the player's own pause at the item's end, whichever comes first.
        Dispatch::DispatchQueue::main().async([weak] {
            if (auto view = weak.lock()) view->videoReachedEnd();
        });
    });
    // Starts invisible, so the video fades in, after a delay of 0.3 seconds, rather than appearing
    // abruptly.
    playerView_->setAlpha(0);
    auto player = player_;
    auto hosted = playerView_;
    UIKit::UIView::animate(0.3, 0.3, UIKit::UIViewAnimationOptions::curveLinear(), [hosted, player] {
        hosted->setAlpha(1);
        player->play();
    });
}

void OnboardingView::videoReachedEnd() {
    // The call arrives through the main queue and may come after releasePlayer.
    if (!player_) return;
    player_->seek(AVFoundation::CMTime::zero());
    player_->play();
}

// May be called more than once: the player is tested before pausing, and the remaining steps do no
// harm when repeated. The layer holds its own reference, so it must be cleared as well for the
// player to go.
void OnboardingView::releasePlayer() {
    if (player_) player_->pause();
    Foundation::NotificationCenter::defaultCenter().removeObserver(endObserver_.get());
    player_.reset();
    playerLayer_->setPlayer(nullptr);
}

// A tap counts only once a terms version is known, because the version shown is what the user
// accepts.
void OnboardingView::tapActionButton() {
    const auto& vm = model();
    if (!vm || !vm->tosVersion) return;
    if (userDidTapActionButton) userDidTapActionButton(*vm->tosVersion);
}

void OnboardingView::styleTerms(const OnboardingVM& vm) {
    AttributedText::Style base;
    base.font = Components::muliSemibold(14);
    base.tracking = 0;
    base.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    tosLabel_->setScrollEnabled(false);
    tosLabel_->setEditable(false);
    // UITextView answers taps on links only while it is selectable.
    tosLabel_->setSelectable(true);
    // With no insets the measured height is that of the text alone, which layoutSubviews relies on
    // for the gap above the button.
    tosLabel_->setTextContainerInset({});
    tosLabel_->setContentInset({});
    tosLabel_->setBackgroundColor(UIKit::UIColor::clear());
    tosLabel_->setTintColor(linkColor());
    AttributedText::Style whole = base;
    whole.color = linkColor();
    whole.alignment = UIKit::NSTextAlignment::center;
    // The whole text wraps over several lines, replacing the truncation that it copies from base.
    whole.lineBreakMode = UIKit::NSLineBreakMode::byWordWrapping;
    std::vector<AttributedText::TagRule> rules;
    AttributedText::Style tagged = base;
    tagged.color = linkColor();
    if (vm.showsTermsLink()) {
        tagged.underline = UIKit::NSUnderlineStyle::single;
        // showsTermsLink has already found an address, so reading it is valid here. The rule's
        // closure gets a copy of the string and does not depend on the model's lifetime.
        const std::string address = vm.tosUrl->absoluteString();
        rules.push_back({"tos", tagged, [address](const std::string&) { return std::optional<std::string>(address); }});
    } else {
        // The tag still needs a rule for its colour, but this one has neither underline nor link.
        rules.push_back({"tos", tagged, {}});
    }
    tosLabel_->setAttributedText(AttributedText::styled(
        Localizable::Tos::confirmLabel(),
        whole, rules));
}

void OnboardingView::update(const std::optional<OnboardingVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    styleTerms(*vm);
    // The first model passes no previous loading value, which the helper can tell apart from a
    // change between false and true.
    Components::showSpinnerWhileLoading(actionButton_, loadingSpinner_,
                                        oldModel ? std::optional<bool>(oldModel->isLoading) : std::nullopt,
                                        vm->isLoading);
    setNeedsLayout();
}

void OnboardingView::layoutSubviews() {
    const auto size = bounds().size;
    playerView_->setFrame({0, 0, size.width, size.height});
    playerLayer_->setFrame(playerView_->bounds());
    // Core Animation animates frame changes of a layer that is not a view's own; removing the
    // animation makes the video follow the bounds at once.
    playerLayer_->removeAllAnimations();
    const auto fitted = actionButton_->sizeThatFits({std::max<UIKit::CGFloat>(0, size.width - 80), 60});
    // Adds 20 of padding on each side, with a minimum of 231: a title 180 wide gives 220 and is
    // raised to 231, one 250 wide gives 290.
    const UIKit::CGFloat width = std::max<UIKit::CGFloat>(fitted.width + 40, 231);
    // The bottom edge lies 28 above the safe area: height 844 with an inset of 34 puts the top at
    // 722.
    actionButton_->setFrame({(size.width - width) / 2, size.height - safeAreaInsets().bottom - 28 - 60, width, 60});
    const auto button = actionButton_->frame();
    // Half of 35 is 17.5, which centres the spinner on the button it replaces; the button's frame
    // must be set before it.
    loadingSpinner_->setFrame({button.midX() - 17.5, button.midY() - 17.5, 35, 35});
    bottomGradient_->setFrame({0, size.height / 2, size.width, size.height / 2});
    const UIKit::CGFloat labelWidth = 0.8 * size.width;
    const auto fitting = tosLabel_->sizeThatFits({labelWidth, 1e6});
    // Placed upward from the button, so longer text grows towards the top. The gap is 3.5 percent
    // of the height, 28 on a height of 800.
    tosLabel_->setFrame({button.midX() - labelWidth / 2, button.origin.y - 0.035 * size.height - fitting.height, labelWidth,
                         fitting.height});
}

} // namespace Onboarding
