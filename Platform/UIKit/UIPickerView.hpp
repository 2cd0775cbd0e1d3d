#pragma once

#include "Platform/UIKit/UIView.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace UIKit {

class UIPickerView;

class UIPickerViewDataSource {
public:
    virtual ~UIPickerViewDataSource() = default;
    virtual long numberOfComponents(UIPickerView&) = 0;
    virtual long numberOfRowsInComponent(UIPickerView&, long component) = 0;
};

class UIPickerViewDelegate {
public:
    virtual ~UIPickerViewDelegate() = default;
    // nullopt: the components share the picker's width.
    virtual std::optional<CGFloat> widthForComponent(UIPickerView&, long) { return std::nullopt; }
    virtual std::optional<CGFloat> rowHeightForComponent(UIPickerView&, long) { return std::nullopt; }
    // The view of a row; `reusing` is a view this picker showed before (or null).
    virtual std::shared_ptr<UIView> viewForRow(UIPickerView&, long row, long component,
                                               std::shared_ptr<UIView> reusing) = 0;
    virtual void didSelectRow(UIPickerView&, long, long) {}
};

// Wheels of rows, one per component; the selected row of each sits in the
// middle band, with the rows around it shown above and below, cut at the
// wheel's edges. Picking by
// touch selects the row under the finger and tells the delegate.
class UIPickerView : public UIView {
public:
    static constexpr CGFloat defaultRowHeight = 32;
    static constexpr CGFloat defaultHeight = 216;

    explicit UIPickerView(CGRect frame = CGRect()) : UIView(frame) { setClipsToBounds(true); }
    std::weak_ptr<UIPickerViewDataSource> dataSource;
    std::weak_ptr<UIPickerViewDelegate> delegate;

    long numberOfComponents();
    long numberOfRows(long component);
    CGFloat rowHeight(long component);
    // -1 when the component has no rows.
    long selectedRow(long component) const;
    void selectRow(long row, long component, bool animated);
    void reloadAllComponents();
    void reloadComponent(long component);
    // The view shown for a row, when it is on the wheel.
    std::shared_ptr<UIView> viewForRow(long row, long component) const;

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;

private:
    CGRect componentFrame(long component);
    std::vector<long> selected_;
    // Per component: row -> view shown; the views put aside for reuse.
    std::vector<std::vector<std::pair<long, std::shared_ptr<UIView>>>> shown_;
    std::vector<std::shared_ptr<UIView>> spare_;
};

} // namespace UIKit
