#pragma once

#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <memory>
#include <optional>

// What a streaming player shows.
struct StreamingPlayerModel {
    enum class StreamingProviderStatus { unknown, isPreparing, isReadyToPlay, didFinishPlaying, didFailRetrievingTheDataWithError };

    std::optional<Foundation::URL> videoURL;
    AVFoundation::AVLayerVideoGravity videoContentGravity = AVFoundation::AVLayerVideoGravity::resizeAspect;
    bool isLooping = false;
    bool shouldAnimateEndLoading = false;
    bool autoPlay = true;
    bool allowsExternalPlayback = false;
    double retryingTime = 3.0;
    StreamingProviderStatus streamingProviderStatus = StreamingProviderStatus::unknown;

    friend bool operator==(const StreamingPlayerModel&, const StreamingPlayerModel&) = default;
};

class StreamingProvider;

// A view that streams one video from a URL, optionally looping without a gap
// (the next repetition is always queued), with a loading view shown until the
// video is ready, and retries after network failures with a delay that grows
// by 1.3 each time. Main thread only: model changes are compared and applied
// at once.
class StreamingPlayer : public UIKit::UIView {
public:
    explicit StreamingPlayer(UIKit::CGRect frame = UIKit::CGRect());
    ~StreamingPlayer() override;
    // Adds the loading container (the view must be shared first).
    static std::shared_ptr<StreamingPlayer> make(UIKit::CGRect frame = UIKit::CGRect());

    const StreamingPlayerModel& model() const { return model_; }
    void setModel(StreamingPlayerModel model);

    std::optional<Foundation::URL> videoURL() const { return model_.videoURL; }
    void setVideoURL(std::optional<Foundation::URL> url);
    AVFoundation::AVLayerVideoGravity videoContentGravity() const { return model_.videoContentGravity; }
    void setVideoContentGravity(AVFoundation::AVLayerVideoGravity gravity);
    bool isLooping() const { return model_.isLooping; }
    void setIsLooping(bool looping);

    void setLoadingView(std::shared_ptr<UIKit::UIView> view, bool shouldAnimateEndLoading);
    const std::shared_ptr<UIKit::UIView>& loadingViewContainer() const { return loadingViewContainer_; }
    void play();

    AVFoundation::AVPlayerLayer& playerLayer() const;
    std::shared_ptr<AVFoundation::AVQueuePlayer> player() const;
    // How many players and providers were made (a provider per loading attempt).
    int playersMade() const { return playersMade_; }
    int providersMade() const { return providersMade_; }

    void layoutSubviews() override;

    // What a provider reports.
    void providerDidStartPreparing();
    void providerIsReadyToPlay();
    void providerDidFinishPlaying();
    void providerDidFail(const Foundation::Error& error);

private:
    void apply(const StreamingPlayerModel& next, const StreamingPlayerModel& old);
    void rebuildPlayer(const StreamingPlayerModel& next, const StreamingPlayerModel& old);
    void startProvider(std::shared_ptr<AVFoundation::AVURLAsset> asset, std::shared_ptr<AVFoundation::AVQueuePlayer> player);
    void setStatus(StreamingPlayerModel::StreamingProviderStatus status);
    void updateLoadingView();

    StreamingPlayerModel model_;
    std::shared_ptr<StreamingProvider> streamingProvider_;
    std::shared_ptr<UIKit::UIView> loadingViewContainer_;
    std::shared_ptr<UIKit::UIView> loadingView_;
    int playersMade_ = 0;
    int providersMade_ = 0;
};
