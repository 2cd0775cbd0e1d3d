/*
 * Declares four profile rows, each a plain value model paired with the view that shows it. Three
 * are collection cells on ConfigurableCollectionCell with a reuse identifier; the switch row is a
 * ModellableView and reports back through a callback. Data enters as a model, and update receives
 * the previous model as an optional, so an implementation can tell a first model from a later one
 * and compare the two. Subviews are made by member initialisers, so the accessors have objects to
 * return as soon as a row is constructed.
 */
#pragma once

#include "Platform/SardelElements/Cells.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Controls/UISwitch.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The rows of the profile family: the statistic cards, the tappable entries,
// the title-and-value rows and the switch row of the reminder settings.

struct StatsCellVM {
    std::string titleText;
    std::string valueText;
    // nullopt means no average line. An empty string is a different value: the two compare
    // unequal, so switching between them counts as a model change.
    std::optional<std::string> averageText;
    // The defaulted comparison covers the three fields and picks up a new one without further
    // edits.
    friend bool operator==(const StatsCellVM&, const StatsCellVM&) = default;
};

// A blue card with a title, a large value and an optional average line.
class StatsCell : public SardelElements::ConfigurableCollectionCell<StatsCell, StatsCellVM> {
public:
    // Has to differ from the identifiers of the other cells, since a collection view pools
    // reusable cells by this string and a shared one could return a cell of the wrong class.
    static constexpr const char* reuseIdentifier = "StatsCell";

    // The default frame makes this the default constructor as well; explicit stops a CGRect from
    // turning into a cell silently.
    explicit StatsCell(UIKit::CGRect frame = UIKit::CGRect());
    static std::shared_ptr<StatsCell> make();

    // The const reference protects the pointer, not the label: callers cannot replace the label
    // but can still change it.
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<UIKit::UILabel>& valueLabel() const { return valueLabel_; }
    const std::shared_ptr<UIKit::UILabel>& averageLabel() const { return averageLabel_; }

    void update(const std::optional<StatsCellVM>& oldModel) override;
    void layoutSubviews() override;
    // Const, so measuring has to work from the proposed size and the current content without
    // altering the cell.
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

private:
    void setup();
    void styleCard();

    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> valueLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> averageLabel_ = std::make_shared<UIKit::UILabel>();
};

// Holds the kind of entry and its separator flags only. Icon and text are looked up from the kind,
// so two entries of one kind cannot disagree about them.
struct TappableProfileCellVM {
    // A new enumerator needs an answer in iconName, text and rawValue, which all take this type.
    enum class CellType {
        reminders,
        leaveReview,
        followInstagram,
        changeCoach,
        meetOndessa,
        aboutYou,
        contactSupport,
        privacySettings
    };
    CellType type = CellType::reminders;
    // Both flags start as false, the shortened separator, so a full-width line has to be asked for
    // by whoever builds the row.
    bool isTopSeparatorComplete = false;
    bool isBottomSeparatorComplete = false;
    // The separator flags take part, so an entry that keeps its kind but moves to the edge of a
    // group still compares as changed.
    friend bool operator==(const TappableProfileCellVM&, const TappableProfileCellVM&) = default;

    // The icon's asset name and the label's text of an entry.
    static std::string iconName(CellType type);
    static std::string text(CellType type);
    // "reminders", "leaveReview", ... (for accessibility identifiers).
    static std::string_view rawValue(CellType type);
};

