/*
 * Declares the ambient-sound button, the chooser and the chooser's cell, each fed by its own plain
 * model struct. Data goes in through the models and choices come out through closures, so the
 * selection belongs to whoever supplies the models. The popup's model carries the whole list of
 * sounds, from which it derives a small cell model for each row.
 */
#pragma once

#include "App/Models/Focus.hpp"
#include "App/Models/Pose.hpp"
#include "App/UI/Player/Live/GestureAction.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/Resource.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Player {

using AmbientSoundResource = Mivell::Resource<Models::AmbientSound>;

struct AmbientSoundButtonVM {
    std::string title;
    // Empty means that the bundled "no ambient" picture is shown instead of a remote one.
    std::optional<Foundation::URL> iconURL;
    friend bool operator==(const AmbientSoundButtonVM&, const AmbientSoundButtonVM&) = default;
};

// The chosen sound's icon and name; a press dims it, a release within reach reports a tap.
class AmbientSoundButton : public Sardel::ModellableView<AmbientSoundButtonVM> {
public:
    AmbientSoundButton();
    // Holds the icons and the title, so that a press can dim them together through one alpha.
    std::shared_ptr<UIKit::UIView> container;
    std::shared_ptr<UIKit::UIImageView> noAmbientSoundIcon;
    std::shared_ptr<Ostrel::ImageLoader> icon;
    std::shared_ptr<UIKit::UILabel> title;
    std::function<void()> userDidTapAmbientSoundButton;

    void setup() override;
    void buttonInteraction(UIKit::UIGestureRecognizer& sender);
    void update(const std::optional<AmbientSoundButtonVM>& oldModel) override;
    void layoutSubviews() override;

private:
    // Must live as long as the button: without this reference presses would no longer reach
    // buttonInteraction.
    std::shared_ptr<GestureAction> press_;
};

struct LiveAmbientSoundCellVM {
    std::string title;
    std::optional<Foundation::URL> iconURL;
    bool isSelected = false;
    // False disables touches on the row and keeps its spinner running.
    bool audioDownloaded = false;
    friend bool operator==(const LiveAmbientSoundCellVM&, const LiveAmbientSoundCellVM&) = default;
};

// Has no Sardel base, so it stores its model itself, and setModel applies the whole model at once.
// The subviews are attached on the first setModel or layout pass.
class LiveAmbientSoundCell : public UIKit::UICollectionViewCell {
public:
    LiveAmbientSoundCell();
    std::shared_ptr<UIKit::UIImageView> noAmbientSoundIcon;
    std::shared_ptr<Ostrel::ImageLoader> icon;
    std::shared_ptr<UIKit::UILabel> title;
    std::shared_ptr<UIKit::UIView> separator;
    std::shared_ptr<UIKit::UIActivityIndicatorView> activityIndicator;

    const std::optional<LiveAmbientSoundCellVM>& model() const { return model_; }
    void setModel(std::optional<LiveAmbientSoundCellVM> model);
    void layoutSubviews() override;

private:
    void setup();
    std::optional<LiveAmbientSoundCellVM> model_;
    bool built_ = false;
};

struct LiveAmbientSoundPopupVM {
    // Empty means that no sound is chosen, which marks the first row as selected.
    std::optional<Models::ContentID> selectedAmbientSoundId;
    // The order here is the order of the rows, which start one below "No Ambient".
    std::vector<AmbientSoundResource> ambientSounds;
    // The presence of an id marks its sound as downloaded; the path itself matters only when
    // update looks for changes.
    std::map<Models::ContentID, std::string> ambientSoundsAudioLocalPaths;
};

// "No Ambient" and one row per sound; a row whose audio is not downloaded spins and takes no touch.
class LiveAmbientSoundPopup : public Sardel::ModellableView<LiveAmbientSoundPopupVM>,
                              public UIKit::UICollectionViewDataSource,
                              public UIKit::UICollectionViewDelegate {
public:
    // Registration and dequeuing must use the same identifier, so both read it here.
    static constexpr const char* reuseIdentifier = "LiveAmbientSoundCell";
    // Receives an empty value when "No Ambient" is chosen. It may stay unset, and a selection is
    // then reported to no one.
    std::function<void(std::optional<Models::ContentID>)> didSelectAmbientSoundWithId;

    const std::shared_ptr<UIKit::UICollectionView>& collectionView();
    void setup() override;
    void style() override;
    void update(const std::optional<LiveAmbientSoundPopupVM>& oldModel) override;
    void layoutSubviews() override;
    // The model of row `row` (0 is "No Ambient").
    LiveAmbientSoundCellVM rowModel(long row) const;
    // Counts the reloads made by update; an update that finds no difference leaves it alone.
    int reloadCount() const { return reloads_; }

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    bool shouldSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    // Null until collectionView() first runs, so go through that accessor and not the field.
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
    std::shared_ptr<Foundation::NSObject> claimTaps_;
    int reloads_ = 0;
};

} // namespace Player
