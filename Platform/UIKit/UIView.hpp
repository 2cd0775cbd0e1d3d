#pragma once

#include "Platform/Foundation/NSObject.hpp"
#include "Platform/UIKit/Geometry.hpp"
#include "Platform/UIKit/UIColor.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

class UIWindow;

// A rectangle of the interface and its place in the view tree: frame in the
// superview's coordinates, bounds in its own, visibility, opacity and subviews
// in drawing order (last on top). A superview keeps its subviews alive; a
// subview knows its superview weakly. Views are made with std::make_shared and
// used on the main thread.
class UIView : public Foundation::NSObject {
public:
    explicit UIView(CGRect frame = CGRect());
    ~UIView() override;

    CGRect frame() const;
    // Sets the frame; the bounds take its size and keep their origin.
    void setFrame(CGRect frame);
    CGRect bounds() const { return bounds_; }
    // Sets the bounds; the frame takes their size around the same centre.
    void setBounds(CGRect bounds);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint center) { center_ = center; }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha) { alpha_ = alpha; }
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = std::move(color); }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) { accessibilityIdentifier_ = std::move(identifier); }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }

    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adds `view` on top of the subviews, taking it from its former superview.
    // Adding a view to itself or to one of its own subviews stops the program.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void removeFromSuperview();
    // Whether this view is `view` or lies below it.
    bool isDescendant(const UIView& view) const;
    // The window at the root of this view's tree, if the root is one.
    std::shared_ptr<UIWindow> window() const;

    // This view as a shared pointer of its own type; a view not made with
    // std::make_shared stops the program.
    template <class T = UIView>
    std::shared_ptr<T> shared() {
        return std::dynamic_pointer_cast<T>(sharedSelf());
    }

private:
    std::shared_ptr<Foundation::NSObject> sharedSelf();
    void attach(const std::shared_ptr<UIView>& view, std::optional<std::size_t> index);

    CGPoint center_;
    CGRect bounds_;
    bool hidden_ = false;
    CGFloat alpha_ = 1;
    std::optional<UIColor> backgroundColor_;
    std::string accessibilityIdentifier_;
    long tag_ = 0;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
};

} // namespace UIKit
