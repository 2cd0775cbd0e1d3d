/*
 * Shows one child controller at a time, chosen through a row of buttons. A tap runs from TabButton
 * to userDidTapItem(), which asks the delegate, then through setSelectedViewController() to
 * show(), which swaps the views and sends the appearance callbacks. selectedIndex_ points into
 * children(), and show() brings the bar's selected item in line with it. In the bar, items_ and
 * buttons_ run in parallel and are rebuilt together. On layout the bar is placed first, and the
 * tab's view is fitted to it afterwards.
 */
#include "Platform/UIKit/Views/UITabBarController.hpp"

#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

namespace UIKit {

namespace {
// One tab's button. It holds the controller weakly, because the controller owns the bar and the
// bar owns its buttons; a strong reference would close a cycle.
class TabButton : public UIView {
public:
    TabButton(std::weak_ptr<UITabBarController> owner, std::size_t index, std::shared_ptr<UITabBarItem> item)
        : owner_(std::move(owner)), index_(index), item_(std::move(item)) {
        if (!item_->accessibilityIdentifier.empty()) setAccessibilityIdentifier(item_->accessibilityIdentifier);
    }
    std::string displayedText() const override { return item_->title.value_or(""); }
    const std::shared_ptr<UITabBarItem>& item() const { return item_; }
    bool hasImageView() const { return imageView_ != nullptr; }
    // The view that draws the item's image (made on first use).
    const std::shared_ptr<UIImageView>& imageView() {
        if (!imageView_) {
            imageView_ = std::make_shared<UIImageView>();
            imageView_->setUserInteractionEnabled(false);
            addSubview(imageView_);
        }
        return imageView_;
    }
    // The empty body keeps the touch from being passed on to the next responder.
    void touchesBegan(const UITouches&, const UIEvent*) override {}
    void touchesEnded(const UITouches& touches, const UIEvent*) override {
        // A tap counts only if the finger lifts inside the button and the item is enabled.
        if (touches.empty() || !pointInside(touches.front()->location(this), nullptr) || !item_->isEnabled) return;
        if (auto owner = owner_.lock()) owner->userDidTapItem(index_);
    }

private:
    std::weak_ptr<UITabBarController> owner_;
    std::size_t index_;
    std::shared_ptr<UITabBarItem> item_;
    std::shared_ptr<UIImageView> imageView_;
};
} // namespace

void UITabBar::setItems(std::vector<std::shared_ptr<UITabBarItem>> items, const std::shared_ptr<UITabBarController>& owner) {
    // The old buttons are also subviews of the bar, so clearing the list alone would leave them on
    // screen.
    for (auto& button : buttons_) button->removeFromSuperview();
    buttons_.clear();
    items_ = std::move(items);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<TabButton>(owner, i, items_[i]);
        buttons_.push_back(button);
        addSubview(button);
    }
    setNeedsLayout();
}

void UITabBar::layoutSubviews() {
    if (buttons_.empty()) return;
    CGRect b = bounds();
    // The buttons share the width equally: four in a bar 320 wide are 80 each, at x 0, 80, 160 and
    // 240.
    CGFloat width = b.width() / static_cast<CGFloat>(buttons_.size());
    // The buttons keep to the top 49 points; in a bar 83 high the lower 34 stay free for the safe
    // area.
    CGFloat barHeight = std::min(b.height(), height);
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame(CGRect(width * static_cast<CGFloat>(i), 0, width, barHeight));
    // The background and shadow images, and each item's image where imageFrame puts it.
    if (backgroundImage || shadowImage) {
        if (!backgroundView_) {
            backgroundView_ = std::make_shared<UIImageView>();
            shadowView_ = std::make_shared<UIImageView>();
            backgroundView_->setUserInteractionEnabled(false);
            shadowView_->setUserInteractionEnabled(false);
            // Indexes 0 and 1 put the background and then the shadow behind the buttons.
            insertSubview(backgroundView_, 0);
            insertSubview(shadowView_, 1);
        }
        backgroundView_->setImage(backgroundImage);
        backgroundView_->setFrame(b);
        shadowView_->setImage(shadowImage);
        const CGFloat shadowHeight = shadowImage ? shadowImage->size().height : 0;
        // The shadow lies just above the bar: an image 1 point high goes at y -1.
        shadowView_->setFrame(CGRect(0, -shadowHeight, b.width(), shadowHeight));
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // The cast holds because setItems() puts nothing but TabButtons into buttons_.
        auto* button = static_cast<TabButton*>(buttons_[i].get());
        const auto& item = items_[i];
        auto image = (item == selected_ && item->selectedImage) ? item->selectedImage : item->image;
        // An item that never had an image gets no image view.
        if (!image && !button->hasImageView()) continue;
        const auto& view = button->imageView();
        view->setImage(image);
        const CGRect frame = imageFrame(i);
        // imageFrame() answers in the bar's coordinates, but the image view sits inside the
        // button, so the button's origin is taken off: x 107.5 in a button at 80 becomes 27.5.
        view->setFrame(CGRect(frame.minX() - buttons_[i]->frame().minX(), frame.minY() - buttons_[i]->frame().minY(),
                              frame.width(), frame.height()));
        view->setHidden(!image);
    }
}

