/*
 * Runs the search header of the poses list: a text field with its buttons and, below it, three
 * rows of filter chips. Taps and typing change no filter here; they go out through the cell's
 * closures, and the new state comes back as a model through update(), which reloads the chip rows
 * it affects. Whether the field has focus is tracked by the cell itself, and together with the
 * model it decides which buttons show and where layoutSubviews() puts them. Cells must come from
 * make(), which connects the controls and applies the styles.
 */
#include "App/UI/Poses/PosesList/PosesListSearchCell.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Poses/PosesList/PosesListFilterCell.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <algorithm>

namespace {

using UIKit::CGFloat;
using Events = UIKit::UIControl::Events;

AttributedText::Style buttonStyle() {
    return ScreenStyles::textStyle(Components::muliBold(17),
                                   UIKit::UIColor::displayP3(1.0, 0.6549019607843137, 0.2980392156862745, 1),
                                   UIKit::NSTextAlignment::left, 0.40799999237060547, 22.0 / 17.0);
}

AttributedText::Style fieldStyle() {
    return ScreenStyles::textStyle(Components::muliRegular(17), Components::styleColor("8E8E93"),
                                   UIKit::NSTextAlignment::left, 0.40799999237060547, 22.0 / 17.0);
}

void styleTextButton(SardelElements::TextButton& button, const std::string& title) {
    button.setAttributedTitle(buttonStyle().apply(title), UIKit::UIControlState::normal());
    button.setContentEdgeInsets({15, 0, 15, 0});
    ScreenStyles::shrinkToFit(*button.titleLabel(), 1, 0.1);
}

std::shared_ptr<UIKit::UICollectionView> makeRow() {
    auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
    layout->scrollDirection = UIKit::UICollectionViewScrollDirection::horizontal;
    layout->minimumInteritemSpacing = 0;
    // In a horizontal flow layout a line is a column, and with rows as high as one chip each
    // column holds one chip. So the line spacing is the gap between neighbours.
    layout->minimumLineSpacing = 8;
    // A non-zero estimate turns on self-sizing, so each chip reports its own width through
    // preferredLayoutAttributesFitting(); 80 is just the first guess.
    layout->estimatedItemSize = {80, PosesListFilterCell::height};
    auto row = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
    row->registerCell(PosesListFilterCell::reuseIdentifier, [] { return PosesListFilterCell::make(); });
    return row;
}

template <class T>
bool containsName(const std::vector<T>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const T& value) { return value.name == name; });
}

template <class T>
bool sameNames(const std::vector<T>& a, const std::vector<T>& b) {
    // Compares whole elements in order, so the same filters switched on in another order count as
    // different.
    return a == b;
}

} // namespace

// The data source and delegate of the three chip rows.
class PosesListSearchCell::Rows : public UIKit::UICollectionViewDataSource, public UIKit::UICollectionViewDelegate {
public:
    // The cell owns this object through rows_, so the way back is a plain reference and makes no
    // ownership cycle. The model is read from the cell on each call and no copy is kept.
    explicit Rows(PosesListSearchCell& cell) : cell_(cell) {}

    enum class Kind { level, type, position };

    // Tells the rows apart by address, as all three share this one object. Any other collection
    // view stops the program.
    Kind kindOf(const UIKit::UICollectionView& collection) const {
        if (&collection == cell_.levelRow_.get()) return Kind::level;
        if (&collection == cell_.typeRow_.get()) return Kind::type;
        if (&collection == cell_.positionRow_.get()) return Kind::position;
        Runtime::fatalErrorWithLocation("Invalid collection view. This is a programmatic error",
                            "App/UI/Poses/PosesList/PosesListSearchCell", 360);
    }

