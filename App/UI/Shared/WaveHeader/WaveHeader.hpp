#pragma once

#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>

// Which tab a wave header titles.
struct WaveHeaderModel {
    struct Profile {
        std::string name;
        friend bool operator==(const Profile&, const Profile&) = default;
    };
    struct Home {
        friend bool operator==(const Home&, const Home&) = default;
    };
    struct Poses {
        friend bool operator==(const Poses&, const Poses&) = default;
    };
    using Section = std::variant<Profile, Home, Poses>;

    Section section;

    static WaveHeaderModel home() { return {Home{}}; }
    static WaveHeaderModel poses() { return {Poses{}}; }
    static WaveHeaderModel profile(std::string name) { return {Profile{std::move(name)}}; }
    friend bool operator==(const WaveHeaderModel&, const WaveHeaderModel&) = default;
};

// The tab's stretchy header: a gradient band with a big title and a white
// wave along its bottom. The title fades and sinks and the wave flattens as
// the list scrolls up; the title grows from its bottom-left corner when the
// list is pulled down.
class WaveHeader : public UIKit::UICollectionReusableView,
                   public SardelElements::ReusableCell<WaveHeader>,
                   public SardelElements::ConfigurableCell<WaveHeaderModel> {
public:
    static constexpr const char* reuseIdentifier = "WaveHeader";

    // Use make(): the subviews are added once the view is shared.
    WaveHeader();
    static std::shared_ptr<WaveHeader> make();

    // Negative while pulled down, 0 at rest, up to 1 when fully shrunk.
    UIKit::CGFloat scrollTransitionPercentage() const { return scrollTransitionPercentage_; }

    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<SardelElements::GradientView>& gradientView() const { return gradientView_; }
    const std::shared_ptr<UIKit::UIImageView>& waveMaskImageView() const { return waveMaskImageView_; }
    // The bottom margin the title keeps above the wave in the last layout.
    UIKit::CGFloat titleBottomMargin() const { return titleBottomMargin_; }

    // The title, gradient colours and wave image of a section.
    static std::string title(const WaveHeaderModel::Section& section);
    static std::pair<std::string, std::string> gradientHexColors(const WaveHeaderModel::Section& section);

    void apply(const UIKit::UICollectionViewLayoutAttributes& attributes) override;
    void update(const std::optional<WaveHeaderModel>& oldModel) override;
    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    void setup();
    void loadWaveImage();

    UIKit::CGFloat scrollTransitionPercentage_ = 0;
    UIKit::CGFloat titleBottomMargin_ = 10;
    std::shared_ptr<UIKit::UILabel> titleLabel_;
    std::shared_ptr<SardelElements::GradientView> gradientView_;
    std::shared_ptr<UIKit::UIImageView> waveMaskImageView_;
};
