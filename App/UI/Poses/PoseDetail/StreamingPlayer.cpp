/*
 * Streams a video from a URL into the player layer behind a view, under a loading view that hides
 * once the video is ready. State lives in one model: setters change a copy and pass it to
 * setModel(), which stores it and applies the differences. A new URL or looping mode starts a
 * StreamingProvider, which fills the player's queue, watches its current item and reports back.
 * Each report becomes a status in the same model, which drives the loading view and autoplay. A
 * failure in the URL error domain schedules a new provider on the same player.
 */
#include "App/UI/Poses/PoseDetail/StreamingPlayer.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Runtime/FatalError.hpp"

using AVFoundation::AVPlayerItem;
using AVFoundation::AVQueuePlayer;
using AVFoundation::AVURLAsset;
using Status = StreamingPlayerModel::StreamingProviderStatus;
using Options = AVFoundation::NSKeyValueObservingOptions;

// Feeds one asset into a queue player and reports how loading goes. It holds
// the player, the asset and the view weakly: it never keeps them alive.
class StreamingProvider {
public:
    StreamingProvider(std::shared_ptr<AVURLAsset> asset, const std::shared_ptr<AVQueuePlayer>& player, bool looping,
                      const std::shared_ptr<StreamingPlayer>& delegate)
        : looping_(looping), player_(player), asset_(asset), delegate_(delegate) {
        // The player's items keep the asset; until they exist, so does this start.
        if (!player || !asset) return;
        if (auto view = delegate_.lock()) view->providerDidStartPreparing();
        player->removeAllItems();
        player->insert(std::make_shared<AVPlayerItem>(asset), nullptr);
        if (looping_) player->insert(std::make_shared<AVPlayerItem>(asset), nullptr);
        // Observed only after the queue is filled, so that emptying and filling it is not taken
        // for a change of item. The options leave out the initial value, hence the explicit
        // observeStatus() for the item already in front.
        observeCurrentItem(*player);
        observeStatus(player->currentItem());
    }

    ~StreamingProvider() {
        // The observers' lambdas hold a bare this pointer, so both observations end before the
        // members they use are destroyed.
        currentItemObservation_.reset();
        statusObservation_.reset();
    }

private:
    void observeCurrentItem(AVQueuePlayer& player) {
        currentItemObservation_ = player.currentItemObservable().observe(
            Options::new_ | Options::old,
            [this](const AVFoundation::NSKeyValueObservedChange<std::shared_ptr<AVPlayerItem>>& change) {
                currentItemChanged(change);
            });
    }

    // An old value means that an item has left the front. When looping with A and B queued, A
    // ends, B plays on and a new item C goes behind it. Without looping, an empty queue means the
    // video has ended.
    void currentItemChanged(const AVFoundation::NSKeyValueObservedChange<std::shared_ptr<AVPlayerItem>>& change) {
        auto player = player_.lock();
        if (!player) return;
        if (change.oldValue && *change.oldValue) {
            if (looping_) {
                // The next repetition goes to the back, so two stay queued.
                player->insert(std::make_shared<AVPlayerItem>((*change.oldValue)->asset()), nullptr);
            } else if (!player->currentItem()) {
                if (auto view = delegate_.lock()) view->providerDidFinishPlaying();
            }
        }
        observeStatus(player->currentItem());
    }

    // Watches one item at a time, the current one. The initial option also reports a status
    // reached before the observation began, such as that of a queued repetition which has already
    // loaded.
    void observeStatus(const std::shared_ptr<AVPlayerItem>& item) {
        statusObservation_.reset();
        if (!item) return;
        statusObservation_ = item->observeStatus(
            Options::new_ | Options::initial,
            [this](const AVFoundation::NSKeyValueObservedChange<AVFoundation::AVPlayerItemStatus>& change) {
                if (!change.newValue) return;
                if (*change.newValue == AVFoundation::AVPlayerItemStatus::readyToPlay) {
                    if (auto view = delegate_.lock()) view->providerIsReadyToPlay();
                } else if (*change.newValue == AVFoundation::AVPlayerItemStatus::failed) {
                    auto player = player_.lock();
                    auto current = player ? player->currentItem() : nullptr;
                    auto error = current ? current->error() : std::nullopt;
                    if (error)
                        if (auto view = delegate_.lock()) view->providerDidFail(*error);
                }
            });
    }

