/*
 * Shows the started course in the home list, as a section cell that holds a pressable card. A
 * model set on the cell is written to the title and the new-course button and then handed to the
 * card, which compares it with its own last model before it redraws. Both updates write texts and
 * alphas and ask for layout, where the frames are worked out from the measured texts. Touches go
 * the other way: the card's press recognizer and the cell's buttons call closures that the owner
 * sets. The views must be set up before the first model arrives, since the updates write straight
 * into them.
 */
#include "App/UI/Home/Subviews/CourseCard.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <algorithm>
#include <cmath>

namespace {

using UIKit::CGFloat;
using CourseUIName = Backend::Settings::CourseUIName;

using ScreenStyles::shrinkToFit;
using ScreenStyles::textStyle;

} // namespace

// Creates the views without joining them up. That waits for setup(), which needs a weak pointer to
// the card, and no shared pointer owns the card while its constructor runs.
CourseCard::CourseCard()
    : container_(std::make_shared<UIKit::UIView>()),
      imageLoader_(Ostrel::ImageLoader::make()),
      gradient_(std::make_shared<SardelElements::GradientView>()),
      courseProgress_(Sardel::makeView<Components::CourseProgressView>()),
      focusLabel_(std::make_shared<UIKit::UILabel>()),
      classTitle_(std::make_shared<UIKit::UILabel>()),
      completedCourseOverlay_(std::make_shared<UIKit::UIView>()),
      completedCourseImage_(std::make_shared<UIKit::UIImageView>()) {}

// The recognizer is null until setup() has run, hence the check.
CourseCard::~CourseCard() {
    if (longPressGestureRecognizer_) removeGestureRecognizer(longPressGestureRecognizer_);
}

// The finished state is tested first, so the index no longer matters once the course is done.
// Otherwise the zero-based index is turned into words: for a challenge, index 0 gives day 1 and
// index 4 gives day 5, while a course has one title for index 0 and another for every later class.
std::string CourseCard::classTitleText(const CourseCardViewModel& model) {
    const bool challenge = model.courseUiName == CourseUIName::challenge;
    if (model.isFinished())
        return challenge ? Localizable::Home::challengeComplete()
                         : Localizable::Home::courseComplete();
    if (challenge)
        return Localizable::Home::challengeDayNumber(model.currentClassIndex + 1);
    return model.currentClassIndex == 0 ? Localizable::Home::firstClass()
                                        : Localizable::Home::nextClass();
}

void CourseCard::setup() {
    addSubview(container_);
    // Later subviews are drawn over earlier ones. The picture lies at the bottom, the gradient and
    // the finished tint cover it, and the progress, texts and checkmark come last so that the tint
    // does not colour them.
    for (const std::shared_ptr<UIKit::UIView>& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             imageLoader_, gradient_, completedCourseOverlay_, courseProgress_, focusLabel_, classTitle_,
             completedCourseImage_})
        container_->addSubview(view);
    // The card owns the target and the target owns the closure. A strong pointer in here would
    // close that ring and the card would never be freed.
    std::weak_ptr<CourseCard> weak = shared<CourseCard>();
    pressTarget_ = std::make_shared<GestureTarget>(
        "handleLongPressGesture:",
        [weak](UIKit::UIGestureRecognizer& recognizer) {
            if (auto self = weak.lock()) self->handleLongPressGesture(recognizer);
        },
        true);
    // The name must equal the one given to the target above, because the target refuses any other
    // selector.
    longPressGestureRecognizer_ = std::make_shared<UIKit::UILongPressGestureRecognizer>(pressTarget_, "handleLongPressGesture:");
    // With no minimum duration the press begins on touch down, so the card shrinks at once.
    // Whether it was a tap is decided on release, by the distance moved.
    longPressGestureRecognizer_->minimumPressDuration = 0;
    longPressGestureRecognizer_->cancelsTouchesInView = false;
    // The target was built with simultaneous recognition on, so a press that begins immediately
    // does not keep a surrounding list from scrolling.
    longPressGestureRecognizer_->delegate = pressTarget_;
    addGestureRecognizer(longPressGestureRecognizer_);
}

