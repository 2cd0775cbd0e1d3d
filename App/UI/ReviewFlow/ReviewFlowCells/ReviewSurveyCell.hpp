#pragma once

#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ReviewFlow {

using ReviewFlowLogic::NegativeFeedbackReason;

struct NegativeFeedbackReasonCellVM {
    std::string text;
    bool isSelected = false;
    friend bool operator==(const NegativeFeedbackReasonCellVM&, const NegativeFeedbackReasonCellVM&) = default;
};

// One reason of the survey: its text, right-aligned, and a radio circle.
class NegativeFeedbackReasonCell : public UIKit::UICollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "NegativeFeedbackReasonCell";
    // Use make(): the subviews join the content view once the cell is shared.
    static std::shared_ptr<NegativeFeedbackReasonCell> make();

    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIImageView> circle = std::make_shared<UIKit::UIImageView>();

    const std::optional<NegativeFeedbackReasonCellVM>& model() const { return model_; }
    void setModel(std::optional<NegativeFeedbackReasonCellVM> model);
    void layoutSubviews() override;

private:
    std::optional<NegativeFeedbackReasonCellVM> model_;
};

struct ReviewSurveyCellVM {
    std::map<int, bool> selectedReasons; // row index to ticked
    std::vector<NegativeFeedbackReason> reasons;
    friend bool operator==(const ReviewSurveyCellVM&, const ReviewSurveyCellVM&) = default;
};

// The survey of the disliked step: the reasons with their radio circles, and
// "Send Feedback", shown once a reason is ticked. The ticks live in the
// screen's local state.
class ReviewSurveyCell : public Sardel::ModellableView<ReviewSurveyCellVM>,
                         public UIKit::UICollectionViewDataSource,
                         public UIKit::UICollectionViewDelegate,
                         public UIKit::UICollectionViewDelegateFlowLayout {
public:
    static constexpr UIKit::CGFloat rowHeight = 30, rowSpacing = 23, listHeight = 242, buttonGap = 31, buttonHeight = 44;

    std::shared_ptr<SardelElements::TextButton> sendButton = std::make_shared<SardelElements::TextButton>();
    std::function<void(int row)> didSelectReason;
    std::function<void(const std::vector<NegativeFeedbackReason>&)> didSendFeedback;

    // Made on first use.
    const std::shared_ptr<UIKit::UICollectionView>& collectionView();
    // How many times the list was reloaded.
    int reloads() const { return reloads_; }

    void setup() override;
    void style() override;
    void update(const std::optional<ReviewSurveyCellVM>& oldModel) override;
    void layoutSubviews() override;

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                               const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

    // The ticked reasons, to `didSendFeedback`.
    void sendFeedback();

private:
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
    int reloads_ = 0;
};

} // namespace ReviewFlow
