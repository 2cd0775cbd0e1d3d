/*
 * Connects the live class view to the store. Callbacks from the view and system notifications
 * become dispatched actions or local state changes, and didUpdate answers changes in the resulting
 * view model. The timer that hides the controls is shared by nearly all of these paths:
 * interactions restart it, while a seek bar drag or a return to a paused class cancels it. Leaving
 * the class, by choice or by reaching its end, goes out as one QuitClass action with different
 * arguments.
 */
#include "App/UI/Player/Live/LiveVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Metrics/LoadingErrorEvent.hpp"
#include "App/Metrics/Metrics.hpp"
#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

#include <algorithm>
#include <cmath>

namespace Player {

LiveVC::LiveVC(std::shared_ptr<Vornic::AnyStore> store, LiveLocalState localState, bool connected)
    : ViewControllerWithLocalState(std::move(store), std::move(localState), connected) {}

LiveVC::~LiveVC() {
    // Must be set before the state change below. An update that reached didUpdate now could
    // restart the timer, which calls shared_from_this, and that throws once the object is being
    // destroyed.
    destroying_ = true;
    invalidateControlsTimer();
    if (isViewLoaded()) updateLocalState([](LiveLocalState& state) { state.shouldLeaveClass = true; });
    // The observer exists only if viewDidLoad ran. Removing this one object ends all three
    // registrations made with it.
    if (observer_) Foundation::NotificationCenter::defaultCenter().removeObserver(observer_.get());
    anyStore()->dispatch(LiveLogic::SetLiveViewVisibility(false));
}

// Copies only the class and the place to resume from; the other fields keep their defaults.
LiveLocalState LiveVC::localStateFor(const LiveViewContext& context) {
    LiveLocalState state;
    state.zaveClass = context.zaveClass;
    state.sequenceIndexToRestore = context.sequenceIndexToRestore;
    state.timeInSequenceToRestore = context.timeInSequenceToRestore;
    return state;
}

// Device and interface landscape names are opposites in UIKit, because the interface turns against
// the device. Any other device position, portrait or flat included, gives landscapeLeft.
UIKit::UIInterfaceOrientation LiveVC::preferredInterfaceOrientationForPresentation() const {
    return UIKit::UIDevice::current().orientation() == UIKit::UIDeviceOrientation::landscapeLeft
               ? UIKit::UIInterfaceOrientation::landscapeRight
               : UIKit::UIInterfaceOrientation::landscapeLeft;
}

// Needs a shared_ptr that already owns the controller, so it can't be used in the constructor or
// destructor.
std::weak_ptr<LiveVC> LiveVC::weakSelf() {
    return std::dynamic_pointer_cast<LiveVC>(shared_from_this());
}

void LiveVC::onMain(std::function<void(LiveVC&)> work) {
    if (Dispatch::Thread::isMainThread()) {
        work(*this);
        return;
    }
    Dispatch::DispatchQueue::main().async([weak = weakSelf(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void LiveVC::viewDidLoad() {
    ViewControllerWithLocalState::viewDidLoad();
    setupObservers();
}

void LiveVC::viewWillAppear(bool animated) {
    ViewControllerWithLocalState::viewWillAppear(animated);
    // Made unconnected by its route; it follows the store once it is on screen.
    setConnected(true);
    anyStore()->dispatch(LiveLogic::SetLiveViewVisibility(true));
}

void LiveVC::setupObservers() {
    observer_ = std::make_shared<Foundation::NSObject>();
    auto& center = Foundation::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    // Registers a member function for one notification. The weak pointer means the notification
    // center doesn't keep the controller alive.
    auto on = [&](const char* name, void (LiveVC::*handler)()) {
        center.addObserver(
            observer_,
            [weak, handler](const Foundation::Notification&) {
                if (auto self = weak.lock()) ((*self).*handler)();
            },
            std::string(name), nullptr);
    };
    on(AVFoundation::AVAudioSessionRouteChangeNotification, &LiveVC::handleRouteChange);
    on(UIKit::UIApplication::willEnterForegroundNotification, &LiveVC::handleForeground);
    on(UIKit::UIApplication::didEnterBackgroundNotification, &LiveVC::handleBackground);
}

void LiveVC::handleForeground() {
    onMain([](LiveVC& self) {
        const auto& vm = self.viewModel();
        if (!vm) return;
        // While the intro is showing it is simply played again, and the class controls are left
        // alone.
        if (vm->shouldShowIntroVideo) {
            self.modellableView()->introVideo->player->play();
            return;
        }
        // The class was paused on leaving and is not resumed: its controls show
        // that it is paused, and stay until the user acts (the hiding timer the
        // pause started would otherwise take them away).
        if (!vm->videoIsPlaying) {
            self.invalidateControlsTimer();
            self.anyStore()->dispatch(LiveLogic::SetControlsStatus(true));
        }
    });
}

// Pausing here is what handleForeground later finds as a class that isn't playing.
void LiveVC::handleBackground() { anyStore()->dispatch(LiveLogic::PauseVideo()); }

// A change of audio output, such as unplugging headphones, can stop the player without the store
// knowing. One second later, if the rate is 0, the controls are shown and PauseVideo is dispatched
// so that the state agrees with the player. A player still running is left as it is. The closure
// holds the player, so the rate checked is that of the one in use when the notification came.
void LiveVC::handleRouteChange() {
    auto player = modellableView()->videoPlayerView->videoPlayerLayer->player();
    if (!player) return;
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 1.0, [player, weak = weakSelf()] {
        auto self = weak.lock();
        if (!self || player->rate() != 0) return;
        self->anyStore()->dispatch(LiveLogic::SetControlsStatus(true));
        self->anyStore()->dispatch(LiveLogic::PauseVideo());
    });
}

// A block already given to the queue can't be taken back. Raising the generation makes it stale
// instead, so that it does nothing when it runs.
void LiveVC::invalidateControlsTimer() {
    controlsTimer_.reset();
    ++timerGeneration_;
}

// Each call queues a new block with its own number. If a tap at 0 s queues number 1 and a tap at 3
// s number 2, block 1 runs at 5 s, finds 2 and returns; block 2 hides the controls at 8 s.
void LiveVC::restartControlsTimer() {
    invalidateControlsTimer();
    const auto generation = timerGeneration_;
    controlsTimer_ = generation;
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + controlsHideDelay,
                                               [weak = weakSelf(), generation] {
                                                   if (auto self = weak.lock()) self->controlsTimerFired(generation);
                                               });
}

void LiveVC::controlsTimerFired(std::uint64_t generation) {
    // Empty means the timer was cancelled, and a different number means it was restarted since
    // this block was queued.
    if (!controlsTimer_ || *controlsTimer_ != generation) return;
    anyStore()->dispatch(LiveLogic::SetControlsStatus(false));
    controlsTimer_.reset();
}

// Restarts the timer for the first model and whenever playback starts or stops. The play/pause
// handler relies on this and doesn't restart it itself.
void LiveVC::didUpdate(const std::optional<LiveVM>& oldModel) {
    if (destroying_) return;
    if (viewModel() && (!oldModel || oldModel->videoIsPlaying != viewModel()->videoIsPlaying)) restartControlsTimer();
}

// True only when both the sequence index and the time within it were given. The cast serves only
// to read the view model.
bool LiveVC::isResumed() const {
    auto self = const_cast<LiveVC*>(this);
    const auto& vm = self->viewModel();
    return vm && vm->sequenceIndexToRestore && vm->timeInSequenceToRestore;
}

void LiveVC::setupInteraction() {
    auto view = modellableView();
    auto weak = weakSelf();
    // Every callback reaches the controller on the main thread while it exists.
    auto bind = [weak](std::function<void(LiveVC&)> work) {
        return [weak, work] {
            if (auto self = weak.lock()) self->onMain(work);
        };
    };
    // The action is built once, when the callback is bound, so this suits only actions with fixed
    // values. Handlers that depend on the current view model read it themselves.
    auto dispatchAndRestart = [](auto action) {
        return [action](LiveVC& self) {
            self.anyStore()->dispatch(action);
            self.restartControlsTimer();
        };
    };
    view->userDidTapOnVideo = bind(dispatchAndRestart(LiveLogic::SetControlsStatus(true)));
    // A tap outside closes one thing at a time: the quit popup first, then the ambient sound
    // popup, and only with neither open does it hide the controls.
    view->userDidTapOnControlsOverlay = bind([](LiveVC& self) {
        const auto& vm = self.viewModel();
        if (!vm) return;
        if (vm->shouldShowQuitClassPopup) self.anyStore()->dispatch(LiveLogic::ShowQuitClassPopup(false));
        else if (vm->shouldShowAmbientSoundPopup) self.anyStore()->dispatch(LiveLogic::SetAmbientSoundPopupStatus(false));
        else self.anyStore()->dispatch(LiveLogic::SetControlsStatus(false));
        self.restartControlsTimer();
    });
    view->userDidTapCloseButton = bind(dispatchAndRestart(LiveLogic::ShowQuitClassPopup(true)));
    view->userDidTapAmbientSoundButton = bind(dispatchAndRestart(LiveLogic::SetAmbientSoundPopupStatus(true)));
    view->userDidTapVoiceOverlayButton = bind([](LiveVC& self) {
        const auto& vm = self.viewModel();
        if (!vm) return;
        self.anyStore()->dispatch(LiveLogic::SetVoiceOverEnabled(!vm->voiceOverEnabled));
        self.restartControlsTimer();
    });
    view->userDidTapPlayPauseButton = bind([](LiveVC& self) {
        const auto& vm = self.viewModel();
        if (!vm) return;
        if (vm->videoIsPlaying) self.anyStore()->dispatch(LiveLogic::PauseVideo());
        else self.anyStore()->dispatch(LiveLogic::PlayVideo());
    });
    view->didSeekBackward = bind([](LiveVC& self) { self.skim(false); });
    view->didSeekForward = bind([](LiveVC& self) { self.skim(true); });
    view->didTapQuitClassButton = [weak](std::optional<Models::ContentID> id, double timeLeft, bool complete) {
        if (auto self = weak.lock())
            self->onMain([id, timeLeft, complete](LiveVC& vc) { vc.quit(id, timeLeft, complete); });
    };
    view->didTapCloseQuitClassButton = bind(dispatchAndRestart(LiveLogic::ShowQuitClassPopup(false)));
    view->didSelectAmbientSoundWithId = [weak](std::optional<Models::ContentID> id) {
        if (auto self = weak.lock()) self->onMain([id](LiveVC& vc) {
            vc.anyStore()->dispatch(LiveLogic::SelectAmbientSound(id));
            vc.restartControlsTimer();
        });
    };
    view->videoPlayerVideoDidReachTheEnd = bind([](LiveVC& self) { self.endOfClass(); });
    view->videoLoadingChanged = [weak](bool loading) {
        if (auto self = weak.lock())
            self->onMain([loading](LiveVC& vc) { vc.updateLocalState([&](LiveLocalState& s) { s.isVideoLoading = loading; }); });
    };
    // An empty error clears the flag, so the same callback reports both failure and recovery. Only
    // an actual error is tracked.
    view->videoErrorChanged = [weak](std::optional<Foundation::Error> error) {
        if (auto self = weak.lock()) self->onMain([error](LiveVC& vc) {
            vc.updateLocalState([&](LiveLocalState& s) { s.hasError = error.has_value(); });
            if (error) vc.anyStore()->dispatch(Metrics::Events::TrackDebugEvent::LoadingError(*error));
        });
    };
    view->didComputeClassDuration = [weak](AVFoundation::CMTime duration) {
        if (auto self = weak.lock())
            self->onMain([duration](LiveVC& vc) {
                vc.updateLocalState([&](LiveLocalState& s) { s.computedClassDuration = duration; });
            });
    };
    view->isSeekingDidChange = [weak](bool seeking) {
        if (auto self = weak.lock())
            self->onMain([seeking](LiveVC& vc) { vc.updateLocalState([&](LiveLocalState& s) { s.videoIsSeeking = seeking; }); });
    };
    view->videoTimeDidChange = [weak](std::tuple<double, std::int64_t, double> time) {
        if (auto self = weak.lock())
            self->onMain([time](LiveVC& vc) { vc.timeReport(std::get<0>(time), std::get<1>(time), std::get<2>(time)); });
    };
    view->dismissIntroVideo = bind([](LiveVC& self) { self.anyStore()->dispatch(LiveLogic::CloseIntroVideo()); });
    // Stops the timer for the length of the drag so the controls can't vanish under the finger;
    // the end of the touch starts it again.
    view->didBeganChangingSeekbarValue = bind([](LiveVC& self) { self.invalidateControlsTimer(); });
    view->didEndedTouchingSeekbar = bind([](LiveVC& self) { self.restartControlsTimer(); });
    // During a drag only the displayed time moves: a fraction of 0.25 in an 1800 s class shows 450
    // s. The player seeks when the drag finishes.
    view->didChangeSeekbarValue = [weak](double fraction) {
        if (auto self = weak.lock()) self->onMain([fraction](LiveVC& vc) {
            const auto& vm = vc.viewModel();
            if (!vm) return;
            // Copied out before the state update, which may replace the model that vm refers to.
            const double total = vm->totalVideoDuration;
            vc.updateLocalState([&](LiveLocalState& s) {
                s.isDraggingSeekbar = true;
                s.soughtVideoTime = total * fraction;
            });
        });
    };
    view->didFinishChangingSeekbarValue = [weak](std::optional<double> fraction) {
        if (auto self = weak.lock()) self->onMain([fraction](LiveVC& vc) {
            const auto& vm = vc.viewModel();
            if (!vm) return;
            const double total = vm->totalVideoDuration;
            vc.restartControlsTimer();
            // Without a final value the drag just ends: no seek takes place and the sought time
            // keeps its last value.
            if (!fraction) {
                vc.updateLocalState([](LiveLocalState& s) { s.isDraggingSeekbar = false; });
            } else {
                // Keeps the target at least 5 s before the end, so dropping the handle there
                // doesn't finish the class at once. With 1800 s in total, a fraction of 1 gives
                // 1795 and 0.5 gives 900.
                double t = std::min(total - 5, total * *fraction);
                // Written as a negation so that NaN, which fails every comparison, also becomes 0.
                // A total under 5 s gives a negative value and lands here too.
                if (!(t >= 0)) t = 0;
                vc.updateLocalState([&](LiveLocalState& s) {
                    s.isDraggingSeekbar = false;
                    s.soughtVideoTime = t;
                });
                vc.modellableView()->seek(t);
            }
            vc.anyStore()->dispatch(LiveMetrics::TrackSeekbarUsed());
        });
    };
}

// Moves 30 s either way within the class: forward from 1790 of 1800 gives 1800, back from 20 gives
// 0. Presses during a running seek are ignored. The target goes into local state, while the view
// is told only the direction.
void LiveVC::skim(bool forward) {
    const auto& vm = viewModel();
    if (!vm || vm->videoIsSeeking) return;
    auto player = modellableView()->videoPlayerView;
    const double classTime = player->currentClassTime();
    const double total = player->totalVideoDuration().seconds();
    double target = std::min(total, forward ? classTime + 30 : classTime - 30);
    if (!(target >= 0)) target = 0;
    updateLocalState([&](LiveLocalState& s) { s.soughtVideoTime = target; });
    if (forward) {
        modellableView()->skimForward();
        anyStore()->dispatch(LiveMetrics::TrackSeekForward());
    } else {
        modellableView()->skimBackward();
        anyStore()->dispatch(LiveMetrics::TrackSeekBackward());
    }
    restartControlsTimer();
}

void LiveVC::timeReport(double timeInSequence, std::int64_t index, double classTime) {
    // A time that is not a finite, non-negative number is kept as 0.
    auto clamped = [](double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0; };
    timeInSequence = clamped(timeInSequence);
    classTime = clamped(classTime);
    updateLocalState([&](LiveLocalState& s) {
        s.currentVideoTime = classTime;
        // Keeps the furthest point, not the current one: after reaching 600 s and going back to
        // 300 s it stays 600. This is the time quit reports.
        s.maxTimeReached = std::max(s.maxTimeReached, classTime);
    });
    anyStore()->dispatch(LiveLogic::UpdateLiveVideoTime(timeInSequence, index, localState().zaveClass));
}

void LiveVC::endOfClass() {
    // The flag is set before the action is dispatched, so a repeated end report can't send
    // QuitClass twice.
    if (localState().isVideoEnded || !localState().zaveClass) return;
    updateLocalState([](LiveLocalState& s) { s.isVideoEnded = true; });
    double length = 0;
    // The duration measured from the video is preferred; the nominal length of the class, in
    // seconds, is used only when none has been reported.
    if (localState().computedClassDuration) {
        length = localState().computedClassDuration->seconds();
    } else {
        switch (localState().zaveClass->duration) {
        case Models::ClassDuration::m15: length = 900; break;
        case Models::ClassDuration::m30: length = 1800; break;
        case Models::ClassDuration::m60: length = 3600; break;
        }
    }
    anyStore()->dispatch(
        LiveLogic::QuitClass(std::nullopt, 0, length, LiveLogic::ClassQuitType::completed, isResumed()));
}

// Used when the user leaves early. Unlike endOfClass it passes on the sequence and its time left,
// and the flag alone decides whether the class counts as completed by hand or unfinished.
void LiveVC::quit(std::optional<Models::ContentID> sequenceId, double timeLeft, bool markAsComplete) {
    anyStore()->dispatch(LiveLogic::QuitClass(std::move(sequenceId), timeLeft, localState().maxTimeReached,
                                              markAsComplete ? LiveLogic::ClassQuitType::markedAsComplete
                                                             : LiveLogic::ClassQuitType::unfinished,
                                              isResumed()));
}

Sardel::RouteTable LiveVC::routeTable() { return RouteTableHook::tableFor(Screen::live, *this, anyStore()); }

} // namespace Player
