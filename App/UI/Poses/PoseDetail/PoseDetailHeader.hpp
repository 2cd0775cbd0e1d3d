/*
 * Declares the video header of the pose detail and the model that drives it. The model carries the
 * address and the mode, and update applies them; the full-screen button only reports its tap, so
 * the mode changes when the owner sends a new model.
 */
#pragma once

#include "App/UI/Poses/PoseDetail/StreamingPlayer.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"

#include <functional>
#include <memory>
#include <optional>

struct PoseDetailHeaderVM {
    std::optional<Foundation::URL> videoURL;
    // Decides the button's icon, the background, the player's frame and which touches count.
    bool isFullScreen = false;
    friend bool operator==(const PoseDetailHeaderVM&, const PoseDetailHeaderVM&) = default;
};

// The pose's looping video under a light gradient, with the close and the
// full-screen buttons. In full screen the video covers the whole screen and
// the header takes every touch.
class PoseDetailHeader : public UIKit::UICollectionReusableView, public SardelElements::ConfigurableCell<PoseDetailHeaderVM> {
public:
    static constexpr const char* reuseIdentifier = "PoseDetailHeader";
    // Also runs setup; without it the view pointers are null and update would dereference them.
    static std::shared_ptr<PoseDetailHeader> make();
    ~PoseDetailHeader() override;

    // Both callbacks may stay empty; a tap then does nothing.
    std::function<void()> userDidTapCloseButton;
    std::function<void()> userDidTapFullScreenButton;

    const std::shared_ptr<StreamingPlayer>& streamingPlayer() const { return streamingPlayer_; }
    const std::shared_ptr<SardelElements::ImageButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<SardelElements::ImageButton>& fullPlayerButton() const { return fullPlayerButton_; }
    const std::string& fullPlayerImageName() const { return fullPlayerImageName_; }

    void update(const std::optional<PoseDetailHeaderVM>& oldModel) override;
    void layoutSubviews() override;
    bool pointInside(UIKit::CGPoint point, const UIKit::UIEvent* event) const override;
    void applicationDidBecomeActive();

private:
    void setup();
    void styleStreamingPlayer(bool isFullScreen);

    std::shared_ptr<StreamingPlayer> streamingPlayer_;
    std::shared_ptr<UIKit::UIView> leadingViewStreamingPlayer_;
    std::shared_ptr<SardelElements::GradientView> overlay_;
    std::shared_ptr<SardelElements::ImageButton> fullPlayerButton_;
    std::shared_ptr<SardelElements::ImageButton> closeButton_;
    // The notification centre's token, handed back in the destructor to end the registration.
    std::shared_ptr<Foundation::NSObject> activeObserver_;
    // The name last used for the full-screen button's image; empty until the first model arrives.
    std::string fullPlayerImageName_;
};