void CourseCard::style() {
    container_->layer().cornerRadius = 17;
    // Clipping cuts the picture to the rounded corners. It would cut a shadow as well, which is
    // why the shadow goes on the card's own layer and not on this container.
    container_->setClipsToBounds(true);
    gradient_->setGradient(SardelElements::Gradient::make(
        {Components::styleColor("1f1f1f").withAlphaComponent(0.22), Components::styleColor("1f1f1f").withAlphaComponent(0.6)},
        SardelElements::Gradient::Direction::topToBottom));
    completedCourseOverlay_->setBackgroundColor(Components::styleColor("6a4bff").withAlphaComponent(0.7));
    imageLoader_->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    completedCourseImage_->setImage(UIKit::UIImage::named("homeCompletedCheckmark"));
}

// An empty model leaves the last content in place, and an equal one costs nothing. The counter
// therefore rises only for models that were really drawn.
void CourseCard::update(const std::optional<CourseCardViewModel>& oldModel) {
    const auto& current = model();
    if (!current || current == oldModel) return;
    ++redraws_;
    courseProgress_->setModel(Components::CourseProgressViewModel{static_cast<long>(current->currentClassIndex),
                                                      static_cast<long>(current->totalNumberOfClasses)});
    imageLoader_->setRemoteURL(current->imageURL);
    // One number drives the two looks: 1 shows the tint and checkmark and hides the course name, 0
    // does the reverse.
    const CGFloat finished = current->isFinished() ? 1 : 0;
    completedCourseOverlay_->setAlpha(finished);
    completedCourseImage_->setAlpha(finished);
    focusLabel_->setAlpha(1 - finished);
    classTitle_->setAttributedText(
        textStyle(Components::muliHeavy(34), UIKit::UIColor::white(), UIKit::NSTextAlignment::left, 0.45)
            .apply(classTitleText(*current)));
    shrinkToFit(*classTitle_, 2, 0.1);
    focusLabel_->setAttributedText(
        textStyle(Components::muliSemibold(14), UIKit::UIColor::white(), UIKit::NSTextAlignment::left, 0, 1.5)
            .apply(current->focusName));
    shrinkToFit(*focusLabel_, 1, 0.1);
    // The label heights depend on the new texts, and the shadow colour on the finished state; both
    // are settled in layoutSubviews().
    setNeedsLayout();
}

// Works from the bottom edge upwards. On a card 300 by 220 with a title 40 high, the title is 180
// wide and starts at 220 - 27 - 40 = 153. The progress view ends at 27 + 75 = 102, which leaves
// 153 - 3 - 102 = 48 for the course name; if that needs 21, it starts at 153 - 3 - 21 = 129.
void CourseCard::layoutSubviews() {
    const auto area = bounds();
    container_->setFrame(area);
    const UIKit::CGRect inside{0, 0, area.width(), area.height()};
    imageLoader_->setFrame(inside);
    gradient_->setFrame(inside);
    completedCourseOverlay_->setFrame(inside);
    courseProgress_->setFrame({31, 27, 73, 75});

    const CGFloat titleWidth = 0.6 * area.width();
    const CGFloat titleHeight = std::min<CGFloat>(classTitle_->sizeThatFits({titleWidth, 1e6}).height, 70);
    classTitle_->setFrame({29, area.height() - 27 - titleHeight, titleWidth, titleHeight});
    const CGFloat focusWidth = 0.4 * area.width();
    // A title at its limit of 70 on a card 220 high leaves 18 here. The floor of zero keeps a
    // lower card from giving the course name a negative height.
    const CGFloat room = std::max<CGFloat>(0, classTitle_->frame().minY() - 3 - courseProgress_->frame().maxY());
    const CGFloat focusHeight = std::min(focusLabel_->sizeThatFits({focusWidth, 1e6}).height, room);
    focusLabel_->setFrame({29, classTitle_->frame().minY() - 3 - focusHeight, focusWidth, focusHeight});
    const UIKit::CGSize checkSize = ScreenStyles::intrinsicSize(*completedCourseImage_);
    completedCourseImage_->setFrame(
        {area.width() - 22 - checkSize.width, area.height() - 23 - checkSize.height, checkSize.width, checkSize.height});
    // The colour follows the finished state, so a change of state has to pass through layout to be
    // seen.
    if (const auto& current = model())
        Components::applyShadow(layer(), current->isFinished() ? Components::styleColor("7659ff") : UIKit::UIColor::black(),
                                0.4, 0, 15, 28, -14);
}

