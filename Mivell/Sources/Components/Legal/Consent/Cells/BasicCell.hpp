#pragma once

#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/Diffable.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Controls/UISwitch.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace Mivell {

struct BasicCellVM : SardelElements::Diffable<BasicCellVM> {
    explicit BasicCellVM(TrackingConsentStyle style) : style(std::move(style)) {}
    TrackingConsentStyle style;
    friend bool operator==(const BasicCellVM& a, const BasicCellVM& b) { return a.style == b.style; }
};

struct DescriptionCellVM : SardelElements::Diffable<DescriptionCellVM> {
    DescriptionCellVM(TrackingConsentStyle style, std::optional<Foundation::URL> privacyPolicyURL)
        : style(std::move(style)), privacyPolicyURL(std::move(privacyPolicyURL)) {}
    TrackingConsentStyle style;
    // None until the privacy notice arrived: the text shows without its link.
    std::optional<Foundation::URL> privacyPolicyURL;
    friend bool operator==(const DescriptionCellVM& a, const DescriptionCellVM& b) {
        return a.style == b.style && a.privacyPolicyURL == b.privacyPolicyURL;
    }
};

} // namespace Mivell

template <>
struct std::hash<Mivell::BasicCellVM> {
    std::size_t operator()(const Mivell::BasicCellVM& model) const { return model.style.hashValue(); }
};
template <>
struct std::hash<Mivell::DescriptionCellVM> {
    std::size_t operator()(const Mivell::DescriptionCellVM& model) const;
};

namespace Mivell {

// The height the consent cells' text `view` takes at `width`, with no limit on it.
UIKit::CGFloat consentTextHeight(const UIKit::UIView& view, UIKit::CGFloat width);

// The row of the technical trackers: a title, a subtitle and a switch that is
// always on and cannot be changed. Its subviews join the content view when
// the cell is first given a model or laid out.
class BasicCell : public SardelElements::ConfigurableTableCell<BasicCell, BasicCellVM> {
public:
    BasicCell();

    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> subtitle = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UISwitch> toggle = std::make_shared<UIKit::UISwitch>();

    void update(const std::optional<BasicCellVM>& oldModel) override;
    void layoutSubviews() override;
    // The proposed width, and 25 + title + 7 + subtitle + 8 at it; zero
    // without a model.
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

private:
    void installSubviews();
    bool installed_ = false;
};

// The explanatory text at the head of the privacy settings, with its link to
// the privacy policy.
class DescriptionCell : public SardelElements::ConfigurableTableCell<DescriptionCell, DescriptionCellVM> {
public:
    DescriptionCell();

    std::shared_ptr<UIKit::UITextView> descriptionTextView = std::make_shared<UIKit::UITextView>();

    void update(const std::optional<DescriptionCellVM>& oldModel) override;
    void layoutSubviews() override;
    // The proposed width, and the text's height at it (also without a model).
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

private:
    void installSubviews();
    bool installed_ = false;
};

} // namespace Mivell
