#pragma once

#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"

#include <memory>
#include <optional>

namespace Components {

struct CircleCellViewModel {
    enum class CircleType { empty, filled, focused };
    CircleType type = CircleType::empty;
    friend bool operator==(const CircleCellViewModel&, const CircleCellViewModel&) = default;
};

// One class of a course: a ring for a class to come, a disc for one done, a
// thicker, larger ring for the current one. The circle is the content view.
class CircleCell : public UIKit::UICollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "CircleCell";

    explicit CircleCell(UIKit::CGRect frame = UIKit::CGRect());

    const std::optional<CircleCellViewModel>& model() const { return model_; }
    void setModel(std::optional<CircleCellViewModel> model);

    void layoutSubviews() override;

private:
    void style();

    std::optional<CircleCellViewModel> model_;
    bool styled_ = false;
};

struct CourseProgressViewModel {
    long currentClassIndex = 0; // the classes before it are done
    long totalNumberOfClasses = 0;
    friend bool operator==(const CourseProgressViewModel&, const CourseProgressViewModel&) = default;
};

// One circle per class of a course, left to right, wrapping into rows. A move
// of the current class reloads only the circles between the old and the new
// position.
class CourseProgressView : public Sardel::ModellableView<CourseProgressViewModel>,
                           public UIKit::UICollectionViewDataSource,
                           public UIKit::UICollectionViewDelegate {
public:
    explicit CourseProgressView(UIKit::CGRect frame = UIKit::CGRect());

    const std::shared_ptr<UIKit::UICollectionView>& circles();

    void setup() override;
    void style() override;
    void update(const std::optional<CourseProgressViewModel>& oldModel) override;
    void layoutSubviews() override;

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&,
                                                               const UIKit::IndexPath&) override;

private:
    std::shared_ptr<UIKit::UICollectionView> circles_;
};

} // namespace Components
