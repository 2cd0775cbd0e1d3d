#pragma once

#include "App/State/AppState.hpp"
#include "App/UI/ClassSettings/SettingsConfirmation/ConfirmationCard.hpp"
#include "Platform/Sardel/ModellableView.hpp"

#include <optional>

namespace ClassSettings {

// The local state of the course confirmation is what the settings logic
// opens it with.
using CourseSettingsConfirmationLS = CourseSettingsLogic::CourseSettingsConfirmationContext;

struct CourseSettingsConfirmationVM {
    bool shouldUIBeVisible = false;
    Models::Coach coach = Models::Coach::firstCoach;
    bool shouldShowLoading = false;

    // Always a model; without a state the first coach.
    static std::optional<CourseSettingsConfirmationVM> make(const AppState* state,
                                                            const CourseSettingsConfirmationLS& localState);
    friend bool operator==(const CourseSettingsConfirmationVM&, const CourseSettingsConfirmationVM&) = default;
};

// The coach asks whether the whole course really should change.
class CourseSettingsConfirmationView : public Sardel::ModellableView<CourseSettingsConfirmationVM>,
                                       public ConfirmationCard {
public:
    CourseSettingsConfirmationView();

    const std::shared_ptr<SardelElements::TextButton>& updateCourseButton() const { return options[0].button; }
    const std::shared_ptr<UIKit::UIView>& updateCourseTopSeparator() const { return options[0].separator; }
    const std::shared_ptr<SardelElements::TextButton>& goBackButton() const { return options[1].button; }
    const std::shared_ptr<UIKit::UIView>& goBackTopSeparator() const { return options[1].separator; }

    void setup() override;
    void style() override;
    void update(const std::optional<CourseSettingsConfirmationVM>& oldModel) override;
    void layoutSubviews() override;
};

} // namespace ClassSettings
