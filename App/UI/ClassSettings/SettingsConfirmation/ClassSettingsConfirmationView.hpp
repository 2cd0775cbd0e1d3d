#pragma once

#include "App/State/AppState.hpp"
#include "App/UI/ClassSettings/SettingsConfirmation/ConfirmationCard.hpp"
#include "Platform/Sardel/ModellableView.hpp"

#include <optional>

namespace ClassSettings {

// The local state of the class confirmation is what the settings logic
// opens it with.
using ClassSettingsConfirmationLS = CourseSettingsLogic::ClassSettingsConfirmationContext;

struct ClassSettingsConfirmationVM {
    bool shouldUIBeVisible = false;
    Models::Coach coach = Models::Coach::firstCoach;
    std::optional<FakeLoaderVM::LoaderType> currentLoader;

    // Always a model; without a state the first coach.
    static std::optional<ClassSettingsConfirmationVM> make(const AppState* state,
                                                           const ClassSettingsConfirmationLS& localState);
    friend bool operator==(const ClassSettingsConfirmationVM&, const ClassSettingsConfirmationVM&) = default;
};

// The coach asks whether a change applies to the next class only or to the
// whole course.
class ClassSettingsConfirmationView : public Sardel::ModellableView<ClassSettingsConfirmationVM>,
                                      public ConfirmationCard {
public:
    ClassSettingsConfirmationView();

    const std::shared_ptr<SardelElements::TextButton>& updateClassButton() const { return options[0].button; }
    const std::shared_ptr<UIKit::UIView>& updateClassTopSeparator() const { return options[0].separator; }
    const std::shared_ptr<SardelElements::TextButton>& updateCourseButton() const { return options[1].button; }
    const std::shared_ptr<UIKit::UIView>& updateCourseTopSeparator() const { return options[1].separator; }
    const std::shared_ptr<SardelElements::TextButton>& goBackButton() const { return options[2].button; }
    const std::shared_ptr<UIKit::UIView>& goBackTopSeparator() const { return options[2].separator; }

    void setup() override;
    void style() override;
    void update(const std::optional<ClassSettingsConfirmationVM>& oldModel) override;
    void layoutSubviews() override;
};

} // namespace ClassSettings