    bool looping_;
    std::weak_ptr<AVQueuePlayer> player_;
    std::weak_ptr<AVURLAsset> asset_;
    std::weak_ptr<StreamingPlayer> delegate_;
    std::unique_ptr<AVFoundation::NSKeyValueObservation> currentItemObservation_;
    std::unique_ptr<AVFoundation::NSKeyValueObservation> statusObservation_;
};

StreamingPlayer::StreamingPlayer(UIKit::CGRect frame)
    : UIKit::UIView(frame, std::make_shared<AVFoundation::AVPlayerLayer>()),
      loadingViewContainer_(std::make_shared<UIKit::UIView>()) {
    // apply() passes on differences only, so the model's default gravity has to be set once here.
    playerLayer().setVideoGravity(model_.videoContentGravity);
}

std::shared_ptr<StreamingPlayer> StreamingPlayer::make(UIKit::CGRect frame) {
    auto view = std::make_shared<StreamingPlayer>(frame);
    view->addSubview(view->loadingViewContainer_);
    return view;
}

StreamingPlayer::~StreamingPlayer() {
    // The provider goes first: if it were still observing, it could take the emptied queue for the
    // end of the video or queue another repetition.
    streamingProvider_.reset();
    auto player = this->player();
    playerLayer().setPlayer(nullptr);
    if (player) player->removeAllItems();
}

AVFoundation::AVPlayerLayer& StreamingPlayer::playerLayer() const {
    auto* layer = dynamic_cast<AVFoundation::AVPlayerLayer*>(const_cast<UIKit::CALayer*>(&this->layer()));
    if (!layer) Runtime::fatalError("Invalid layer: not a player layer", "Zave/StreamingPlayer", 283);
    return *layer;
}

std::shared_ptr<AVQueuePlayer> StreamingPlayer::player() const {
    return std::dynamic_pointer_cast<AVQueuePlayer>(playerLayer().player());
}

// The model is stored before it is applied because applying can call back here: starting a
// provider reports isPreparing through setStatus(). That nested call copies the new URL and
// looping mode, finds them unchanged and so starts no second provider.
void StreamingPlayer::setModel(StreamingPlayerModel model) {
    StreamingPlayerModel old = model_;
    model_ = std::move(model);
    apply(model_, old);
}

void StreamingPlayer::setVideoURL(std::optional<Foundation::URL> url) {
    auto next = model_;
    next.videoURL = std::move(url);
    setModel(next);
}

void StreamingPlayer::setVideoContentGravity(AVFoundation::AVLayerVideoGravity gravity) {
    auto next = model_;
    next.videoContentGravity = gravity;
    setModel(next);
}

void StreamingPlayer::setIsLooping(bool looping) {
    auto next = model_;
    next.isLooping = looping;
    setModel(next);
}

void StreamingPlayer::apply(const StreamingPlayerModel& next, const StreamingPlayerModel& old) {
    if (next.videoURL && (next.videoURL != old.videoURL || next.isLooping != old.isLooping)) rebuildPlayer(next, old);
    // next refers to model_ itself, so after a rebuild it already holds the status that the new
    // provider reported.
    if (next.videoContentGravity != old.videoContentGravity) playerLayer().setVideoGravity(next.videoContentGravity);
    if (next.streamingProviderStatus != old.streamingProviderStatus) {
        updateLoadingView();
        if (model_.autoPlay) play();
    }
}

