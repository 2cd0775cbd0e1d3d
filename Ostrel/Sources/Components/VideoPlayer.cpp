/*
 * Turns a video address into a playing AVQueuePlayer and keeps the view's state in step with it.
 * setVideoURL() is the entry: a local address goes straight to startVideoWithLocalURL(), a remote
 * one first passes through loadVideoFromURL(), which gets the path of a file from the cache. The
 * player objects are built and torn down inside main-thread blocks, with mutex_ guarding them and
 * state_. State changes go through changeState(), which takes that mutex itself and so must be
 * called with it released. The remaining setters store a value and then refresh the views, request
 * a layout or pass the value to the current player.
 */
#include "Ostrel/Sources/Components/VideoPlayer.hpp"

#include "Mornel/Sources/Concurrency/MainThread.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/FatalError.hpp"

namespace Ostrel {

namespace {

// The "filepath" entry as an address, when there is a usable one.
std::optional<Foundation::URL> filepathOf(const std::optional<Metadata>& metadata) {
    if (!metadata || metadata->empty()) return std::nullopt;
    auto found = metadata->find(std::string(toString(MetadataKeys::filepath)));
    if (found == metadata->end()) return std::nullopt;
    return Foundation::URL::string(found->second);
}

} // namespace

// The range check must come before the cast and must follow the enum: 3 gives playing, while -1
// and 4 give nothing.
std::optional<VideoPlayer::State> VideoPlayer::stateFromRawValue(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<State>(raw);
}

// Only creates the subviews. make() attaches them, so a player constructed directly shows none of
// them.
VideoPlayer::VideoPlayer(UIKit::CGRect frame)
    : UIView(frame), firstFrameImage_(ImageLoader::make()), playerView_(std::make_shared<UIKit::UIView>()),
      videoLoadingImageView_(std::make_shared<UIKit::UIImageView>()) {}

std::shared_ptr<VideoPlayer> VideoPlayer::make(UIKit::CGRect frame) {
    auto view = std::make_shared<VideoPlayer>(frame);
    // The order of these calls is the stacking order: a subview added later is drawn over the
    // earlier ones.
    view->addSubview(view->firstFrameImage_);
    view->addSubview(view->playerView_);
    view->addSubview(view->videoLoadingImageView_);
    // A clear background lets the first-frame picture show through until the video draws over it.
    view->playerView_->setBackgroundColor(UIKit::UIColor(0, 0, 0, 0));
    // Clips the picture to its own layer, so a content mode that overfills does not spill outside
    // the view.
    view->firstFrameImage_->imageView()->layer().masksToBounds = true;
    return view;
}

void VideoPlayer::initFromCoder() { Runtime::fatalError("init(aDecoder:) not implemented"); }

VideoPlayer::~VideoPlayer() {
    // The block holds its own reference to the player and does not touch this object, which is
    // already being destroyed.
    auto player = player_;
    if (!player) return;
    Mornel::mainThread([player] { player->removeAllItems(); });
}

VideoPlayer::State VideoPlayer::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

std::shared_ptr<AVFoundation::AVQueuePlayer> VideoPlayer::player() const {
    std::lock_guard guard(mutex_);
    return player_;
}

// Setting the current state again is silent, so the delegate hears only of real changes.
void VideoPlayer::changeState(State state) {
    State old;
    {
        std::lock_guard guard(mutex_);
        if (state_ == state) return;
        old = state_;
        state_ = state;
    }
    // Called after the guarded block has ended: a delegate that asks for state() or player() locks
    // the same mutex, which is not recursive.
    if (auto delegate = delegate_.lock()) delegate->videoPlayerDidChangeState(*this, old, state);
}

// Assigning an equal address does nothing, so a running video is not restarted. The same address
// with another kind counts as a change.
void VideoPlayer::setVideoURL(std::optional<VideoURL> url) {
    const auto old = std::move(videoURL_);
    videoURL_ = std::move(url);
    if (old == videoURL_) return;
    // The earlier request is given up before a new one is made, so that a late answer for the old
    // address does not replace the new video.
    if (cacheToken_) {
        cache()->cancelRequest(*cacheToken_);
        cacheToken_ = std::nullopt;
    }
    if (!videoURL_) {
        // Set-up and tear-down both run on the main thread, which orders them
        // without a lock held across a wait for that thread.
        Mornel::mainThread([this] {
            tearDownPlayer();
            changeState(State::idle);
        });
        return;
    }
    if (videoURL_->kind == VideoURL::Kind::remote) cacheToken_ = loadVideoFromURL(videoURL_->url);
    else startVideoWithLocalURL(videoURL_->url);
}

// Detaches the layer, empties the queue and drops the three objects together, so none of them
// outlives the others here. It locks mutex_ itself and leaves state_ to the caller.
void VideoPlayer::tearDownPlayer() {
    std::lock_guard guard(mutex_);
    playerLayer_.setPlayer(nullptr);
    if (player_) player_->removeAllItems();
    player_ = nullptr;
    playerItem_ = nullptr;
    playerLooper_ = nullptr;
}

std::string VideoPlayer::loadVideoFromURL(const Foundation::URL& url) {
    const std::string key = url.absoluteString();
    auto sharedCache = cache();
    // Only the metadata of this answer is used. If it names a file, the video starts at once and
    // the loading state is skipped.
    auto found = sharedCache->get<std::shared_ptr<UIKit::UIImage>>(key, 0);
    if (found) {
        if (auto file = filepathOf(found->metadata)) {
            startVideoWithLocalURL(*file);
            return "";
        }
    }
    changeState(State::loading);
    // A weak reference, so that a pending request does not keep a discarded view alive.
    std::weak_ptr<VideoPlayer> weakSelf = shared<VideoPlayer>();
    return sharedCache->get<Foundation::Data>(key, std::nullopt, false,
                                         [weakSelf](auto, auto, std::optional<Metadata> metadata) {
                                             auto file = filepathOf(metadata);
                                             auto self = weakSelf.lock();
                                             if (file && self) self->startVideoWithLocalURL(*file);
                                         });
}

// Replaces the current player with one for this file. The block captures by reference, so it
// relies on mainThread() returning only after the block has run.
void VideoPlayer::startVideoWithLocalURL(const Foundation::URL& url) {
    auto item = std::make_shared<AVFoundation::AVPlayerItem>(url);
    std::shared_ptr<VideoPlayer> self = shared<VideoPlayer>();
    Mornel::mainThread([&] {
        {
            std::lock_guard guard(mutex_);
            if (player_) {
                auto current = player_->currentItem();
                // This return leaves only the block: a player already showing this file is left
                // alone, and the fade below is still scheduled.
                if (current && current->asset()->url().absoluteString() == url.absoluteString()) return;
                player_->pause();
                player_->removeAllItems();
                playerLayer_.setPlayer(nullptr);
                player_ = nullptr;
                playerItem_ = nullptr;
                playerLooper_ = nullptr;
            }
            auto player = AVFoundation::AVQueuePlayer::make(item);
            // The looper is stored because looping lasts only as long as the AVPlayerLooper object
            // does.
            if (isLooping_) playerLooper_ = AVFoundation::AVPlayerLooper::make(player, item);
            player->setAllowsExternalPlayback(allowsExternalPlayback_);
            player_ = player;
            playerItem_ = item;
            playerLayer_.setPlayer(player);
        }
        // Outside the guarded block, since changeState() and player() both lock mutex_.
        if (autoPlay_) {
            changeState(State::playing);
            player()->play();
        } else {
            changeState(State::paused);
        }
    });
    // The loading picture fades out once the video has started.
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.01, [self] {
        // Starts 0.01 s later and lasts 0.3 s. The strong reference keeps the view alive until
        // then, and the alpha stays 0 until setVideoLoadingImageAlpha() raises it again.
        UIKit::UIView::animate(0.3, [self] {
            self->videoLoadingImageAlpha_ = 0;
            self->update();
        });
    });
}