    long numberOfItemsInSection(UIKit::UICollectionView& collection, long) override {
        const auto kind = kindOf(collection);
        const auto& model = cell_.model();
        if (!model) return 0;
        switch (kind) {
        case Kind::level: return static_cast<long>(model->supportedLevels.size());
        case Kind::type: return static_cast<long>(model->supportedPosesTypes.size());
        case Kind::position: return static_cast<long>(model->supportedPosesPositions.size());
        }
        return 0;
    }

    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView& collection,
                                                                const UIKit::IndexPath& path) override {
        auto chip = collection.dequeue<PosesListFilterCell>(PosesListFilterCell::reuseIdentifier, path);
        chip->setModel(chipModel(kindOf(collection), path.item));
        return chip;
    }

    void didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) override {
        // Whether a chip is on comes from the model's selected lists, not from the collection
        // view's selection, so that selection is dropped at once and without animation.
        collection.deselectItem(path, false);
        const auto kind = kindOf(collection);
        const auto& model = cell_.model();
        // A negative index must be turned away before the cast, as -1 would become a huge unsigned
        // number.
        if (!model || path.item < 0) return;
        const auto i = static_cast<std::size_t>(path.item);
        switch (kind) {
        case Kind::level:
            // The index is checked against the current list, which may be shorter than when the
            // row was loaded. The chip changes its look when a new model comes back through
            // update().
            if (i < model->supportedLevels.size() && cell_.didToggleLevelFilter)
                cell_.didToggleLevelFilter(model->supportedLevels[i]);
            break;
        case Kind::type:
            if (i < model->supportedPosesTypes.size() && cell_.didToggleTypeFilter)
                cell_.didToggleTypeFilter(model->supportedPosesTypes[i]);
            break;
        case Kind::position:
            if (i < model->supportedPosesPositions.size() && cell_.didTogglePositionFilter)
                cell_.didTogglePositionFilter(model->supportedPosesPositions[i]);
            break;
        }
    }

private:
    std::optional<PosesListFilterCellVM> chipModel(Kind kind, long item) const {
        const auto& model = cell_.model();
        if (!model || item < 0) return std::nullopt;
        const auto i = static_cast<std::size_t>(item);
        switch (kind) {
        case Kind::level: {
            if (i >= model->supportedLevels.size()) return std::nullopt;
            const auto level = model->supportedLevels[i];
            const bool on = std::find(model->selectedLevels.begin(), model->selectedLevels.end(), level) !=
                            model->selectedLevels.end();
            return PosesListFilterCellVM{levelTitle(level), on};
        }
        case Kind::type:
            if (i >= model->supportedPosesTypes.size()) return std::nullopt;
            return PosesListFilterCellVM{model->supportedPosesTypes[i].name,
                                         containsName(model->selectedTypes, model->supportedPosesTypes[i].name)};
        case Kind::position:
            if (i >= model->supportedPosesPositions.size()) return std::nullopt;
            return PosesListFilterCellVM{
                model->supportedPosesPositions[i].name,
                containsName(model->selectedPositions, model->supportedPosesPositions[i].name)};
        }
        return std::nullopt;
    }

    PosesListSearchCell& cell_;
};

// Rows stores the reference and does not use it yet, so it may be handed *this before the cell is
// fully built.
PosesListSearchCell::PosesListSearchCell(UIKit::CGRect frame)
    : rows_(std::make_shared<Rows>(*this)),
      searchTextField_(std::make_shared<Components::CustomizableTextField>()),
      moreFiltersButton_(std::make_shared<SardelElements::ImageButton>()),
      cancelEditingButton_(std::make_shared<SardelElements::TextButton>()),
      clearFiltersButton_(std::make_shared<SardelElements::TextButton>()),
      borderView_(std::make_shared<UIKit::UIView>()),
      levelFilterLabel_(std::make_shared<UIKit::UILabel>()),
      levelRow_(makeRow()),
      typeFilterLabel_(std::make_shared<UIKit::UILabel>()),
      typeRow_(makeRow()),
      positionFilterLabel_(std::make_shared<UIKit::UILabel>()),
      positionRow_(makeRow()) {
    setFrame(frame);
    for (const auto& row : {levelRow_, typeRow_, positionRow_}) {
        row->dataSource = rows_;
        row->setDelegate(rows_);
    }
    searchTextField_->setAccessibilityIdentifier("poses.search.field");
    moreFiltersButton_->setAccessibilityIdentifier("poses.search.moreFilters");
    cancelEditingButton_->setAccessibilityIdentifier("poses.search.cancel");
    clearFiltersButton_->setAccessibilityIdentifier("poses.search.clear");
}

std::shared_ptr<PosesListSearchCell> PosesListSearchCell::make() {
    auto cell = std::make_shared<PosesListSearchCell>();
    cell->setup();
    cell->style();
    return cell;
}

PosesListSearchCell::~PosesListSearchCell() = default;

std::string PosesListSearchCell::levelTitle(Models::Level level) {
    switch (level) {
    case Models::Level::beginner: return Localizable::beginner();
    case Models::Level::novice: return Localizable::novice();
    case Models::Level::intermediate: return Localizable::intermediate();
    case Models::Level::advanced: return Localizable::advanced();
    }
    return std::string(Models::toString(level));
}

