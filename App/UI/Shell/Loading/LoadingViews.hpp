#pragma once

#include "App/State/AppState.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>

// An overlay with the looping spinner that other screens lay over their
// content; the spinner starts again whenever the app becomes active.
class LoadingSimpleView final : public UIKit::UIView {
public:
    static std::shared_ptr<LoadingSimpleView> make();
    ~LoadingSimpleView() override;

    std::shared_ptr<AnimationPlayer::AnimationView> loadingAnimation;
    void layoutSubviews() override;

private:
    LoadingSimpleView() = default;
    std::shared_ptr<Foundation::NSObject> observer_;
};

struct LoadingVM {
    explicit LoadingVM(const AppState&) {}
    friend bool operator==(const LoadingVM&, const LoadingVM&) = default;
};

class LoadingView final : public Sardel::ModellableView<LoadingVM> {
public:
    std::shared_ptr<AnimationPlayer::AnimationView> loadingAnimation;
    void setup() override;
    void style() override;
    void layoutSubviews() override;
};

// The plain loading screen: the spinner over a dimmed background.
class LoadingVC final : public Sardel::ViewController<AppState, LoadingView> {
public:
    using ViewController::ViewController;
};
