#pragma once

#include "Platform/UIKit/Controls/UIControl.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace UIKit {

// A control's state as bits: normal is none of them.
struct UIControlState {
    unsigned rawValue = 0;
    static constexpr UIControlState normal() { return {0}; }
    static constexpr UIControlState highlighted() { return {1}; }
    static constexpr UIControlState disabled() { return {2}; }
    static constexpr UIControlState selected() { return {4}; }
    friend constexpr UIControlState operator|(UIControlState a, UIControlState b) { return {a.rawValue | b.rawValue}; }
    friend constexpr bool operator==(UIControlState, UIControlState) = default;
    friend constexpr bool operator<(UIControlState a, UIControlState b) { return a.rawValue < b.rawValue; }
};

// A button with a title (plain or attributed), an image, a background image
// and a background colour per state; a state without its own value shows the
// normal one. The image goes before the title, the two centred together in
// the content; the background image fills the bounds. While highlighted, the
// images are drawn dimmed to half unless adjustsImageWhenHighlighted is off.
class UIButton : public UIControl {
public:
    explicit UIButton(CGRect frame = CGRect());

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setHighlighted(bool highlighted);
    void setEnabled(bool enabled);
    UIControlState state() const;

    void setTitle(std::optional<std::string> title, UIControlState state);
    std::optional<std::string> title(UIControlState state) const;
    void setTitleColor(std::optional<UIColor> color, UIControlState state);
    UIColor titleColor(UIControlState state) const;
    void setAttributedTitle(std::optional<NSAttributedString> title, UIControlState state);
    std::optional<NSAttributedString> attributedTitle(UIControlState state) const;
    void setBackgroundColor(std::optional<UIColor> color, UIControlState state);
    std::optional<UIColor> backgroundColor(UIControlState state) const;
    void setImage(std::shared_ptr<UIImage> image, UIControlState state);
    std::shared_ptr<UIImage> image(UIControlState state) const;
    void setBackgroundImage(std::shared_ptr<UIImage> image, UIControlState state);
    std::shared_ptr<UIImage> backgroundImage(UIControlState state) const;

    // The title shown now, and the label that shows it (lines, font, shrinking).
    std::optional<std::string> currentTitle() const { return title(state()); }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    std::shared_ptr<UIImage> currentImage() const { return image(state()); }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }

    UIEdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(UIEdgeInsets insets);
    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;
    std::string displayedText() const override { return {}; }

    void touchesBegan(const UITouches& touches, const UIEvent* event) override;
    void touchesMoved(const UITouches& touches, const UIEvent* event) override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouches& touches, const UIEvent* event) override;

protected:
    // The value kept for `state`, else for its single states (disabled,
    // selected, highlighted in that order), else for normal.
    template <class T>
    static std::optional<T> lookup(const std::map<UIControlState, T>& values, UIControlState state);
    // Called whenever the state or a per-state value changed, after the button took its new look.
    virtual void stateDidChange() {}

private:
    void refresh();
    CGSize imageSize() const;

    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIImageView> backgroundImageView_;
    std::map<UIControlState, std::shared_ptr<UIImage>> images_;
    std::map<UIControlState, std::shared_ptr<UIImage>> backgroundImages_;
    UIEdgeInsets imageInsets_;
    std::map<UIControlState, std::string> titles_;
    std::map<UIControlState, UIColor> titleColors_;
    std::map<UIControlState, NSAttributedString> attributedTitles_;
    std::map<UIControlState, UIColor> backgrounds_;
    UIEdgeInsets contentInsets_;
    UIEdgeInsets titleInsets_;
    bool selected_ = false;
    bool adjustsWhenHighlighted_ = true;
};

template <class T>
inline std::optional<T> UIButton::lookup(const std::map<UIControlState, T>& values, UIControlState state) {
    if (auto found = values.find(state); found != values.end()) return found->second;
    // A combined state falls back to its single states (disabled first), then to normal.
    for (auto single : {UIControlState::disabled(), UIControlState::selected(), UIControlState::highlighted()})
        if ((state.rawValue & single.rawValue) != 0)
            if (auto found = values.find(single); found != values.end()) return found->second;
    if (auto found = values.find(UIControlState::normal()); found != values.end()) return found->second;
    return std::nullopt;
}

} // namespace UIKit
