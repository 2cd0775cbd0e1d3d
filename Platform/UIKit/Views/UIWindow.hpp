#pragma once

#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <memory>
#include <vector>

namespace UIKit {

class UIWindowScene;

// The root of a view tree, showing the view of its root view controller.
// Windows of a higher level lie above those of a lower one; touches go to the
// topmost visible window whose hit-test finds a view (a window that answers
// none lets them fall to the one below).
class UIWindow : public UIView {
public:
    using Level = double;
    static constexpr Level normalLevel = 0;
    static constexpr Level statusBarLevel = 1000;
    static constexpr Level alertLevel = 2000;

    explicit UIWindow(CGRect frame = CGRect());
    ~UIWindow() override;

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    // Shows the controller's view, filling the window, in place of the former root's.
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // Takes a new frame, as when the screen turns: the root controller's view
    // and the views presented over it are fitted to the new bounds.
    void resize(CGRect frame);

    // Shows the window and makes it the key window of the process.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // The window that last became key and is still alive.
    static std::shared_ptr<UIWindow> keyWindow();
    // Every live window, in the order they were made.
    static std::vector<std::shared_ptr<UIWindow>> allWindows();

    Level windowLevel() const { return level_; }
    void setWindowLevel(Level level) { level_ = level; }
    // The scene the window belongs to: the one set, else the application's first window scene.
    std::shared_ptr<UIWindowScene> windowScene() const;
    void setWindowScene(const std::shared_ptr<UIWindowScene>& scene) { scene_ = scene; }

    // The parts of the screen the window's content should keep clear of
    // (status bar, rounded corners, home indicator); set by the runner for
    // the phone being played.
    UIEdgeInsets screenSafeAreaInsets() const { return screenInsets_; }
    void setScreenSafeAreaInsets(UIEdgeInsets insets);

    std::shared_ptr<UIResponder> next() const override;

private:
    std::shared_ptr<UIViewController> rootViewController_;
    Level level_ = normalLevel;
    std::weak_ptr<UIWindowScene> scene_;
    UIEdgeInsets screenInsets_;
};

} // namespace UIKit
