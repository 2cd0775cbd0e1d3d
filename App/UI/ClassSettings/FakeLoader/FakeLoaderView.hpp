#pragma once

#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <memory>
#include <optional>

namespace ClassSettings {

struct FakeLoaderVM {
    // What is being regenerated: the next class or the whole course.
    using LoaderType = CourseSettingsLogic::ClassSettingsConfirmationContext::LoaderType;
    LoaderType type = LoaderType::nextClass;
    friend bool operator==(const FakeLoaderVM&, const FakeLoaderVM&) = default;
};

// The looping spinner with one line of text under it that stands in for a
// confirmation card while a change is applied. It spins from its creation;
// its owner shows and hides it through its alpha.
class FakeLoaderView : public Sardel::ModellableView<FakeLoaderVM> {
public:
    explicit FakeLoaderView(UIKit::CGRect frame = UIKit::CGRect());

    void setup() override;
    void update(const std::optional<FakeLoaderVM>& oldModel) override;
    void layoutSubviews() override;

    const std::shared_ptr<UIKit::UIView>& container() const { return container_; }
    const std::shared_ptr<AnimationPlayer::AnimationView>& loader() const { return loader_; }
    const std::shared_ptr<UIKit::UILabel>& label() const { return label_; }

private:
    std::shared_ptr<UIKit::UIView> container_;
    std::shared_ptr<AnimationPlayer::AnimationView> loader_;
    std::shared_ptr<UIKit::UILabel> label_;
};

} // namespace ClassSettings
