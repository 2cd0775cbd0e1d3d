#pragma once

#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Components {

// The suggestion a coach message offers, shown as the bubble's button. The
// kit cannot see the app state's own enumeration (the state builds on the
// kit), so screens map theirs onto this one, case for case.
enum class MessageBubbleAction { enableReminders, followOnInstagram, resumeClass };

struct MessageBubbleVM {
    std::optional<std::string> message; // "<bold>" passages in the bold cut
    std::optional<MessageBubbleAction> buttonAction;
    bool isCoachMessage = true;
    bool shouldFillAvailableSpace = false;
    friend bool operator==(const MessageBubbleVM&, const MessageBubbleVM&) = default;
};

// The chat bubble: the text on a two-colour gradient with rounded corners and
// a coloured shadow, and for a suggestion a white pill button under it. Coach
// bubbles sit on the left (purple), the user's on the right (blue).
class MessageBubble : public Sardel::ModellableView<MessageBubbleVM> {
public:
    explicit MessageBubble(UIKit::CGRect frame = UIKit::CGRect());

    // Called when the button is tapped.
    std::function<void()> didTapActionButton;

    // The bubble's height for a text, an optional suggestion and a width,
    // before any bubble exists; the same as a laid-out bubble's background.
    static UIKit::CGFloat height(const std::optional<std::string>& message,
                                 const std::optional<MessageBubbleAction>& action, UIKit::CGFloat width);

    void setup() override;
    void update(const std::optional<MessageBubbleVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

    const std::shared_ptr<UIKit::UIView>& container() const { return container_; }
    const std::shared_ptr<SardelElements::GradientView>& gradient() const { return gradient_; }
    const std::shared_ptr<UIKit::UILabel>& label() const { return label_; }
    const std::shared_ptr<UIKit::UIButton>& actionButton() const { return actionButton_; }
    // The glyph after the Instagram title (the platform's titles take no
    // images, so it sits on the button where the text ends).
    const std::shared_ptr<UIKit::UIImageView>& titleGlyph() const { return titleGlyph_; }

private:
    const std::shared_ptr<UIKit::UIImage>& backgroundImage();
    void placeTitleGlyph();

    std::shared_ptr<UIKit::UIView> container_;
    std::shared_ptr<SardelElements::GradientView> gradient_;
    std::shared_ptr<UIKit::UILabel> label_;
    std::shared_ptr<UIKit::UIButton> actionButton_;
    std::shared_ptr<UIKit::UIImage> backgroundImage_;
    std::shared_ptr<UIKit::UIImageView> titleGlyph_;
};

} // namespace Components