// Turns the press into the shrink animation and, on release, perhaps a selection. A finished or
// empty card leaves here before either.
void CourseCard::handleLongPressGesture(UIKit::UIGestureRecognizer& recognizer) {
    const auto& current = model();
    if (!current || current->isFinished()) return;
    // A null view asks for window coordinates. In the card's own coordinates a scrolling list
    // would carry the card along with the finger, and a scroll would look like a press that never
    // moved.
    const CGFloat y = recognizer.location(nullptr).y;
    using State = UIKit::UIGestureRecognizer::State;
    std::optional<UIKit::CGAffineTransform> target;
    std::optional<CGFloat> began;
    bool ended = false;
    switch (recognizer.state()) {
    case State::began:
        target = UIKit::CGAffineTransform::scale(0.95, 0.95);
        touchBeganYPosition_ = y;
        break;
    case State::ended:
        target = UIKit::CGAffineTransform::identity();
        // The start is copied out before it is cleared, because the distance test at the end still
        // needs it.
        began = touchBeganYPosition_;
        touchBeganYPosition_.reset();
        ended = true;
        break;
    // The system took the touch away, for example for another gesture: the card grows back but
    // nothing is selected.
    case State::cancelled:
    case State::failed:
        touchBeganYPosition_.reset();
        target = UIKit::CGAffineTransform::identity();
        break;
    // Movement during the press changes nothing. Returning here also guarantees that the target
    // holds a value below.
    default:
        return;
    }
    // Skips the animation when the card already has the wanted scale.
    if (transform() != *target) {
        std::weak_ptr<CourseCard> weak = shared<CourseCard>();
        const auto to = *target;
        UIKit::UIView::animate(0.3, [weak, to] {
            if (auto self = weak.lock()) self->setTransform(to);
        });
    }
    // Only vertical travel counts, and it must stay under 10 points: a press from 400 to 408
    // selects, one from 400 to 412 is taken for a scroll.
    if (ended && began && std::fabs(*began - y) < 10 && didSelectClass) didSelectClass();
}

// The cell must be owned by a shared pointer before setup() runs, since setup() takes a weak
// pointer to it.
std::shared_ptr<YourCourseCell> YourCourseCell::make() {
    auto cell = std::make_shared<YourCourseCell>();
    cell->setup();
    return cell;
}

void YourCourseCell::setup() {
    titleLabel_ = std::make_shared<UIKit::UILabel>();
    changeCourseButton_ = std::make_shared<SardelElements::ImageButton>();
    courseSettingsButton_ = std::make_shared<SardelElements::ImageButton>();
    courseCardContainer_ = std::make_shared<UIKit::UIView>();
    courseCard_ = Sardel::makeView<CourseCard>();
    newCourseButton_ = std::make_shared<SardelElements::TextButton>();
    auto content = contentView();
    content->addSubview(titleLabel_);
    content->addSubview(changeCourseButton_);
    content->addSubview(courseSettingsButton_);
    content->addSubview(courseCardContainer_);
    courseCardContainer_->addSubview(courseCard_);
    content->addSubview(newCourseButton_);
    changeCourseButton_->setImage(UIKit::UIImage::named("sectionsHeaderIconChange"), UIKit::UIControlState::normal());
    courseSettingsButton_->setImage(UIKit::UIImage::named("sectionsHeaderIconSettings"), UIKit::UIControlState::normal());
    changeCourseButton_->setAccessibilityIdentifier("home.changeCourse");
    courseSettingsButton_->setAccessibilityIdentifier("home.courseSettings");
    courseCard_->setAccessibilityIdentifier("home.courseCard");
    newCourseButton_->setAccessibilityIdentifier("home.newCourse");
    std::weak_ptr<YourCourseCell> weak = shared<YourCourseCell>();
    // Shared by the change button and the new-course button. The closure is looked up at the
    // moment of the tap, so the owner may set or replace it after make().
    auto change = [weak] {
        if (auto self = weak.lock(); self && self->didTapChangeCourse) self->didTapChangeCourse();
    };
    changeCourseButton_->onTouchUpInside(change);
    newCourseButton_->onTouchUpInside(change);
    courseSettingsButton_->onTouchUpInside([weak] {
        if (auto self = weak.lock(); self && self->didTapCourseSettings) self->didTapCourseSettings();
    });
    // Gives the button a title before the first model; update() replaces it with the wording for a
    // course or a challenge.
    styleNewCourseButton(Localizable::Home::startNewCourse());
}

