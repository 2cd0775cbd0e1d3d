/*
 * Declares the home screen's row of class tiles and the tile itself. The row cell holds a
 * horizontal collection view and implements that view's data source and delegate interfaces, so
 * the strip asks the row for its item count and cells and reports taps back to it. Selections
 * leave the row through two callbacks, one for the daily class and one for the free class. Both
 * cells take their content as a model and refresh in update(), which also receives the model that
 * was there before.
 */
#pragma once

#include "App/UI/Home/HomeVM.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One class tile of the more-classes row.
struct ClassCellVM {
    enum class ClassCellType { daily, free, dailyCompleted };
    // The defaults describe a daily tile with neither name nor image; both of those are optional,
    // so code that reads them has to test them first.
    ClassCellType type = ClassCellType::daily;
    std::optional<std::string> className;
    std::optional<Foundation::URL> imageURL;
    // Compares type, name and URL, so two tiles that differ only in imageURL are unequal. A field
    // added to the struct joins the comparison without further work.
    friend bool operator==(const ClassCellVM&, const ClassCellVM&) = default;
};

// A coloured tile: image, tint, icon, "Daily Class" and the class's name. It
// shrinks while highlighted.
class ClassCell : public UIKit::UICollectionViewCell, public SardelElements::ConfigurableCell<ClassCellVM> {
public:
    static constexpr const char* reuseIdentifier = "ClassCell";
    static std::shared_ptr<ClassCell> make();

    // These accessors return references to the tile's own members; copy the pointer to keep a view
    // beyond the tile's life.
    const std::shared_ptr<UIKit::UIView>& container() const { return container_; }
    const std::shared_ptr<UIKit::UILabel>& classTitle() const { return classTitle_; }
    const std::shared_ptr<UIKit::UILabel>& dailyClassLabel() const { return dailyClassLabel_; }
    const std::string& iconName() const { return iconName_; }
    int redraws() const { return redraws_; }

    void setHighlighted(bool highlighted) override;
    // An empty oldModel means there is no earlier model to compare with, so test it before reading
    // it.
    void update(const std::optional<ClassCellVM>& oldModel) override;
    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    void setup();

    std::shared_ptr<Ostrel::ImageLoader> imageLoader_;
    std::shared_ptr<UIKit::UIView> overlay_;
    std::shared_ptr<UIKit::UIImageView> icon_;
    std::shared_ptr<UIKit::UILabel> dailyClassLabel_;
    std::shared_ptr<UIKit::UILabel> classTitle_;
    std::shared_ptr<UIKit::UIView> container_;
    std::string iconName_;
    int redraws_ = 0;
};

// The row's horizontal strip: 200 × 260 tiles, 20 apart, with side insets of a
// fraction of the strip's width.
class MoreClassesLayout : public UIKit::UICollectionViewFlowLayout {
public:
    static constexpr UIKit::CGSize tileSize{200, 260};
    MoreClassesLayout();
    UIKit::CGSize collectionViewSize;
    // A fraction of the width, not points: a strip 400 wide gives 0.075 × 400 = 30 on each side.
    UIKit::CGFloat horizontalInset = 0.075;
};

// "More Classes" and the strip of the daily and the free class tiles.
class MoreClassesCell : public UIKit::UICollectionViewCell,
                        public SardelElements::ConfigurableCell<MoreClassesCellVM>,
                        public UIKit::UICollectionViewDataSource,
                        public UIKit::UICollectionViewDelegate {
public:
    static std::shared_ptr<MoreClassesCell> make();

    // Both callbacks start empty, and calling an empty std::function throws
    // std::bad_function_call. The row owns these closures, so one that captures the row's own
    // shared pointer would keep the row alive for good.
    std::function<void()> didSelectDailyClass;
    std::function<void()> didSelectFreeClass;

    const std::shared_ptr<UIKit::UICollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    // Returned by value, unlike the accessors above: the row has no layout member to refer to.
    std::shared_ptr<MoreClassesLayout> layout() const;
    int invalidations() const { return invalidations_; }

    void update(const std::optional<MoreClassesCellVM>& oldModel) override;
    void layoutSubviews() override;

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    void setup();

    std::shared_ptr<UIKit::UILabel> title_;
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
    int invalidations_ = 0;
};
