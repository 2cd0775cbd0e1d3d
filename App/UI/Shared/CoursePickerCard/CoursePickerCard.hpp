#pragma once

#include "App/Backend/Settings.hpp"
#include "App/Models/Focus.hpp"
#include "App/Shared/Components/ProgressIndicatorView.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/Resource.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// The course card: one course at one level with its picture, name, short
// description and, for a course the user began or finished, a badge.
namespace CoursePicker {

using UIKit::CGFloat;
using FocusResource = Mivell::Resource<Models::Focus>;

// A card is `card width / height` = 11 : 17.
inline constexpr CGFloat cardProportion = 0.647058824;

// The kinds of card and badge, each a distinct type of one of two shapes: a
// course at a level, and a course at a level with the fraction done.
template <int Kind>
struct CourseAtLevel {
    FocusResource focus;
    std::int64_t level = 1;
    friend bool operator==(const CourseAtLevel&, const CourseAtLevel&) = default;
};
template <int Kind>
struct CourseInProgress {
    FocusResource focus;
    std::int64_t level = 1;
    CGFloat progressPercentage = 0;
    friend bool operator==(const CourseInProgress&, const CourseInProgress&) = default;
};
template <int Kind>
struct BadgeProgress {
    CGFloat progress = 0;
    friend bool operator==(const BadgeProgress&, const BadgeProgress&) = default;
};

struct CoursePickerProgressVM {
    using ActiveCourse = BadgeProgress<0>;
    using StartedCourse = BadgeProgress<1>;
    struct Completed {
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    using State = std::variant<ActiveCourse, StartedCourse, Completed>;

    State state;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;

    std::string title() const;
    friend bool operator==(const CoursePickerProgressVM&, const CoursePickerProgressVM&) = default;
};

struct CoursePickerCardVM {
    // What the card shows: a course at a level and the user's relation to it.
    using Course = CourseAtLevel<0>;
    using ActiveCourse = CourseInProgress<0>;
    using CompletedCourse = CourseAtLevel<1>;
    using StartedCourse = CourseInProgress<1>;
    using CardType = std::variant<Course, ActiveCourse, CompletedCourse, StartedCourse>;

    CardType type;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;

    const FocusResource& focus() const;
    std::int64_t level() const;
    std::optional<Foundation::URL> imageURL() const;
    std::string title() const;
    // The long description on a tablet, the short one elsewhere.
    std::string descriptionText(bool isPad) const;
    std::string descriptionText() const;
    std::optional<CoursePickerProgressVM> progressVM() const;

    friend bool operator==(const CoursePickerCardVM&, const CoursePickerCardVM&) = default;
};

// The badge: a blurred pill with a progress ring or a tick and the state's title.
class CoursePickerProgressView : public Sardel::ModellableView<CoursePickerProgressVM> {
public:
    void setup() override;
    void style() override;
    void update(const std::optional<CoursePickerProgressVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

    const std::shared_ptr<UIKit::UIImageView>& tickImageView() const { return tickImageView_; }
    const std::shared_ptr<Components::ProgressIndicatorView>& progressIndicator() const { return progressIndicator_; }
    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<UIKit::UIVisualEffectView> backgroundBlur_ =
        std::make_shared<UIKit::UIVisualEffectView>(UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::dark});
    std::shared_ptr<UIKit::UIImageView> tickImageView_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<Components::ProgressIndicatorView> progressIndicator_ =
        Sardel::makeView<Components::ProgressIndicatorView>();
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
};

class CoursePickerCardView : public Sardel::ModellableView<CoursePickerCardVM> {
public:
    void setup() override;
    void style() override;
    void update(const std::optional<CoursePickerCardVM>& oldModel) override;
    void layoutSubviews() override;
    // The card grows into the card detail: its picture carries the detail's id.
    void setupCardDetailTransition();

    const std::shared_ptr<Ostrel::ImageLoader>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIKit::UILabel>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<UIKit::UIView>& completedOverlay() const { return completedOverlay_; }
    const std::shared_ptr<CoursePickerProgressView>& progressIndicatorView() const { return progressIndicatorView_; }

private:
    std::shared_ptr<Ostrel::ImageLoader> backgroundImageView_ = Ostrel::ImageLoader::make();
    std::shared_ptr<SardelElements::GradientView> gradientOverlay_ = std::make_shared<SardelElements::GradientView>();
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> descriptionLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIView> completedOverlay_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<CoursePickerProgressView> progressIndicatorView_ = Sardel::makeView<CoursePickerProgressView>();
};

// The card as a collection cell.
class CoursePickerListCell : public UIKit::UICollectionViewCell,
                             public SardelElements::ConfigurableCell<CoursePickerCardVM> {
public:
    static constexpr const char* reuseIdentifier = "CoursePickerListCell";
    explicit CoursePickerListCell(UIKit::CGRect frame = UIKit::CGRect());
    // A cell with its card in place (added once the cell is shared).
    static std::shared_ptr<CoursePickerListCell> make();
    void update(const std::optional<CoursePickerCardVM>& oldModel) override;
    // A pressed card shrinks to 95 % and comes back, in 0.3 s.
    void setHighlighted(bool highlighted) override;
    // Empty and full size at once.
    void prepareForReuse() override;
    void layoutSubviews() override;
    const std::shared_ptr<CoursePickerCardView>& card() const { return card_; }

private:
    void updateCard();
    std::shared_ptr<CoursePickerCardView> card_;
};

// The paged row of cards: one card centred at a time.
class CourseListLayout : public UIKit::UICollectionViewFlowLayout {
public:
    // The gap between two cards.
    static constexpr CGFloat itemSpacing = 20;
    // One card and one gap, for a collection of this height.
    static CGFloat pageWidth(CGFloat collectionHeight);
    CourseListLayout();
    // The collection size the item size was last computed for.
    UIKit::CGSize collectionSize;
    UIKit::CGPoint targetContentOffset(UIKit::CGPoint proposed, UIKit::CGPoint velocity) const override;
    // Cards as high as the collection, the first and last able to stand
    // centred; nothing happens while the size is unchanged.
    void updateForCollectionSize(UIKit::CGSize size);
};

// The read-more button's look.
void styleReadMoreButton(UIKit::UIButton& button);
// The alpha of `view` from a paged card row's offset: 1 on a page, down to 0
// a third of the way between two.
void updatePagingFade(const UIKit::UIScrollView& scrollView, UIKit::UIView& view);

} // namespace CoursePicker