void PosesListSearchCell::setup() {
    auto content = contentView();
    for (const std::shared_ptr<UIKit::UIView>& view :
         std::initializer_list<std::shared_ptr<UIKit::UIView>>{searchTextField_, moreFiltersButton_, cancelEditingButton_,
                                                              clearFiltersButton_, levelFilterLabel_, levelRow_,
                                                              typeFilterLabel_, typeRow_, positionFilterLabel_,
                                                              positionRow_, borderView_})
        content->addSubview(view);
    // Cancel ends editing and keeps the typed text. Losing focus raises editingDidEnd, and that
    // handler resets the buttons and the layout.
    cancelEditingButton_->onTouchUpInside([this] { searchTextField_->resignFirstResponder(); });
    // The closures are looked up at the tap, so they can be set or replaced after make(), and an
    // unset one is skipped.
    moreFiltersButton_->onTouchUpInside([this] {
        if (moreFiltersButtonTapped) moreFiltersButtonTapped();
    });
    clearFiltersButton_->onTouchUpInside([this] {
        if (didClearAllFilters) didClearAllFilters();
    });
    // The field lives as long as the cell, so the closures may hold the cell plainly.
    Mornel::on<Components::CustomizableTextField>(searchTextField_, Events::editingDidBegin(),
                                                  [this](std::shared_ptr<Components::CustomizableTextField>) {
                                                      editingChanged(true);
                                                      if (didStartSearch) didStartSearch();
                                                  });
    Mornel::on<Components::CustomizableTextField>(searchTextField_, Events::editingDidEnd(),
                                                  [this](std::shared_ptr<Components::CustomizableTextField>) {
                                                      editingChanged(false);
                                                  });
    Mornel::on<Components::CustomizableTextField>(
        searchTextField_, Events::editingChanged(), [this](std::shared_ptr<Components::CustomizableTextField> field) {
            if (!textFilterDidChange) return;
            // An empty field is reported as no filter, which keeps the rule of PosesListLS that a
            // stored text is never empty.
            textFilterDidChange(field->text().empty() ? std::nullopt : std::optional<std::string>(field->text()));
        });
    Mornel::on<Components::CustomizableTextField>(searchTextField_, Events::editingDidEndOnExit(),
                                                  [](std::shared_ptr<Components::CustomizableTextField> field) {
                                                      field->resignFirstResponder();
                                                  });
}

void PosesListSearchCell::style() {
    auto content = contentView();
    content->setBackgroundColor(Components::styleColor("FDFDFD"));
    // layoutSubviews() gives the chip rows frames even while the panel is closed, so whatever lies
    // below the cell's bottom edge has to be cut off.
    content->setClipsToBounds(true);
    styleTextButton(*cancelEditingButton_, Localizable::Poses::Search::cancel());
    styleTextButton(*clearFiltersButton_, Localizable::Poses::Search::clear());

    auto& field = *searchTextField_;
    field.layer().cornerRadius = 10;
    field.setClipsToBounds(true);
    field.setBackgroundColor(Components::styleColor("EEEDF4"));
    field.setClearButtonMode(UIKit::UITextFieldViewMode::whileEditing);
    field.setAttributedPlaceholder(fieldStyle().apply(Localizable::Poses::Search::placeholder()));
    field.setFont(Components::muliRegular(17));
    field.setTextColor(Components::styleColor("8E8E93"));
    field.textInsets = UIKit::UIEdgeInsets{0, 10, 0, 0};
    field.editingInsets = UIKit::UIEdgeInsets{0, 10, 0, 0};
    field.setAutocorrection(false);
    field.setAutocapitalization(false);
    field.setTintColor(UIKit::UIColor::displayP3(0.5568627450980392, 0.5568627450980392, 0.5764705882352941, 1));

    for (const auto& row : {levelRow_, typeRow_, positionRow_}) {
        row->setBackgroundColor(UIKit::UIColor::white());
        row->showsHorizontalScrollIndicator = false;
        row->showsVerticalScrollIndicator = false;
    }
    borderView_->setBackgroundColor(Components::styleColor("E7E3E3"));
    moreFiltersImageName_ = "filter";
    moreFiltersButton_->setImage(UIKit::UIImage::named(moreFiltersImageName_), UIKit::UIControlState::normal());
}

bool PosesListSearchCell::filtersShownAsApplied() const {
    // While the user types, the clear button gives way to Cancel, so applied filters do not count
    // as shown then.
    return model() && !isTextFieldFocused_ && model()->isAnyFilterApplied();
}

void PosesListSearchCell::applyButtonVisibility() {
    // Buttons are faded with alpha instead of being hidden, so the change can animate inside
    // editingChanged(). UIKit sends no touches to a view with alpha 0, so the invisible one cannot
    // be tapped.
    cancelEditingButton_->setAlpha(isTextFieldFocused_ ? 1 : 0);
    moreFiltersButton_->setAlpha(isTextFieldFocused_ ? 0 : 1);
    clearFiltersButton_->setAlpha(filtersShownAsApplied() ? 1 : 0);
}