// Leaves the token and the state as they are; the token is cleared when setVideoURL() receives a
// different address.
void VideoPlayer::cancelRequest() {
    if (cacheToken_) cache()->cancelRequest(*cacheToken_);
}

void VideoPlayer::setVideoLoadingImage(std::shared_ptr<UIKit::UIImage> image) {
    videoLoadingImage_ = std::move(image);
    update();
}

void VideoPlayer::setVideoLoadingImageSize(UIKit::CGSize size) {
    videoLoadingImageSize_ = size;
    setNeedsLayout();
}

void VideoPlayer::setVideoLoadingImagePosition(VideoLoadingImagePosition position) {
    videoLoadingImagePosition_ = position;
    setNeedsLayout();
}

void VideoPlayer::setVideoLoadingImageMargin(UIKit::UIEdgeInsets margin) {
    videoLoadingImageMargin_ = margin;
    setNeedsLayout();
}

void VideoPlayer::setVideoLoadingImageAlpha(UIKit::CGFloat alpha) {
    videoLoadingImageAlpha_ = alpha;
    update();
}

void VideoPlayer::setVideoContentGravity(AVFoundation::AVLayerVideoGravity gravity) {
    videoContentGravity_ = gravity;
    update();
}

// Without a player only the flag is kept, and startVideoWithLocalURL() reads it when it builds the
// next one.
void VideoPlayer::setIsLooping(bool looping) {
    const bool old = isLooping_;
    isLooping_ = looping;
    if (old == looping) return;
    Mornel::mainThread([this, looping] {
        std::lock_guard guard(mutex_);
        if (!player_ || !playerItem_) return;
        if (looping) {
            playerLooper_ = AVFoundation::AVPlayerLooper::make(player_, playerItem_);
            // A video that has already run to its end is sent back to the start, so that the loop
            // has something to play.
            if (playerItem_->currentTime() == playerItem_->duration()) player_->seek(AVFoundation::CMTime::zero());
        } else {
            // AVPlayerLooper plays copies of its template item, so once looping is off the
            // original item is made current again.
            if (playerLooper_) playerLooper_->disableLooping();
            playerLooper_ = nullptr;
            player_->replaceCurrentItem(playerItem_);
        }
    });
}

