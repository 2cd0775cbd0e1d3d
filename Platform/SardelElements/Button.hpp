#pragma once

#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/UIKit/Text/NSAttributedString.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace SardelElements {

// A control with a look per state: background colour and a value that is the
// content's opacity in that state (1 normal, 0.01 highlighted, 1 disabled
// unless set), an optional gradient background, and its own handler for a
// touch up inside. A plain title is the button's text; a styled title is
// drawn by its title label, inside the content insets.
class Button : public UIKit::UIControl {
public:
    enum class State { normal, highlighted, disabled };

    explicit Button(UIKit::CGRect frame = UIKit::CGRect());

    void setBackgroundColor(std::optional<UIKit::UIColor> color, State state);
    void setValue(UIKit::CGFloat value, State state);
    UIKit::CGFloat value(State state) const;
    void setTitle(std::string title, State state);
    std::string title(State state) const;
    // A state without a styled title shows the normal state's.
    void setAttributedTitle(std::optional<UIKit::NSAttributedString> title, State state);
    // The label that draws the styled titles (made on first use), for its
    // lines, shrinking and truncation.
    const std::shared_ptr<UIKit::UILabel>& titleLabel();
    void setContentInsets(UIKit::UIEdgeInsets insets);
    void setGradient(std::optional<Gradient> gradient);
    const std::shared_ptr<GradientView>& gradientView() const { return gradientView_; }

    // The state the button shows now.
    State state() const;
    // Applies the current state's look (after a change of enabled).
    void refresh();

    // Called on every touch up inside, after the control's own actions.
    void onTouchUpInside(std::function<void()> handler);

    std::string displayedText() const override { return titleLabel_ ? std::string() : title(state()); }
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
    void touchesBegan(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;
    void touchesMoved(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;
    void touchesEnded(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;
    void touchesCancelled(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;
    void layoutSubviews() override;

private:
    std::map<State, std::optional<UIKit::UIColor>> backgrounds_;
    std::map<State, UIKit::CGFloat> values_{{State::normal, 1}, {State::highlighted, 0.01}, {State::disabled, 1}};
    std::map<State, std::string> titles_;
    std::map<State, UIKit::NSAttributedString> attributedTitles_;
    std::shared_ptr<UIKit::UILabel> titleLabel_;
    UIKit::UIEdgeInsets contentInsets_;
    std::shared_ptr<GradientView> gradientView_;
    std::shared_ptr<Foundation::NSObject> target_;
    std::function<void()> handler_;
};

} // namespace SardelElements
