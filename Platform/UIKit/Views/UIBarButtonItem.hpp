#pragma once

#include "Platform/Foundation/System/NSObject.hpp"

#include <memory>
#include <optional>
#include <string>

namespace UIKit {

// A button of a navigation or tool bar: a title, and a target (kept weakly)
// with the action message that a tap sends.
class UIBarButtonItem : public Foundation::NSObject {
public:
    enum class Style { plain, done };
    enum class SystemItem { done, cancel };

    UIBarButtonItem() = default;
    UIBarButtonItem(std::string title, Style style) : title_(std::move(title)), style_(style) {}
    // A system item ("Done", "Cancel") sending `action` to `target`.
    UIBarButtonItem(SystemItem item, const std::shared_ptr<Foundation::NSObject>& target, std::string action)
        : title_(item == SystemItem::done ? "Done" : "Cancel"), style_(item == SystemItem::done ? Style::done : Style::plain),
          target_(target), action_(std::move(action)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    Style style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    std::shared_ptr<Foundation::NSObject> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<Foundation::NSObject>& target) { target_ = target; }
    const std::optional<std::string>& action() const { return action_; }
    void setAction(std::optional<std::string> action) { action_ = std::move(action); }

    // What a tap does: sends the action to the target with this item as the
    // sender, when the item is enabled and both are set.
    void tap();

private:
    std::string title_;
    Style style_ = Style::plain;
    bool enabled_ = true;
    std::weak_ptr<Foundation::NSObject> target_;
    std::optional<std::string> action_;
};

} // namespace UIKit
