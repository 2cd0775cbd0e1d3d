#pragma once

#include "App/UI/LegalUpdate/LegalUpdateVM.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace LegalUpdate {

// The app's logo, what changed (with links to the documents), the acceptance
// line, and Continue, which a spinner replaces while the acceptance is sent.
class LegalUpdateView : public Sardel::ModellableView<LegalUpdateVM> {
public:
    LegalUpdateView();

    std::function<void()> didTapContinueButton;

    std::shared_ptr<UIKit::UIImageView> appLogo;
    std::shared_ptr<UIKit::UITextView> descriptionLabel;
    std::shared_ptr<UIKit::UITextView> tosDescriptionLabel;
    std::shared_ptr<UIKit::UIButton> continueButton;
    std::shared_ptr<AnimationPlayer::AnimationView> loadingSpinner;

    void setup() override;
    void style() override;
    void update(const std::optional<LegalUpdateVM>& oldModel) override;
    void layoutSubviews() override;
};

} // namespace LegalUpdate
