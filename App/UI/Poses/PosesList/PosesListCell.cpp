/*
 * Builds and fills one row of the poses list. make() creates the views once; each new model then
 * goes through update(), which picks the level icon, hands over the preview's URL and styles the
 * three texts, marking whatever matches the current search or filters. update() asks for a layout
 * pass, and layoutSubviews() places everything by hand from the row's size and the measured text
 * heights. Both return early without a model, which is the state prepareForReuse() leaves.
 */
#include "App/UI/Poses/PosesList/PosesListCell.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Poses/PosesList/PoseSearch.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <algorithm>
#include <cctype>

namespace {

using UIKit::CGFloat;

AttributedText::Style nameStyle(bool highlighted) {
    return ScreenStyles::textStyle(Components::muliSemibold(15),
                                   highlighted ? Components::styleColor("FFA74C") : UIKit::UIColor::black(),
                                   UIKit::NSTextAlignment::left, 0, 1.4);
}

std::string upperCased(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold for bytes outside ASCII. It works byte by byte, so the length stays
    // the same.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Matches by name alone, so other fields of the two values may differ. A missing value gives false
// before the list is looked at.
template <class T>
bool containsName(const std::vector<T>& list, const std::optional<T>& value) {
    return value && std::any_of(list.begin(), list.end(), [&](const T& v) { return v.name == value->name; });
}

} // namespace

PosesListCell::PosesListCell(UIKit::CGRect frame)
    : nameLabel_(std::make_shared<UIKit::UILabel>()),
      positionLabel_(std::make_shared<UIKit::UILabel>()),
      typeLabel_(std::make_shared<UIKit::UILabel>()),
      previewImageView_(Ostrel::ImageLoader::make()),
      previewOverlay_(std::make_shared<UIKit::UIView>()),
      levelImageView_(std::make_shared<UIKit::UIImageView>()),
      borderView_(std::make_shared<UIKit::UIView>()) {
    setFrame(frame);
}

std::shared_ptr<PosesListCell> PosesListCell::make() {
    auto cell = std::make_shared<PosesListCell>();
    cell->setup();
    return cell;
}

void PosesListCell::setup() {
    setFrame(frame());
    auto content = contentView();
    for (const std::shared_ptr<UIKit::UIView>& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             nameLabel_, positionLabel_, typeLabel_, previewImageView_, levelImageView_, borderView_})
        content->addSubview(view);
    previewImageView_->addSubview(previewOverlay_);

    content->setBackgroundColor(UIKit::UIColor::white());
    levelImageView_->setContentMode(UIKit::UIViewContentMode::center);
    previewImageView_->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    // Aspect fill scales the picture until it covers the square, so a wide or tall one reaches
    // past the frame and has to be cut off here.
    previewImageView_->setClipsToBounds(true);
    // The thumbnail's own corners are rounded, so that its clip also rounds the tint laid over it.
    previewImageView_->layer().cornerRadius = 11;
    previewOverlay_->setBackgroundColor(Components::styleColor("8777e0").withAlphaComponent(0.32));
    borderView_->setBackgroundColor(Components::styleColor("E7E3E3"));
    nameLabel_->setNumberOfLines(2);
    nameLabel_->setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
    for (const auto& label : {typeLabel_, positionLabel_}) ScreenStyles::shrinkToFit(*label, 1, 0.1);
}

std::string PosesListCell::levelImageName(Models::Level level, bool selected) {
    // A level numbered 2 gives difficulty2, or difficulty2S when selected.
    std::string name = "difficulty" + std::to_string(Models::levelNumber(level));
    return selected ? name + "S" : name;
}

UIKit::NSAttributedString PosesListCell::attributedName(const std::string& name,
                                                        const std::optional<std::string>& textFilter) {
    UIKit::NSAttributedString text = nameStyle(false).apply(name);
    if (!textFilter) return text;
    // The two styles differ in colour alone, so putting one over the other leaves the font and the
    // measured size as they were. A word found at location 5 with length 4 recolours positions 5
    // to 8; a word not found changes nothing.
    const auto highlight = nameStyle(true).attributes();
    for (const auto& word : PoseSearch::searchWords(textFilter))
        if (auto range = PoseSearch::firstRange(name, word)) text.addAttributes(highlight, range->location, range->length);
    return text;
}

