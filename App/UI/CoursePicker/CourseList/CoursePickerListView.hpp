#pragma once

#include "App/Shared/Components/BlurrableView.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListVM.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace CoursePicker {

// The course picker's sheet: the title, the close button, the paged cards and
// "Read More", over the blurred screen.
class CoursePickerListView : public Components::BlurrableView<CoursePickerListVM>,
                             public UIKit::UICollectionViewDataSource,
                             public UIKit::UICollectionViewDelegate {
public:
    void setup() override;
    void style() override;
    void update(const std::optional<CoursePickerListVM>& oldModel) override;
    void layoutSubviews() override;
    // Recomputes the cards' size when the collection's size changed.
    void updateCollectionLayout();

    // The card at the centre of the collection's visible area.
    std::optional<long> currentIndex() const;
    // How far "Read More" ends above the bottom of the screen (40 while it is
    // not in a view tree).
    CGFloat readMoreBottomInset() const;
    // The sheet's height cap: 499 (599 on a tablet) + the bottom inset + 20.
    CGFloat sheetHeight() const;

    std::function<void(long)> userDidTapOnCourse;
    std::function<void(long)> userDidTapOnReadMore;
    std::function<void()> didTapCloseButton;

    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<SardelElements::ImageButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UIKit::UIButton>& readMoreButton() const { return readMoreButton_; }
    const std::shared_ptr<UIKit::UICollectionView>& coursesCollectionView() const { return coursesCollectionView_; }

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void scrollViewDidScroll(UIKit::UIScrollView&) override;

private:
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<SardelElements::ImageButton> closeButton_ = std::make_shared<SardelElements::ImageButton>();
    std::shared_ptr<UIKit::UIButton> readMoreButton_ = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<UIKit::UICollectionView> coursesCollectionView_ =
        std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), std::make_shared<CourseListLayout>());
};

} // namespace CoursePicker