void VideoPlayer::setAllowsExternalPlayback(bool allows) {
    if (allows == allowsExternalPlayback_) return;
    // Stored before the player is looked up, so a player made later receives the same setting.
    allowsExternalPlayback_ = allows;
    Mornel::mainThread([this] {
        if (auto current = player()) current->setAllowsExternalPlayback(allowsExternalPlayback_);
    });
}

void VideoPlayer::setFirstFrameImageURL(std::optional<Foundation::URL> url) {
    firstFrameImageURL_ = url;
    firstFrameImage_->setRemoteURL(std::move(url));
}

void VideoPlayer::setFirstFrameImageContentMode(UIKit::UIViewContentMode mode) { firstFrameImage_->setContentMode(mode); }

float VideoPlayer::rate() const {
    auto current = player();
    return current ? current->rate() : 0;
}

// Without a player the rate is dropped, not remembered for the next one.
void VideoPlayer::setRate(float rate) {
    auto current = player();
    if (current) Mornel::mainThread([current, rate] { current->setRate(rate); });
}

// Only paused turns into playing; idle and loading stay as they are. The player, if there is one,
// is told to play in any state, after the delegate has heard of the change.
void VideoPlayer::play() {
    if (state() == State::paused) changeState(State::playing);
    if (auto current = player()) Mornel::mainThread([current] { current->play(); });
}

void VideoPlayer::pause() {
    if (state() == State::playing) changeState(State::paused);
    if (auto current = player()) Mornel::mainThread([current] { current->pause(); });
}

// Without a player the time is invalid rather than zero, so callers can tell the two apart.
AVFoundation::CMTime VideoPlayer::currentTime() const {
    auto current = player();
    return current ? current->currentTime() : AVFoundation::CMTime::invalid();
}

void VideoPlayer::seek(AVFoundation::CMTime time, std::function<void(bool)> completion) {
    // The arguments are captured by reference, so the block must have run before this call
    // returns. The other two overloads depend on the same rule.
    if (auto current = player()) Mornel::mainThread([&] { current->seek(time, completion); });
}

void VideoPlayer::seek(AVFoundation::CMTime time, AVFoundation::CMTime toleranceBefore,
                       AVFoundation::CMTime toleranceAfter, std::function<void(bool)> completion) {
    if (auto current = player())
        Mornel::mainThread([&] { current->seek(time, toleranceBefore, toleranceAfter, completion); });
}

void VideoPlayer::seek(Foundation::Date date, std::function<void(bool)> completion) {
    if (auto current = player()) Mornel::mainThread([&] { current->seek(date, completion); });
}

// Pushes the stored values into the views. Called inside an animation block, as the fade does, it
// makes the alpha change gradual.
void VideoPlayer::update() {
    videoLoadingImageView_->setImage(videoLoadingImage_);
    videoLoadingImageView_->setAlpha(videoLoadingImageAlpha_);
    playerLayer_.setVideoGravity(videoContentGravity_);
    firstFrameImage_->update();
}

void VideoPlayer::layoutSubviews() {
    firstFrameImage_->setFrame(bounds());
    firstFrameImage_->layoutSubviews();
    playerView_->setFrame(firstFrameImage_->frame());
    playerLayer_.setFrame(playerView_->bounds());
    // Core Animation may animate a layer's frame change by itself; removing the animations makes
    // the video follow the view at once.
    playerLayer_.removeAllAnimations();
    const auto W = bounds().size.width, H = bounds().size.height;
    const auto w = videoLoadingImageSize_.width, h = videoLoadingImageSize_.height;
    const auto& m = videoLoadingImageMargin_;
    UIKit::CGFloat x = 0, y = 0;
    // In a 320 by 180 view with a 40 by 40 picture and margins of 10, bottomRight gives x = 320 -
    // 40 - 10 = 270 and y = 180 - 40 - 10 = 130. The center case ignores the margins and gives 140
    // and 70; a picture larger than the view gets a negative origin there.
    switch (videoLoadingImagePosition_) {
    case VideoLoadingImagePosition::topLeft: x = m.left, y = m.top; break;
    case VideoLoadingImagePosition::topRight: x = W - w - m.right, y = m.top; break;
    case VideoLoadingImagePosition::center: x = (W - w) * 0.5, y = (H - h) * 0.5; break;
    case VideoLoadingImagePosition::bottomLeft: x = m.left, y = H - h - m.bottom; break;
    case VideoLoadingImagePosition::bottomRight: x = W - w - m.right, y = H - h - m.bottom; break;
    }
    videoLoadingImageView_->setFrame({x, y, w, h});
}

} // namespace Ostrel