// A profile entry: an icon and a label on white, with separators whose left
// part a cover hides unless they are complete.
class TappableProfileCell
    : public SardelElements::ConfigurableCollectionCell<TappableProfileCell, TappableProfileCellVM> {
public:
    static constexpr const char* reuseIdentifier = "TappableProfileCell";

    explicit TappableProfileCell(UIKit::CGRect frame = UIKit::CGRect());
    static std::shared_ptr<TappableProfileCell> make();

    const std::shared_ptr<UIKit::UIImageView>& icon() const { return icon_; }
    const std::shared_ptr<UIKit::UILabel>& label() const { return label_; }
    const std::shared_ptr<UIKit::UIView>& topCoverSeparator() const { return topCoverSeparator_; }
    const std::shared_ptr<UIKit::UIView>& bottomCoverSeparator() const { return bottomCoverSeparator_; }
    const std::shared_ptr<UIKit::UIView>& highlightedOverlay() const { return highlightedOverlay_; }
    // How many times the icon and the text were set.
    int contentUpdates() const { return contentUpdates_; }

    // Highlighting arrives here and not through the model, so a press never makes two models
    // unequal.
    void setHighlighted(bool highlighted) override;
    void update(const std::optional<TappableProfileCellVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

private:
    void setup();

    std::shared_ptr<UIKit::UIImageView> icon_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UILabel> label_ = std::make_shared<UIKit::UILabel>();
    // Each separator is a line plus a cover. The cover hides part of the line only while it lies
    // in front, so the order in which the two are added as subviews matters.
    std::shared_ptr<UIKit::UIView> topSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> topCoverSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> bottomSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> bottomCoverSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> highlightedOverlay_ = std::make_shared<UIKit::UIView>();
    // Kept outside the model, so it has no influence on equality.
    int contentUpdates_ = 0;
};

// The value is ready-made text, so formatting a time or a list of days is up to the code that
// builds the model. There is no title field; type is what tells the two rows apart.
struct ProfileCellWithDataVM {
    enum class CellType { time, weekDays };
    CellType type = CellType::time;
    std::string value;
    // Rows are enabled unless the builder says otherwise. The flag is part of equality, so
    // disabling a row counts as a change even when its value stays the same.
    bool isEnabled = true;
    bool isTopSeparatorComplete = false;
    bool isBottomSeparatorComplete = false;
    friend bool operator==(const ProfileCellWithDataVM&, const ProfileCellWithDataVM&) = default;
};

// A title on the left and a value on the right, dimmed while disabled.
class ProfileCellWithData
    : public SardelElements::ConfigurableCollectionCell<ProfileCellWithData, ProfileCellWithDataVM> {
public:
    static constexpr const char* reuseIdentifier = "ProfileCellWithData";

    explicit ProfileCellWithData(UIKit::CGRect frame = UIKit::CGRect());
    static std::shared_ptr<ProfileCellWithData> make();

    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<UIKit::UILabel>& valueLabel() const { return valueLabel_; }
    const std::shared_ptr<UIKit::UIView>& highlightedOverlay() const { return highlightedOverlay_; }
    const std::shared_ptr<UIKit::UIView>& disabledOverlay() const { return disabledOverlay_; }

    void setHighlighted(bool highlighted) override;
    void update(const std::optional<ProfileCellWithDataVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

private:
    void setup();

    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> valueLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIView> topSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> topCoverSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> bottomSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> bottomCoverSeparator_ = std::make_shared<UIKit::UIView>();
    // Two separate overlays let the pressed and the disabled look be switched independently.
    std::shared_ptr<UIKit::UIView> highlightedOverlay_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> disabledOverlay_ = std::make_shared<UIKit::UIView>();
};

// Declares no operator==, unlike the other three models, so comparing two of these means comparing
// title and isOn.
struct ProfileCellWithToggleVM {
    std::string title;
    bool isOn = false;
};

// A title and a switch; the switch reports its new position.
class ProfileCellWithToggle : public Sardel::ModellableView<ProfileCellWithToggleVM> {
public:
    // Empty until an owner assigns it. Calling an empty std::function throws, so it has to be
    // tested before use.
    std::function<void(bool)> didChangeSwitch;

    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIKit::UISwitch>& switchButton() const { return switchButton_; }

    // An override of a base hook here, whereas the three collection cells declare setup as a
    // private method of their own.
    void setup() override;
    void style() override;
    void update(const std::optional<ProfileCellWithToggleVM>& oldModel) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UISwitch> switchButton_ = std::make_shared<UIKit::UISwitch>();
    std::shared_ptr<UIKit::UIView> topSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> bottomSeparator_ = std::make_shared<UIKit::UIView>();
};
