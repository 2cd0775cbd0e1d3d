/*
 * Plays a change over time by calling a step function once per screen refresh, and builds the
 * moves and matched transitions that can be drawn that way. start() calls the step with 0, then
 * next() and tick() schedule each other on the main queue until the end time, where finish() makes
 * the closing calls. The ended_ flag is what stops the chain. The transform helpers work on frames
 * and progress alone, so they keep no state between steps.
 */
#include "App/Shared/Components/FrameSteps.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>
#include <map>

namespace Components {

std::shared_ptr<FrameSteps> FrameSteps::start(double duration, std::function<void(double)> step,
                                              std::function<void()> finished) {
    auto steps = std::make_shared<FrameSteps>();
    steps->duration_ = duration;
    steps->step_ = std::move(step);
    steps->finished_ = std::move(finished);
    if (duration <= 0 || !UIKit::UIView::areAnimationsEnabled()) {
        // Takes the same path as a normal end, so here the step sees 1 without ever having seen 0.
        steps->finish();
        return steps;
    }
    // The change begins with the refresh it is asked in, as the toolkit's
    // transitions do, so that its last step falls on a refresh's start.
    steps->began_ = UIKit::UIScreen::refreshStart(Dispatch::DispatchTime::now()).uptimeNanoseconds;
    // Seconds become nanoseconds: 0.3 gives an end 300,000,000 after began_.
    steps->ends_ = steps->began_ + static_cast<std::uint64_t>(duration * 1e9);
    if (steps->step_) steps->step_(0);
    steps->next();
    return steps;
}

void FrameSteps::finish() {
    if (ended_) return;
    // Set before the callbacks run, so a callback that calls finish() again returns at once.
    // Moving both functions out also releases what they captured once this call ends.
    ended_ = true;
    auto step = std::move(step_);
    auto finished = std::move(finished_);
    if (step) step(1);
    if (finished) finished();
}

double FrameSteps::eased(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Flat at both ends: 0.25 gives 0.0625 × 2.5 = 0.15625, and 0.5 gives 0.5.
    return t * t * (3 - 2 * t);
}

void FrameSteps::next() {
    const auto now = Dispatch::DispatchTime::now();
    const auto nextRefresh = UIKit::UIScreen::refreshStart(now).uptimeNanoseconds + UIKit::UIScreen::refreshNanoseconds;
    // The steps hold themselves until the end: the caller may keep them only
    // to finish them early.
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime(std::min(nextRefresh, ends_)),
                                               [self = shared_from_this()] { self->tick(); });
}

void FrameSteps::tick() {
    // A tick already queued when finish() was called early ends here and schedules no other.
    if (ended_) return;
    const auto now = Dispatch::DispatchTime::now().uptimeNanoseconds;
    if (now >= ends_) {
        finish();
        return;
    }
    if (step_) step_(eased(static_cast<double>(now - began_) / (duration_ * 1e9)));
    next();
}

std::shared_ptr<FrameSteps> slideFrom(const std::shared_ptr<UIKit::UIView>& view, UIKit::CGRect before,
                                      double duration) {
    const UIKit::CGRect after = view->frame();
    // The offset leads back to the old place: from x 10 to x 110, dx is -100, so the view is drawn
    // at 10 at progress 0 and at 35 at progress 0.25.
    const UIKit::CGFloat dx = before.minX() - after.minX();
    const UIKit::CGFloat dy = before.minY() - after.minY();
    if ((dx == 0 && dy == 0) || before.width() <= 0 || before.height() <= 0) return nullptr;
    std::weak_ptr<UIKit::UIView> weak = view;
    return FrameSteps::start(duration, [weak, dx, dy](double progress) {
        if (auto moving = weak.lock())
            moving->setTransform(progress >= 1
                                     ? UIKit::CGAffineTransform::identity()
                                     : UIKit::CGAffineTransform::translation(dx * (1 - progress), dy * (1 - progress)));
    });
}

UIKit::CGAffineTransform transformToward(const UIKit::CGAffineTransform& base, UIKit::CGRect from, UIKit::CGRect to,
                                         double progress) {
    // From width 100 to 50 at progress 0.5 the factor is 0.75; a side of zero length keeps factor
    // 1, which avoids dividing by zero.
    const auto scale = [&](UIKit::CGFloat a, UIKit::CGFloat b) { return a > 0 ? 1 + (b / a - 1) * progress : 1; };
    const UIKit::CGFloat dx = (to.midX() - from.midX()) * progress;
    const UIKit::CGFloat dy = (to.midY() - from.midY()) * progress;
    return base
        .concatenating(
            UIKit::CGAffineTransform::scale(scale(from.width(), to.width()), scale(from.height(), to.height())))
        .concatenating(UIKit::CGAffineTransform::translation(dx, dy));
}

namespace {

void collect(UIKit::UIView& view, std::vector<UIKit::UIView*>& into) {
    if (!Prestal::id(view).empty()) into.push_back(&view);
    for (const auto& subview : view.subviews()) collect(*subview, into);
}

} // namespace

std::vector<MatchedView> matchedViews(UIKit::UIView& leaving, UIKit::UIView& partners) {
    std::vector<UIKit::UIView*> mine, theirs;
    collect(leaving, mine);
    collect(partners, theirs);
    std::map<std::string, UIKit::UIView*> byId;
    // emplace keeps the first view met for an id, so among duplicates the one earliest in the tree
    // walk, parents before children, is the partner.
    for (auto* view : theirs) byId.emplace(Prestal::id(*view), view);
    std::vector<MatchedView> matched;
    for (auto* view : mine) {
        const auto partner = byId.find(Prestal::id(*view));
        if (partner == byId.end() || !view->superview() || !partner->second->superview()) continue;
        matched.push_back({view->shared(), view->superview()->convert(view->frame(), nullptr),
                           partner->second->superview()->convert(partner->second->frame(), nullptr),
                           view->transform()});
    }
    return matched;
}

} // namespace Components
