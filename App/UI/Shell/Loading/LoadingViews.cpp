/*
 * Builds two dimmed overlays around the same looping spinner and keeps it centred at each layout.
 * LoadingSimpleView is assembled in make and listens for the app becoming active until it is
 * destroyed, while LoadingView creates its spinner in setup, which has to run before its first
 * layout.
 */
#include "App/UI/Shell/Loading/LoadingViews.hpp"

#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

namespace {

std::shared_ptr<AnimationPlayer::AnimationView> spinner() {
    auto view = std::make_shared<AnimationPlayer::AnimationView>("spinner");
    view->setAccessibilityIdentifier("loading.spinner");
    view->setLoopMode(AnimationPlayer::LoopMode::loop);
    view->play();
    return view;
}

UIKit::CGRect centred(UIKit::CGRect bounds) {
    // A square of 60 points in the middle: bounds of 390 by 844 give the origin (165, 392).
    return UIKit::CGRect((bounds.width() - 60) / 2, (bounds.height() - 60) / 2, 60, 60);
}

} // namespace

std::shared_ptr<LoadingSimpleView> LoadingSimpleView::make() {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<LoadingSimpleView> view(new LoadingSimpleView());
    view->loadingAnimation = spinner();
    view->addSubview(view->loadingAnimation);
    // A strong capture would let the registered observer keep the view alive, and the destructor
    // that removes the observer would not run.
    std::weak_ptr<LoadingSimpleView> weak = view;
    view->observer_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::string(UIKit::UIApplication::didBecomeActiveNotification), nullptr, nullptr,
        [weak](const Foundation::Notification&) {
            if (auto self = weak.lock()) self->loadingAnimation->play();
        });
    view->setBackgroundColor(UIKit::UIColor(0, 0, 0, 0.5));
    return view;
}

LoadingSimpleView::~LoadingSimpleView() {
    if (observer_) Foundation::NotificationCenter::defaultCenter().removeObserver(observer_.get());
}

void LoadingSimpleView::layoutSubviews() { loadingAnimation->setFrame(centred(bounds())); }

void LoadingView::setup() {
    loadingAnimation = spinner();
    addSubview(loadingAnimation);
}

void LoadingView::style() { setBackgroundColor(UIKit::UIColor(0, 0, 0, 0.5)); }

void LoadingView::layoutSubviews() { loadingAnimation->setFrame(centred(bounds())); }
