/*
 * Shows a video inside a UIKit view and reports its progress to a delegate as idle, loading,
 * paused or playing. The owner makes the view, sets its options and then assigns a video address,
 * which starts loading or playback. Options such as looping and automatic play are plain members
 * that are read when a player is built. The player, its looper and its item come and go with the
 * address, whereas the three subviews last as long as the view.
 */
#pragma once

#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Ostrel {

// Declared early because VideoPlayer holds a weak pointer to it, and defined last because its
// callback names VideoPlayer::State, which needs the complete class.
class VideoPlayerDelegate;

// A looping video view: plays a local file, or a remote video through the
// shared cache from the file the cache reports; a first-frame picture below
// and a fading loading picture above. Made with make().
class VideoPlayer : public UIKit::UIView {
public:
    // stateFromRawValue() casts the numbers 0 to 3 directly, so a new or renumbered state means
    // changing its bounds too.
    enum class State : int { idle = 0, loading = 1, paused = 2, playing = 3 };
    static std::optional<State> stateFromRawValue(int raw);
    // A corner uses the two margins that touch it; topRight, for example, reads only right and
    // top.
    enum class VideoLoadingImagePosition { topLeft, topRight, center, bottomLeft, bottomRight };
    // The kind chooses the route: local is opened directly, remote is looked up in the cache
    // first.
    struct VideoURL {
        enum class Kind { local, remote };
        Kind kind;
        Foundation::URL url;
        static VideoURL local(Foundation::URL url) { return {Kind::local, std::move(url)}; }
        static VideoURL remote(Foundation::URL url) { return {Kind::remote, std::move(url)}; }
        // Compares the kind as well as the address text. setVideoURL() uses this to ignore a
        // repeated assignment.
        friend bool operator==(const VideoURL& a, const VideoURL& b) {
            return a.kind == b.kind && a.url.absoluteString() == b.url.absoluteString();
        }
    };

    static std::shared_ptr<VideoPlayer> make(UIKit::CGRect frame = UIKit::CGRect());
    // Views are made only from code: stops the program with "init(aDecoder:) not implemented".
    [[noreturn]] static void initFromCoder();
    // Public because std::make_shared needs to reach it; callers should use make(), which also
    // attaches the subviews.
    explicit VideoPlayer(UIKit::CGRect frame);
    ~VideoPlayer() override;