// Reads the buttons' frames, so layoutSubviews() has to set those first. Without an image, a
// button 80 by 49 at x 80 gives a 25 point square at x 107.5, y 12, before the insets.
CGRect UITabBar::imageFrame(std::size_t index) const {
    if (index >= buttons_.size()) return CGRect::null();
    auto& item = items_[index];
    auto image = (item == selected_ && item->selectedImage) ? item->selectedImage : item->image;
    CGSize size = image ? image->size() : CGSize{25, 25};
    CGRect button = buttons_[index]->frame();
    CGRect box(button.minX(), button.minY(), button.width(), std::min(button.height(), height));
    CGRect centred(box.midX() - size.width / 2, box.midY() - size.height / 2, size.width, size.height);
    return inset(centred, item->imageInsets);
}

UITabBarController::UITabBarController() = default;
UITabBarController::~UITabBarController() = default;

std::shared_ptr<UITabBar> UITabBarController::tabBar() {
    if (!tabBar_) {
        tabBar_ = std::make_shared<UITabBar>();
        tabBar_->setBackgroundColor(UIColor::white(0.97, 1));
    }
    return tabBar_;
}

std::shared_ptr<UIView> UITabBarController::loadView() {
    auto container = std::make_shared<UIView>(UIScreen::main().bounds());
    if (auto selected = selectedViewController()) {
        selected->view()->setFrame(container->bounds());
        container->addSubview(selected->view());
    }
    // Added last, so that the bar lies over the tab's view.
    container->addSubview(tabBar());
    return container;
}

std::vector<std::shared_ptr<UIViewController>> UITabBarController::visibleChildren() const {
    if (auto selected = selectedViewController(); selected && selected->isViewLoaded()) return {selected};
    return {};
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
    // Without children, index 0 is already out of range and the result is null.
    return selectedIndex_ < children().size() ? children()[selectedIndex_] : nullptr;
}

void UITabBarController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool) {
    // Read before the children change, since the selected controller is looked up in children().
    auto old = selectedViewController();
    for (auto& controller : children())
        if (controller->isViewLoaded() && controller->view()->superview()) controller->view()->removeFromSuperview();
    // Walks a copy, because removing a child changes the list itself.
    for (auto& controller : std::vector<std::shared_ptr<UIViewController>>(children())) controller->removeFromParent();
    std::vector<std::shared_ptr<UITabBarItem>> items;
    for (auto& controller : controllers) {
        addChild(controller);
        controller->didMove(this);
        items.push_back(controller->tabBarItem());
    }
    tabBar()->setItems(items, std::static_pointer_cast<UITabBarController>(shared_from_this()));
    // The selected index survives the swap but is clamped: index 3 with two new controllers
    // becomes 1.
    selectedIndex_ = controllers.empty() ? 0 : std::min(selectedIndex_, controllers.size() - 1);
    // show() below gets no former controller, so one that is no longer a tab gets its
    // disappearance callbacks here.
    if (old && std::find(controllers.begin(), controllers.end(), old) == controllers.end() && isAppearing())
        old->beginAppearanceTransition(false, false), old->endAppearanceTransition();
    show(nullptr, selectedViewController());
}

