#pragma once

#include "Platform/UIKit/Views/UIView.hpp"

#include <cstddef>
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
// middle, on a rounded band, with the rows around it shown above and below,
// cut at the wheel's edges. A wheel turns under a finger dragged up or down
// and, let go, glides on with the finger's speed and comes to rest on a
// whole row; a touch on a row without dragging brings that row to the
// middle. The row a wheel comes to rest on is selected as the finger lifts
// (the delegate hears of it then) and the wheel glides there on the main
// clock. A touch that begins on the wheel is the wheel's: the gestures of
// the views around it (a list that would scroll) do not see it.
class UIPickerView : public UIView {
public:
    static constexpr CGFloat defaultRowHeight = 32;
    static constexpr CGFloat defaultHeight = 216;

    explicit UIPickerView(CGRect frame = CGRect());
    ~UIPickerView() override;
    std::weak_ptr<UIPickerViewDataSource> dataSource;
    std::weak_ptr<UIPickerViewDelegate> delegate;

    long numberOfComponents();
    long numberOfRows(long component);
    CGFloat rowHeight(long component);
    // -1 when the component has no rows.
    long selectedRow(long component) const;
    // Animated, the wheel glides to the row; without animation it moves
    // there at once, unless it is already gliding to that row.
    void selectRow(long row, long component, bool animated);
    void reloadAllComponents();
    void reloadComponent(long component);
    // The view shown for a row, when it is on the wheel.
    std::shared_ptr<UIView> viewForRow(long row, long component) const;
    // Whether a wheel is still moving (dragged or gliding).
    bool isMoving(long component) const;
    // The band behind the middle row.
    const std::shared_ptr<UIView>& selectionBand() const { return band_; }

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event) override;
    void touchesBegan(const UITouches& touches, const UIEvent* event) override;
    void touchesMoved(const UITouches& touches, const UIEvent* event) override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouches& touches, const UIEvent* event) override;

private:
    struct Wheel {
        long selected = 0;
        // The row at the middle, in rows (between two rows while moving).
        double position = 0;
        struct Glide {
            double from = 0, to = 0, elapsed = 0, duration = 0;
        };
        std::optional<Glide> glide;
        // Row -> view shown.
        std::vector<std::pair<long, std::shared_ptr<UIView>>> shown;
    };
    struct Drag {
        long component = -1;
        CGFloat startY = 0;
        double startPosition = 0;
        long selectedBefore = 0;
        bool moved = false;
        // Recent (time, y) of the finger, for its speed when it lifts.
        std::vector<std::pair<double, CGFloat>> samples;
    };
    CGRect componentFrame(long component);
    long componentAt(CGFloat x);
    Wheel& wheel(long component);
    void glide(long component, double to, double duration);
    void scheduleStep();
    void step(double seconds);
    void settleOn(long component, long row, long before, double duration);

    std::vector<Wheel> wheels_;
    std::vector<std::shared_ptr<UIView>> spare_;
    std::shared_ptr<UIView> band_;
    std::optional<Drag> drag_;
    bool stepping_ = false;
};

} // namespace UIKit