    State state() const;
    // The player at the moment of the call, or null when there is none. A new address can replace
    // it, so a kept pointer may refer to a player no longer shown.
    std::shared_ptr<AVFoundation::AVQueuePlayer> player() const;
    // Held weakly: the caller must keep the delegate alive, and after it is gone state changes are
    // simply not reported.
    void setDelegate(std::weak_ptr<VideoPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::optional<VideoURL>& videoURL() const { return videoURL_; }
    void setVideoURL(std::optional<VideoURL> url);
    const std::optional<std::string>& cacheToken() const { return cacheToken_; }
    void cancelRequest();

    void setVideoLoadingImage(std::shared_ptr<UIKit::UIImage> image);
    // The loading picture's size, corner and margins; each assignment lays the
    // view out again.
    UIKit::CGSize videoLoadingImageSize() const { return videoLoadingImageSize_; }
    void setVideoLoadingImageSize(UIKit::CGSize size);
    VideoLoadingImagePosition videoLoadingImagePosition() const { return videoLoadingImagePosition_; }
    void setVideoLoadingImagePosition(VideoLoadingImagePosition position);
    UIKit::UIEdgeInsets videoLoadingImageMargin() const { return videoLoadingImageMargin_; }
    void setVideoLoadingImageMargin(UIKit::UIEdgeInsets margin);
    UIKit::CGFloat videoLoadingImageAlpha() const { return videoLoadingImageAlpha_; }
    void setVideoLoadingImageAlpha(UIKit::CGFloat alpha);
    void setVideoContentGravity(AVFoundation::AVLayerVideoGravity gravity);
    bool isLooping() const { return isLooping_; }
    void setIsLooping(bool looping);
    bool autoPlay() const { return autoPlay_; }
    // Read when a video starts, so a change does not affect one that is already running.
    void setAutoPlay(bool autoPlay) { autoPlay_ = autoPlay; }
    bool allowsExternalPlayback() const { return allowsExternalPlayback_; }
    void setAllowsExternalPlayback(bool allows);
    void setFirstFrameImageURL(std::optional<Foundation::URL> url);
    void setFirstFrameImageContentMode(UIKit::UIViewContentMode mode);
    void setFirstFrameLoadingImage(std::shared_ptr<UIKit::UIImage> image) { firstFrameImage_->setLoadingImage(std::move(image)); }
    void setFirstFrameFailureImage(std::shared_ptr<UIKit::UIImage> image) { firstFrameImage_->setFailureImage(std::move(image)); }
    ImageLoader::State firstFrameState() const { return firstFrameImage_->state(); }
    float rate() const;
    void setRate(float rate);

    void play();
    void pause();
    AVFoundation::CMTime currentTime() const;
    // Seeks of the player, on the main thread; without a player nothing
    // happens and the completion is never called.
    void seek(AVFoundation::CMTime time, std::function<void(bool)> completion = nullptr);
    void seek(AVFoundation::CMTime time, AVFoundation::CMTime toleranceBefore, AVFoundation::CMTime toleranceAfter,
              std::function<void(bool)> completion);
    void seek(Foundation::Date date, std::function<void(bool)> completion = nullptr);

    void update();
    void layoutSubviews() override;

    const std::shared_ptr<UIKit::UIImageView>& videoLoadingImageView() const { return videoLoadingImageView_; }
    const AVFoundation::AVPlayerLayer& playerLayer() const { return playerLayer_; }
    const std::shared_ptr<UIKit::UIView>& playerView() const { return playerView_; }
    const std::shared_ptr<ImageLoader>& firstFrameImage() const { return firstFrameImage_; }
    // Null while looping is off or no player exists.
    const std::shared_ptr<AVFoundation::AVPlayerLooper>& playerLooper() const { return playerLooper_; }

private:
    void changeState(State state);
    // Returns the token of the cache request, or an empty text when the file was already known and
    // no request was made.
    std::string loadVideoFromURL(const Foundation::URL& url);
    void startVideoWithLocalURL(const Foundation::URL& url);
    // Locks mutex_, so it must not be called with the mutex held.
    void tearDownPlayer();

    // Not recursive: release it before calling changeState(), state() or player(), each of which
    // locks it.
    mutable std::mutex mutex_;  // state, player objects
    std::optional<std::string> cacheToken_;
    // Set and cleared together with playerItem_ under the mutex, so either both exist or neither
    // does.
    std::shared_ptr<AVFoundation::AVQueuePlayer> player_;
    std::shared_ptr<AVFoundation::AVPlayerLooper> playerLooper_;
    std::shared_ptr<AVFoundation::AVPlayerItem> playerItem_;
    AVFoundation::AVPlayerLayer playerLayer_;
    std::shared_ptr<ImageLoader> firstFrameImage_;
    std::shared_ptr<UIKit::UIView> playerView_;
    std::shared_ptr<UIKit::UIImageView> videoLoadingImageView_;
    std::weak_ptr<VideoPlayerDelegate> delegate_;
    State state_ = State::idle;
    std::shared_ptr<UIKit::UIImage> videoLoadingImage_;
    UIKit::CGSize videoLoadingImageSize_{40, 40};
    VideoLoadingImagePosition videoLoadingImagePosition_ = VideoLoadingImagePosition::bottomRight;
    UIKit::UIEdgeInsets videoLoadingImageMargin_;
    // Fully visible at first; starting a video fades it to 0.
    UIKit::CGFloat videoLoadingImageAlpha_ = 1;
    AVFoundation::AVLayerVideoGravity videoContentGravity_ = AVFoundation::AVLayerVideoGravity::resize;
    // Looping and external playback also reach a running player through their setters.
    bool isLooping_ = true;
    bool autoPlay_ = true;
    bool allowsExternalPlayback_ = true;
    std::optional<VideoURL> videoURL_;
    std::optional<Foundation::URL> firstFrameImageURL_;
};

// Told of every state change, on the thread that caused it.
class VideoPlayerDelegate {
public:
    virtual ~VideoPlayerDelegate() = default;
    // The two states always differ. The player's mutex is not held during the call, so its getters
    // may be used here.
    virtual void videoPlayerDidChangeState(VideoPlayer& player, VideoPlayer::State oldState,
                                           VideoPlayer::State newState) = 0;
};

} // namespace Ostrel