void YourCourseCell::styleNewCourseButton(const std::string& title) {
    // The qualified name calls the base view's version directly, whatever the button class itself
    // declares under that name.
    newCourseButton_->UIKit::UIView::setBackgroundColor(Components::styleColor("f0eefc"));
    newCourseButton_->setAttributedTitle(
        textStyle(Components::muliBold(17), UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1), UIKit::NSTextAlignment::center, 0)
            .apply(title),
        UIKit::UIControlState::normal());
    shrinkToFit(*newCourseButton_->titleLabel(), 2, 0.2);
    newCourseButton_->setValue(0.4, UIKit::UIControlState::highlighted());
    // Half of the 48 points that layoutSubviews() gives the button, which makes its ends round.
    // Change the two together.
    newCourseButton_->setCornerRadius(24);
}

void YourCourseCell::update(const std::optional<YourCourseCellVM>& oldModel) {
    const auto& current = model();
    if (!current || current == oldModel) return;
    const bool challenge = current->courseUiName == Backend::Settings::CourseUIName::challenge;
    titleLabel_->setAttributedText(
        textStyle(Components::muliLight(30), UIKit::UIColor::displayP3(0.75, 0.74, 0.82, 1), UIKit::NSTextAlignment::left, 0)
            .apply(challenge ? Localizable::Home::yourChallenge()
                             : Localizable::Home::yourCourse()));
    shrinkToFit(*titleLabel_, 1, 0.1);
    styleNewCourseButton(challenge ? Localizable::Home::startNewChallenge()
                                   : Localizable::Home::startNewCourse());
    // The card does its own comparison, so it stays untouched when the part it shows is the same.
    courseCard_->setModel(*current);
    // The button keeps its frame in either state. At alpha 0 it is unseen, and UIKit sends no
    // touches to a view that transparent.
    newCourseButton_->setAlpha(current->isFinished() ? 1 : 0);
    setNeedsLayout();
}

// Stacks title, card and button downwards. At width 375 with a title 38 high, the title ends at
// 58, the card is 323 wide and runs from 78 to 298, and the button runs from 324 to 372. The
// list's height for this cell has to leave room for that.
void YourCourseCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGFloat W = contentView()->bounds().width();
    const CGFloat titleWidth = 0.75 * W;
    titleLabel_->setFrame({26, 20, titleWidth, titleLabel_->sizeThatFits({titleWidth, 1e6}).height});
    const auto title = titleLabel_->frame();
    // Places a button by its right edge, centred on the title's middle.
    auto place = [&](SardelElements::ImageButton& button, CGFloat right) {
        const UIKit::CGSize s = ScreenStyles::intrinsicSize(button);
        button.setFrame({right - s.width, title.midY() - s.height / 2, s.width, s.height});
    };
    place(*changeCourseButton_, W - 19);
    // Reads the frame set on the line before, so the order matters. At width 375 a change button
    // 24 wide starts at 332, and the settings button then ends at 319.
    place(*courseSettingsButton_, changeCourseButton_->frame().minX() - 13);
    courseCardContainer_->setFrame({26, title.maxY() + 20, std::max<CGFloat>(0, W - 52), 220});
    courseCard_->setFrame({0, 0, courseCardContainer_->frame().width(), 220});
    newCourseButton_->setFrame({26, courseCardContainer_->frame().maxY() + 26, courseCardContainer_->frame().width(), 48});
}

// With the model cleared, the next one has no predecessor to equal and the cell's own texts are
// written again. The card's model is not cleared here, so the same course does not redraw the
// card.
void YourCourseCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    setModel(std::nullopt);
}
