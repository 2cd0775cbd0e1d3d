/*
 * Builds, styles, draws and lays out a question card inside a host view passed to each call. The
 * owner fills the options first; setup then adds their views and wires the taps, style turns their
 * titles into button text, update applies a look, and layout stacks the parts from top to bottom.
 * Update compares the new look with the old one to choose between animating and setting values at
 * once. These steps all walk the same options vector, so its size should stay fixed after setup.
 */
#include "App/UI/ClassSettings/SettingsConfirmation/ConfirmationCard.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

namespace ClassSettings {

namespace {
using UIKit::CGFloat;
constexpr CGFloat kAvatar = 32;
constexpr CGFloat kNameGap = 11;
constexpr CGFloat kTopInset = 13;
constexpr double kDuration = 0.3;

std::string coachDisplayName(Models::Coach coach) {
    switch (coach) {
    case Models::Coach::firstCoach: return Localizable::Onboarding::firstCoachName();
    case Models::Coach::secondCoach: return Localizable::Onboarding::secondCoachName();
    case Models::Coach::thirdCoach: return Localizable::Onboarding::thirdCoachName();
    }
    // Reached only by a value outside the three enumerators; the name is then empty.
    return {};
}
} // namespace

ConfirmationCard::ConfirmationCard()
    : messageBubble(Sardel::makeView<Components::MessageBubble>()), fakeLoader(Sardel::makeView<FakeLoaderView>()) {}

Models::Coach confirmationCoach(const AppState* state) {
    if (state && state->userData.onboarding.chosenCoach) return *state->userData.onboarding.chosenCoach;
    return Models::Coach::firstCoach;
}

void ConfirmationCard::setup(UIKit::UIView& host, const std::string& question, const std::vector<std::size_t>& addOrder,
                             std::function<void(CourseSettingsLogic::ConfirmationAnswer)> onChoose,
                             std::function<void()> onDismiss) {
    host.addSubview(background);
    host.addSubview(contentContainer);
    contentContainer->addSubview(coachContainer);
    coachContainer->addSubview(coachAvatar);
    coachContainer->addSubview(coachName);
    contentContainer->addSubview(messageBubble);
    // The positions index the options unchecked, so each must be below their count, and an option
    // left out of the list would get a frame in layout but never appear.
    for (std::size_t index : addOrder) {
        contentContainer->addSubview(options[index].separator);
        contentContainer->addSubview(options[index].button);
    }
    // Added last, the loader lies above the bubble and buttons. It takes no touches, so while it
    // is transparent the buttons below still receive theirs.
    contentContainer->addSubview(fakeLoader);
    fakeLoader->setUserInteractionEnabled(false);

    messageBubble->setModel(Components::MessageBubbleVM{question, std::nullopt, true, true});

    for (const auto& option : options) {
        // The answer is copied because the closure outlives this loop. An empty one selects the
        // dismiss closure when the button is tapped.
        auto answer = option.answer;
        Mornel::on<SardelElements::TextButton>(option.button, UIKit::UIControl::Event::touchUpInside(),
                                               [onChoose, onDismiss, answer](std::shared_ptr<SardelElements::TextButton>) {
                                                   if (answer) onChoose(*answer);
                                                   else onDismiss();
                                               });
    }
    auto target = std::make_shared<Mornel::ActionTrampoline<UIKit::UIGestureRecognizer>>(
        [onDismiss](std::shared_ptr<UIKit::UIGestureRecognizer>) { onDismiss(); });
    // Only the address of this static matters: it identifies the association that keeps the tap
    // target alive as long as the background.
    static const char key = 0;
    background->setAssociatedObject(&key, target);
    background->addGestureRecognizer(
        std::make_shared<UIKit::UITapGestureRecognizer>(target, std::string(Mornel::Trampoline::actionSelector)));

    Prestal::setModifiers(*contentContainer, {Prestal::Fade{}, Prestal::Scale{0.7, 0.7}});
}

void ConfirmationCard::style(UIKit::UIView& host) {
    host.setBackgroundColor(UIKit::UIColor::clear());
    background->setBackgroundColor(UIKit::UIColor::displayP3(0, 0, 0, 0.26));
    Components::styleCardContainer(*contentContainer);
    for (const auto& option : options) {
        option.separator->setBackgroundColor(UIKit::UIColor::displayP3(0.37, 0.35, 0.46, 0.2));
        AttributedText::Style title;
        title.font = option.primary ? Components::muliHeavy(17) : Components::muliBold(14);
        title.color = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
        title.alignment = UIKit::NSTextAlignment::center;
        // The title text is read here and not in update, so a title changed later shows only after
        // style runs again.
        option.button->setAttributedTitle(title.apply(option.title),
                                          UIKit::UIControlState::normal());
    }
}

// The portrait and name are missing from the list because they sit inside the coach container and
// fade with it.
std::vector<std::shared_ptr<UIKit::UIView>> ConfirmationCard::contentViews() const {
    std::vector<std::shared_ptr<UIKit::UIView>> views{coachContainer, messageBubble};
    for (const auto& option : options) {
        views.push_back(option.separator);
        views.push_back(option.button);
    }
    return views;
}

void ConfirmationCard::update(UIKit::UIView& host, const ConfirmationCardLook& now,
                              const std::optional<ConfirmationCardLook>& old, UIKit::UIViewAnimationOptions loadingOptions) {
    Components::applyBorderedStyle(*coachAvatar, imageForAsset(ImageAsset{Models::avatarPictureName(now.coach)}));
    AttributedText::Style nameStyle;
    nameStyle.font = Components::muliBold(16);
    nameStyle.color = Components::styleColor("#9089ad");
    nameStyle.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    coachName->setAttributedText(nameStyle.apply(Localizable::ClassSettings::coachName(coachDisplayName(now.coach))));
    coachName->setNumberOfLines(1);

    if (now.loader) fakeLoader->setModel(FakeLoaderVM{*now.loader});
    else fakeLoader->setModel(std::nullopt);

    // While loading the card and the dimmed background take no touch; the
    // popup's own view still catches them, so that none reaches the sheet
    // underneath.
    background->setUserInteractionEnabled(!now.loading);
    contentContainer->setUserInteractionEnabled(!now.loading);

    const bool loading = now.loading;
    auto views = contentViews();
    auto loaderView = fakeLoader;
    // The closure holds the views themselves and not the card, so it does not depend on the card's
    // lifetime. The same closure serves both the animated and the immediate path.
    auto present = [views, loaderView, loading] {
        for (const auto& view : views) {
            // A text button takes its opacity from its state: the faded look
            // goes into its per-state values, so that the end of a touch
            // does not bring it back.
            if (auto button = std::dynamic_pointer_cast<SardelElements::TextButton>(view)) {
                button->setValue(loading ? 0 : 1, UIKit::UIControlState::normal());
                button->setValue(loading ? 0 : 0.4, UIKit::UIControlState::highlighted());
            }
            view->setAlpha(loading ? 0 : 1);
        }
        loaderView->setAlpha(loading ? 1 : 0);
    };
    // With no old look, as on a first draw, the values are set at once. A switch from one loader
    // to another is animated too, even though loading stays true.
    if (old && (old->loading != now.loading || old->loader != now.loader))
        UIKit::UIView::animate(kDuration, 0, loadingOptions, present);
    else present();
    // A different coach name can change the width of the centred row, so the frames are worked out
    // again.
    host.setNeedsLayout();

    auto container = contentContainer;
    const bool visible = now.visible;
    if (old && old->visible != now.visible) {
        auto weakHost = host.shared();
        std::weak_ptr<UIKit::UIView> weak = weakHost;
        UIKit::UIView::animate(kDuration, [weak, visible] {
            if (auto view = weak.lock()) view->setAlpha(visible ? 1 : 0);
        });
        // The spring starts 0.1 s after the fade and lasts 0.5 s, so the whole change ends at 0.6
        // s. The layout requested above, if still pending, is carried out inside this block and so
        // moves with the spring.
        UIKit::UIView::animate(0.5, 0.1, 0.7, 0.6, UIKit::UIViewAnimationOptions::curveLinear(), [weak, container, visible] {
            container->setTransform(visible ? UIKit::CGAffineTransform::identity()
                                            : UIKit::CGAffineTransform::scale(0.8, 0.8));
            if (auto view = weak.lock()) view->layoutIfNeeded();
        });
    } else {
        // Without an old look, or with visibility unchanged, the end values are written directly;
        // the hidden card rests at 0.8 scale, ready to grow when shown.
        host.setAlpha(visible ? 1 : 0);
        container->setTransform(visible ? UIKit::CGAffineTransform::identity() : UIKit::CGAffineTransform::scale(0.8, 0.8));
    }
}

void ConfirmationCard::layout(UIKit::UIView& host) {
    const auto size = host.bounds().size;
    background->setFrame(host.bounds());
    // A host 375 wide gives a card of 337.5; one 500 wide would give 450 and is capped at 400.
    const CGFloat width = std::min<CGFloat>(0.9 * size.width, 400);

    coachAvatar->setFrame({0, 0, kAvatar, kAvatar});
    coachAvatar->layer().cornerRadius = kAvatar / 2;
    // For a 337.5 card the name may take 303.75 - 32 - 11 = 260.75. The floor of 0 keeps a very
    // narrow host from producing a negative width.
    const CGFloat maxName = std::max<CGFloat>(0, 0.9 * width - kAvatar - kNameGap);
    auto name = coachName->sizeThatFits({Components::unboundedLength, Components::unboundedLength});
    name.width = std::min(name.width, maxName);
    // The taller of portrait and name sets the row height, and the other is centred against it.
    const CGFloat coachHeight = std::max(kAvatar, name.height);
    coachAvatar->setFrame({0, (coachHeight - kAvatar) / 2, kAvatar, kAvatar});
    coachName->setFrame({kAvatar + kNameGap, (coachHeight - name.height) / 2, name.width, name.height});
    const CGFloat coachWidth = kAvatar + kNameGap + name.width;
    coachContainer->setFrame({(width - coachWidth) / 2, kTopInset, coachWidth, coachHeight});

    const CGFloat bubbleWidth = 0.9 * width;
    const CGFloat bubbleHeight = messageBubble->sizeThatFits({bubbleWidth, Components::unboundedLength}).height;
    // With a 32 high coach row the bubble starts at 13 + 32 + 13 = 58. If it is 60 high, the first
    // separator lands at 58 + 60 + 19 = 137.
    CGFloat y = kTopInset + coachHeight + 13;
    messageBubble->setFrame({0.05 * width, y, bubbleWidth, bubbleHeight});
    y += bubbleHeight + 19;
    // Each option takes 50.5, hairline included, so three of them starting at 137 end the card at
    // 288.5.
    for (const auto& option : options) {
        option.separator->setFrame({0, y, width, 0.5});
        y += 0.5;
        option.button->setFrame({0, y, width, 50});
        y += 50;
    }
    // Bounds and centre are set instead of the frame because the container may be scaled, and a
    // view's frame is not reliable under a transform other than identity.
    contentContainer->setBounds({0, 0, width, y});
    contentContainer->setCenter({size.width / 2, size.height / 2});
    fakeLoader->setFrame({0, 0, width, y});
}

} // namespace ClassSettings
