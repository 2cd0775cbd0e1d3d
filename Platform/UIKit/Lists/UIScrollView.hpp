#pragma once

#include "Platform/UIKit/Views/UIView.hpp"

#include <cstddef>
#include <memory>
#include <optional>

namespace UIKit {

class UIScrollView;
class UIPanGestureRecognizer;

// What a scroll view tells its delegate; every call does nothing by default.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView&) {}
    virtual void scrollViewWillBeginDragging(UIScrollView&) {}
    // `targetContentOffset` is where the scroll will come to rest; the delegate may change it.
    virtual void scrollViewWillEndDragging(UIScrollView&, CGPoint /*velocity*/, CGPoint& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(UIScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
};

enum class UIScrollViewContentInsetAdjustmentBehavior { automatic, scrollableAxes, never, always };
enum class UIScrollViewKeyboardDismissMode { none, onDrag, interactive };

// A view whose bounds origin (the content offset) moves over a larger
// content. The user drags it with a pan; on release it decelerates (or snaps
// to a page) on the main clock, so under manual time it moves only when the
// clock advances. Offsets are kept between the insets' limits.
class UIScrollView : public UIView {
public:
    // Points of velocity kept per millisecond while decelerating.
    static constexpr double decelerationRateNormal = 0.998;
    static constexpr double decelerationRateFast = 0.99;

    explicit UIScrollView(CGRect frame = CGRect());
    ~UIScrollView() override;

    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    // Without animation the offset moves at once (and the delegate hears of
    // it); with animation it moves over a short time on the main clock and
    // ends with scrollViewDidEndScrollingAnimation.
    void setContentOffset(CGPoint offset, bool animated = false);
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets insets);
    // The insets the offset limits use: the content inset, plus the safe area
    // unless the behaviour is "never".
    UIEdgeInsets adjustedContentInset() const;
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior =
        UIScrollViewContentInsetAdjustmentBehavior::automatic;

    // The smallest and largest offsets the content allows.
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool scrollsToTop = true;
    double decelerationRate = decelerationRateNormal;
    UIScrollViewKeyboardDismissMode keyboardDismissMode = UIScrollViewKeyboardDismissMode::none;

    std::weak_ptr<UIScrollViewDelegate> delegate;

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    // The pan that drags the content (made on first use).
    std::shared_ptr<UIPanGestureRecognizer> panGestureRecognizer();

    void layoutSubviews() override;
    std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event) override;

protected:
    // Called whenever the offset changed, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    // Where a drag released with `velocity` (points per second, in content
    // direction) comes to rest before the delegate may change it.
    virtual CGPoint restingOffset(CGPoint proposed, CGPoint velocity) const;

private:
    class Pan;
    friend class Pan;
    void panChanged(UIPanGestureRecognizer& pan);
    void applyOffset(CGPoint offset);
    CGPoint clamped(CGPoint offset) const;
    void startMotion(CGPoint target, double duration, bool deceleration);
    void step(double seconds);
    void finishMotion();

    CGSize contentSize_;
    UIEdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    CGPoint dragStartOffset_;
    std::shared_ptr<UIPanGestureRecognizer> pan_;
    struct Motion {
        CGPoint from, to;
        double elapsed = 0;
        double duration = 0;
        bool deceleration = false;
    };
    std::optional<Motion> motion_;
    std::size_t clockToken_ = 0;
};

} // namespace UIKit