void StreamingPlayer::rebuildPlayer(const StreamingPlayerModel& next, const StreamingPlayerModel& old) {
    auto asset = std::make_shared<AVURLAsset>(*next.videoURL);
    auto player = this->player();
    // A new URL gets a new player; a change of looping alone keeps the player and refills its
    // queue. Setting a URL and then turning looping on makes one player and two providers.
    if (!player || next.videoURL != old.videoURL) {
        player = AVQueuePlayer::make(std::vector<std::shared_ptr<AVPlayerItem>>{});
        player->setAllowsExternalPlayback(model_.allowsExternalPlayback);
        ++playersMade_;
    }
    // The old provider must stop observing before the new one empties a queue they may share, or
    // it would react to the items being removed.
    streamingProvider_.reset();
    playerLayer().setPlayer(player);
    startProvider(asset, player);
}

void StreamingPlayer::startProvider(std::shared_ptr<AVURLAsset> asset, std::shared_ptr<AVQueuePlayer> player) {
    ++providersMade_;
    streamingProvider_ = std::make_shared<StreamingProvider>(asset, player, model_.isLooping, shared<StreamingPlayer>());
}

void StreamingPlayer::setStatus(Status status) {
    auto next = model_;
    next.streamingProviderStatus = status;
    setModel(next);
}

void StreamingPlayer::providerDidStartPreparing() { setStatus(Status::isPreparing); }
void StreamingPlayer::providerIsReadyToPlay() { setStatus(Status::isReadyToPlay); }
void StreamingPlayer::providerDidFinishPlaying() { setStatus(Status::didFinishPlaying); }

// Successive delays are 3, 3.9 and 5.07 seconds: each wait uses the value read before it grows,
// and the grown value stays in the model until another is set. Errors of other domains are not
// retried and leave the failed status, with the loading view showing.
void StreamingPlayer::providerDidFail(const Foundation::Error& error) {
    setStatus(Status::didFailRetrievingTheDataWithError);
    const bool retry = error.domain() == Foundation::URLErrorDomain;
    const double delay = model_.retryingTime;
    // The provider reporting may be the one released here: leave its call first.
    Dispatch::DispatchQueue::main().async([old = std::move(streamingProvider_)] {});
    if (!retry) return;
    auto next = model_;
    next.retryingTime = delay * 1.3;
    setModel(next);
    std::weak_ptr<StreamingPlayer> weak = shared<StreamingPlayer>();
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + delay, [weak, url = model_.videoURL] {
        auto self = weak.lock();
        // By now the view may be gone or may hold another URL, and then this retry is dropped.
        // Otherwise a fresh asset is loaded into the same player.
        if (!self || !self->model_.videoURL || self->model_.videoURL != url) return;
        auto player = self->player();
        if (!player) return;
        self->startProvider(std::make_shared<AVURLAsset>(*url), player);
    });
}

// Only isReadyToPlay hides the container; other statuses, the end of the video included, show it
// at once. Only hiding is animated.
void StreamingPlayer::updateLoadingView() {
    const bool ready = model_.streamingProviderStatus == Status::isReadyToPlay;
    if (ready && model_.shouldAnimateEndLoading) {
        std::weak_ptr<UIKit::UIView> container = loadingViewContainer_;
        UIKit::UIView::animate(0.4, [container] {
            if (auto view = container.lock()) view->setAlpha(0);
        });
    } else {
        loadingViewContainer_->setAlpha(ready ? 0 : 1);
    }
}

void StreamingPlayer::setLoadingView(std::shared_ptr<UIKit::UIView> view, bool shouldAnimateEndLoading) {
    if (loadingView_) loadingView_->removeFromSuperview();
    loadingView_ = std::move(view);
    if (loadingView_) loadingViewContainer_->addSubview(loadingView_);
    auto next = model_;
    // Changing this flag alone triggers nothing in apply(); it is read at the next status change.
    next.shouldAnimateEndLoading = shouldAnimateEndLoading;
    setModel(next);
}

void StreamingPlayer::play() {
    if (auto player = this->player()) player->play();
}

void StreamingPlayer::layoutSubviews() {
    // The container comes first, since the loading view takes its bounds.
    loadingViewContainer_->setFrame(bounds());
    if (loadingView_) loadingView_->setFrame(loadingViewContainer_->bounds());
}
