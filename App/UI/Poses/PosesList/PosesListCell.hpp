#pragma once

#include "App/UI/Poses/PosesList/PosesListCellVM.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <memory>
#include <string>

// One pose of the list: its preview, its name with the search words in
// orange, its type and position (orange when among the filters), its level
// icon, and a separator.
class PosesListCell : public SardelElements::ConfigurableCollectionCell<PosesListCell, PosesListCellVM> {
public:
    static constexpr const char* reuseIdentifier = "PosesListCell";

    // Use make(): the subviews are added once the cell is shared.
    explicit PosesListCell(UIKit::CGRect frame = UIKit::CGRect());
    static std::shared_ptr<PosesListCell> make();

    const std::shared_ptr<UIKit::UILabel>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<UIKit::UILabel>& positionLabel() const { return positionLabel_; }
    const std::shared_ptr<UIKit::UILabel>& typeLabel() const { return typeLabel_; }
    const std::shared_ptr<Ostrel::ImageLoader>& previewImageView() const { return previewImageView_; }
    const std::shared_ptr<UIKit::UIImageView>& levelImageView() const { return levelImageView_; }
    const std::shared_ptr<UIKit::UIView>& borderView() const { return borderView_; }
    // The name of the level icon shown.
    const std::string& levelImageName() const { return levelImageName_; }
    // How many times the row redrew from a new model.
    int redraws() const { return redraws_; }

    // The name in its style with the first occurrence of each search word
    // highlighted.
    static UIKit::NSAttributedString attributedName(const std::string& name, const std::optional<std::string>& textFilter);
    static std::string levelImageName(Models::Level level, bool selected);

    void update(const std::optional<PosesListCellVM>& oldModel) override;
    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    void setup();

    std::shared_ptr<UIKit::UILabel> nameLabel_;
    std::shared_ptr<UIKit::UILabel> positionLabel_;
    std::shared_ptr<UIKit::UILabel> typeLabel_;
    std::shared_ptr<Ostrel::ImageLoader> previewImageView_;
    std::shared_ptr<UIKit::UIView> previewOverlay_;
    std::shared_ptr<UIKit::UIImageView> levelImageView_;
    std::shared_ptr<UIKit::UIView> borderView_;
    std::string levelImageName_;
    int redraws_ = 0;
};