void PosesListSearchCell::setPanelAlpha(CGFloat alpha) {
    for (const std::shared_ptr<UIKit::UIView>& view :
         std::initializer_list<std::shared_ptr<UIKit::UIView>>{levelFilterLabel_, levelRow_, typeFilterLabel_, typeRow_,
                                                              positionFilterLabel_, positionRow_})
        view->setAlpha(alpha);
}

void PosesListSearchCell::editingChanged(bool focused) {
    // Set before the animation, because both applyButtonVisibility() and layoutSubviews() read it.
    isTextFieldFocused_ = focused;
    UIKit::UIView::animate(0.3, [this] {
        applyButtonVisibility();
        setNeedsLayout();
        // Layout has to run inside the block; left to a later pass, the frames would jump to their
        // places without animation.
        layoutIfNeeded();
    });
}

void PosesListSearchCell::update(const std::optional<PosesListSearchCellVM>& oldModel) {
    // Comes before the early returns, so the buttons also follow a removed or unchanged model.
    applyButtonVisibility();
    const auto& current = model();
    if (!current) return;

    if (!oldModel) {
        levelRow_->reloadData();
        typeRow_->reloadData();
        positionRow_->reloadData();
    } else {
        if (*oldModel == *current) return;
        // From the second model on, a row is reloaded when its item count or its selection
        // changed. Switching a level on reloads the level row and leaves the other two untouched.
        if (oldModel->supportedLevels.size() != current->supportedLevels.size() ||
            oldModel->selectedLevels != current->selectedLevels)
            levelRow_->reloadData();
        if (oldModel->supportedPosesTypes.size() != current->supportedPosesTypes.size() ||
            !sameNames(oldModel->selectedTypes, current->selectedTypes))
            typeRow_->reloadData();
        if (oldModel->supportedPosesPositions.size() != current->supportedPosesPositions.size() ||
            !sameNames(oldModel->selectedPositions, current->selectedPositions))
            positionRow_->reloadData();
    }

    const bool applied = current->isAnyFilterApplied();
    // Two independent states give four images: panel open with a filter on is
    // filterSelectedActive, closed with none is filter. Unlike the clear button, the image ignores
    // focus.
    moreFiltersImageName_ = current->areMoreFiltersShown ? (applied ? "filterSelectedActive" : "filterSelected")
                                                         : (applied ? "filterActive" : "filter");
    moreFiltersButton_->setImage(UIKit::UIImage::named(moreFiltersImageName_), UIKit::UIControlState::normal());

    auto title = [](UIKit::UILabel& label, const std::string& text, bool highlighted) {
        label.setAttributedText(ScreenStyles::textStyle(Components::muliBold(12),
                                                        Components::styleColor(highlighted ? "FFA74C" : "BFBCCF"),
                                                        UIKit::NSTextAlignment::left, 0.9230769276618958)
                                    .apply(text));
        ScreenStyles::shrinkToFit(label, 0, 0.1);
    };
    title(*levelFilterLabel_, Localizable::Poses::Search::difficultyTitle(),
          !current->selectedLevels.empty());
    title(*typeFilterLabel_, Localizable::Poses::Search::typeTitle(), !current->selectedTypes.empty());
    title(*positionFilterLabel_, Localizable::Poses::Search::positionTitle(),
          !current->selectedPositions.empty());

    const CGFloat panelAlpha = current->areMoreFiltersShown ? 1 : 0;
    // Opening or closing the panel, or a change in whether any filter is applied, moves or fades
    // things already on screen, so these changes animate. A first model is shown at once.
    if (oldModel && (oldModel->areMoreFiltersShown != current->areMoreFiltersShown ||
                     oldModel->isAnyFilterApplied() != applied)) {
        auto self = shared<PosesListSearchCell>();
        std::weak_ptr<PosesListSearchCell> weak = self;
        // Runs from the main queue after the present call has returned. The weak pointer keeps a
        // waiting block from holding a discarded cell alive; once it runs, the strong copy keeps
        // the cell for the animation block.
        Dispatch::DispatchQueue::main().async([weak, panelAlpha] {
            auto cell = weak.lock();
            if (!cell) return;
            cell->setNeedsLayout();
            UIKit::UIView::animate(0.3, [cell, panelAlpha] {
                cell->setPanelAlpha(panelAlpha);
                cell->layoutIfNeeded();
            });
        });
    } else {
        setPanelAlpha(panelAlpha);
        setNeedsLayout();
    }
}

void PosesListSearchCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGFloat W = contentView()->bounds().width();
    const CGFloat H = contentView()->bounds().height();
    const bool applied = filtersShownAsApplied();

    const UIKit::CGSize filterSize = moreFiltersButton_->intrinsicContentSize();
    clearFiltersButton_->setFrame({});
    UIKit::CGSize clearSize = clearFiltersButton_->sizeThatFits({0.14 * W, filterSize.height});
    // Without applied filters the right margin is minus the button's own width, so it starts at W,
    // just past the right edge, and slides in from there. At W 375 and width 40 it starts at 375
    // when hidden and at 314 when shown.
    const CGFloat clearRight = applied ? 21 : -clearSize.width;
    clearFiltersButton_->setFrame({W - clearRight - clearSize.width, 0, clearSize.width, clearSize.height});

    const CGFloat filterRightMargin = applied ? 14 : 21;
    // The filter button hangs on the clear button's left edge: continuing the example, its right
    // edge is at 314 - 14 = 300 with filters applied and at 375 - 21 = 354 without.
    const CGFloat filterX = clearFiltersButton_->frame().minX() - filterRightMargin - filterSize.width;
    moreFiltersButton_->setFrame({filterX, 20, filterSize.width, filterSize.height});
    const CGFloat centerY = moreFiltersButton_->frame().midY();
    clearFiltersButton_->setFrame({clearFiltersButton_->frame().minX(), centerY - clearSize.height / 2, clearSize.width,
                                   clearSize.height});

    cancelEditingButton_->setFrame({});
    const UIKit::CGSize cancelSize = cancelEditingButton_->sizeThatFits({0.14 * W, H});
    // The margin grows from 10 to 26 on focus, so Cancel moves 16 to the left while it fades in.
    const CGFloat cancelRight = isTextFieldFocused_ ? 26 : 10;
    cancelEditingButton_->setFrame(
        {W - cancelRight - cancelSize.width, centerY - cancelSize.height / 2, cancelSize.width, cancelSize.height});

    const CGFloat fieldX = 0.067 * W;
    // The field ends 0.05 W before whichever button is visible next to it. With W 375 and that
    // button at 330 it spans 25.125 to 311.25, so 286.125 wide; the lower bound of 0 covers a very
    // narrow cell.
    const CGFloat fieldRight =
        (isTextFieldFocused_ ? cancelEditingButton_->frame().minX() : moreFiltersButton_->frame().minX()) - 0.05 * W;
    searchTextField_->setFrame({fieldX, centerY - 18, std::max<CGFloat>(0, fieldRight - fieldX), 36});

    // Each group hangs on the one before: 15 above the label, 5 between label and chips, 29 for
    // the chips. With labels 15 high a group takes 64, so a field ending at 50 puts the end of the
    // last row at 242. The frames are the same whether the panel is open or closed.
    CGFloat above = searchTextField_->frame().maxY();
    for (auto [label, row] : {std::pair{levelFilterLabel_, levelRow_}, std::pair{typeFilterLabel_, typeRow_},
                              std::pair{positionFilterLabel_, positionRow_}}) {
        const UIKit::CGSize labelSize = label->sizeThatFits({0.9 * W, UIKit::CGFloat(1e6)});
        label->setFrame({fieldX, above + 15, std::min(0.9 * W, labelSize.width), labelSize.height});
        row->setFrame({0, label->frame().maxY() + 5, W, PosesListFilterCell::height});
        above = row->frame().maxY();
    }
    borderView_->setFrame({0, H - 0.5, W, 0.5});
    // The rows span the full width so that chips scroll up to the edges, and the inset lines the
    // first chip up with the labels. At W 375 it is 25.125 on the left and 50.25 on the right.
    const CGFloat left = levelFilterLabel_->frame().minX();
    // The inset is written when it differs, so a pass at an unchanged width does not invalidate
    // the flow layout again. A row with another kind of layout is passed over.
    for (const auto& row : {levelRow_, typeRow_, positionRow_})
        if (auto flow = std::dynamic_pointer_cast<UIKit::UICollectionViewFlowLayout>(row->collectionViewLayout()))
            if (flow->sectionInset != UIKit::UIEdgeInsets{0, left, 0, 2 * left}) {
                flow->sectionInset = {0, left, 0, 2 * left};
                flow->invalidateLayout();
            }
}

void PosesListSearchCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    // The next model then counts as a first one, so all three rows reload and the panel takes its
    // state without animation. The closures stay as they were set.
    setModel(std::nullopt);
    isTextFieldFocused_ = false;
}