void UITabBarController::setSelectedIndex(std::size_t index) {
    if (index >= children().size()) return;
    setSelectedViewController(children()[index]);
}

void UITabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& controller) {
    auto it = std::find(children().begin(), children().end(), controller);
    if (it == children().end()) return;
    // Has to be read before selectedIndex_ moves, or show() would see the same controller twice
    // and skip the transition.
    auto old = selectedViewController();
    selectedIndex_ = static_cast<std::size_t>(it - children().begin());
    show(old, controller);
}

void UITabBarController::show(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to) {
    tabBar()->selected_ = to ? to->tabBarItem() : nullptr;
    tabBar()->setNeedsLayout();
    // Before the view is loaded only the bar's state changes; loadView() places the selected view
    // later. Selecting the same tab again sends no appearance callbacks but still makes sure its
    // view is in place.
    if (!isViewLoaded() || from == to) {
        if (isViewLoaded()) placeSelectedView();
        return;
    }
    bool appearing = isAppearing();
    // The old controller begins to disappear while its view is still in place, and the new one
    // begins to appear once its view has been added. Both transitions end after the swap.
    if (appearing && from) from->beginAppearanceTransition(false, false);
    // A view that has since moved to another parent is left alone.
    if (from && from->isViewLoaded() && from->view()->superview().get() == view().get()) from->view()->removeFromSuperview();
    placeSelectedView();
    if (appearing && to) to->beginAppearanceTransition(true, false);
    if (appearing && from) from->endAppearanceTransition();
    if (appearing && to) to->endAppearanceTransition();
}

void UITabBarController::placeSelectedView() {
    auto selected = selectedViewController();
    if (!selected) return;
    auto container = view();
    auto child = selected->view();
    // A view already in the container keeps its frame; a new one starts at full size beneath the
    // other subviews.
    if (child->superview().get() != container.get()) {
        child->setFrame(container->bounds());
        container->insertSubview(child, 0);
    }
    container->bringSubviewToFront(tabBar());
    container->setNeedsLayout();
}

void UITabBarController::userDidTapItem(std::size_t index) {
    if (index >= children().size()) return;
    auto target = children()[index];
    // Locked once, so the same delegate stays alive from the question to the final notice.
    auto d = delegate.lock();
    if (d && !d->shouldSelect(*this, target)) return;
    auto from = selectedViewController();
    if (d && from != target) d->animationControllerForTransition(*this, from, target);
    // Goes through the virtual setter, so a subclass that overrides it also handles taps. Tapping
    // the current tab takes this path too, and the delegate is told again.
    setSelectedViewController(target);
    if (d) d->didSelect(*this, target);
}

void UITabBarController::viewWillLayoutSubviews() {
    auto container = view();
    CGRect b = container->bounds();
    // With a bottom safe area of 34 the bar is 83 high, so in a view 812 high it starts at y 729.
    CGFloat h = UITabBar::height + container->safeAreaInsets().bottom;
    auto bar = tabBar();
    bar->setFrame(CGRect(0, b.height() - h, b.width(), h));
    if (auto selected = selectedViewController(); selected && selected->isViewLoaded() && bar->isTranslucent)
        selected->view()->setFrame(b);
}

void UITabBarController::viewDidLayoutSubviews() {
    auto bar = tabBar();
    auto selected = selectedViewController();
    if (bar->isTranslucent || !selected || !selected->isViewLoaded()) return;
    const CGRect b = view()->bounds();
    // With the bar's top at 729 the tab's view is 729 high; a bar moved above the view's top gives
    // height 0 and not a negative one.
    const CGRect above(b.minX(), b.minY(), b.width(), std::max<CGFloat>(0, bar->frame().minY() - b.minY()));
    // Set only when it differs, so a repeated layout pass leaves the view untouched.
    if (selected->view()->frame() != above) selected->view()->setFrame(above);
}

} // namespace UIKit