void PosesListCell::update(const std::optional<PosesListCellVM>& oldModel) {
    const auto& current = model();
    // An unchanged model skips both the redraw and the count. After prepareForReuse() the old
    // model is empty, so even the same pose is drawn again.
    if (!current || current == oldModel) return;
    ++redraws_;
    const bool levelSelected = std::find(current->selectedLevels.begin(), current->selectedLevels.end(),
                                         current->level) != current->selectedLevels.end();
    levelImageName_ = levelImageName(current->level, levelSelected);
    levelImageView_->setImage(UIKit::UIImage::named(levelImageName_));
    previewImageView_->setRemoteURL(current->previewURL);
    nameLabel_->setAttributedText(attributedName(current->name, current->textFilter));

    const bool typeSelected = containsName(current->selectedTypes, current->type);
    const auto typeStyle = ScreenStyles::textStyle(Components::muliBold(11),
                                                   Components::styleColor(typeSelected ? "FFA74C" : "A4A1B6"),
                                                   UIKit::NSTextAlignment::left, 0.8461539, 23.0 / 11.0);
    // A pose without a type sets an empty text, which clears what an earlier model left in a
    // reused row.
    typeLabel_->setAttributedText(typeStyle.apply(current->type ? upperCased(current->type->name) : ""));

    const bool positionSelected = containsName(current->selectedPositions, current->position);
    const auto positionStyle = ScreenStyles::textStyle(Components::muliSemibold(14),
                                                       Components::styleColor(positionSelected ? "FFA74C" : "BFBCCF"),
                                                       UIKit::NSTextAlignment::left, 0, 23.0 / 14.0);
    positionLabel_->setAttributedText(positionStyle.apply(current->position ? current->position->name : ""));
    setNeedsLayout();
}

void PosesListCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    if (!model()) return;
    const CGFloat W = contentView()->bounds().width();
    const CGFloat H = contentView()->bounds().height();
    previewImageView_->setFrame({0.067 * W, 0.117 * H, 44, 44});
    previewOverlay_->setFrame({0, 0, 44, 44});
    const auto preview = previewImageView_->frame();

    const UIKit::CGSize icon = ScreenStyles::intrinsicSize(*levelImageView_);
    levelImageView_->setFrame({W - 0.059 * W - icon.width, H - 0.13 * H - icon.height, icon.width, icon.height});
    const auto level = levelImageView_->frame();

    const CGFloat borderX = model()->isLastCell ? 0 : preview.minX();
    borderView_->setFrame({borderX, H - 0.5, W - borderX, 0.5});

    const CGFloat nameX = preview.maxX() + 0.04 * W;
    const CGFloat nameWidth = std::max<CGFloat>(0, level.maxX() - nameX);
    // The name is measured with practically no height limit, then capped at the preview's 44 and
    // centred on it. At W 375 its left edge is 69.125 + 15 = 84.125.
    const CGFloat nameHeight = std::min(nameLabel_->sizeThatFits({nameWidth, UIKit::CGFloat(1e6)}).height, preview.height());
    nameLabel_->setFrame({nameX, preview.midY() - nameHeight / 2, nameWidth, nameHeight});

    // The type and position stop short of the level icon, while the name above may reach the
    // icon's right edge.
    const CGFloat textWidth = std::max<CGFloat>(0, level.minX() - 0.049 * W - nameX);
    const CGFloat typeHeight = typeLabel_->sizeThatFits({textWidth, UIKit::CGFloat(1e6)}).height;
    const CGFloat positionHeight = positionLabel_->sizeThatFits({textWidth, UIKit::CGFloat(1e6)}).height;
    // 5 below the preview, unless their tall lines would take the position
    // past the separator: then both move up so that the position's letters,
    // descenders too, stay inside the row.
    const CGFloat typeTop = std::min(preview.maxY() + 5, borderView_->frame().minY() - typeHeight - positionHeight);
    // With H 100 and both labels 23 high, 5 below the preview would be 60.7, but the position must
    // end by 99.5, so the type starts at 53.5. With H 120 the limit is 73.5 and the type stays at
    // 63.04.
    typeLabel_->setFrame({nameX, typeTop, textWidth, typeHeight});
    positionLabel_->setFrame({nameX, typeLabel_->frame().maxY(), textWidth, positionHeight});
}

void PosesListCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    setModel(std::nullopt);
}
