#include "Platform/UIKit/Drawing/CAGradientLayer.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace UIKit;

namespace {

// A layer that shows a frame of its own, as a player's layer does.
struct FrameLayer : CALayer {
    std::optional<Picture> shown;
    std::optional<Picture> picture() const override { return shown; }
    static Picture filled(std::uint32_t rgb) {
        return {2, 2, std::make_shared<const std::vector<std::uint32_t>>(4, rgb), CGRect(0, 0, 20, 20)};
    }
};

// A small screen: a window with a label, an image, a shape layer, a layer
// showing a frame and a plain view, each something the digest has to follow.
struct DigestScreen {
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, 120, 80));
    std::shared_ptr<UILabel> label = std::make_shared<UILabel>(CGRect(4, 4, 100, 20));
    std::shared_ptr<UIImageView> image = std::make_shared<UIImageView>();
    std::shared_ptr<UIView> box = std::make_shared<UIView>(CGRect(40, 30, 30, 30));
    std::shared_ptr<CAShapeLayer> shape = std::make_shared<CAShapeLayer>();
    std::shared_ptr<FrameLayer> video = std::make_shared<FrameLayer>();
    std::vector<std::shared_ptr<const void>> kept;

    DigestScreen() {
        window->setHidden(false);
        window->setBackgroundColor(UIColor::white());
        label->setText("Hello");
        image->setFrame(CGRect(4, 30, 20, 20));
        image->setImage(bitmap(0xFFFF0000u));
        box->setBackgroundColor(UIColor(0, 0, 1, 1));
        shape->frame = CGRect(80, 30, 20, 20);
        shape->path = UIBezierPath(CGRect(0, 0, 20, 20));
        shape->fillColor = UIColor(0, 1, 0, 1);
        window->addSubview(label);
        window->addSubview(image);
        window->addSubview(box);
        window->layer().addSublayer(shape);
        video->frame = CGRect(4, 56, 20, 20);
        video->shown = FrameLayer::filled(0xFF808080u);
        window->layer().addSublayer(video);
    }

    static std::shared_ptr<UIImage> bitmap(std::uint32_t argb) {
        return std::make_shared<UIImage>(CGImage::make(4, 4, std::vector<std::uint32_t>(16, argb)), 1,
                                         UIImage::Orientation::up);
    }
    std::uint64_t digest() { return UIViewRenderer::digestScreen({window.get()}, CGSize(120, 80), 1, kept); }
    std::vector<std::uint32_t> pixels() {
        return UIViewRenderer::renderScreen({window.get()}, CGSize(120, 80), 1)->premultipliedARGB();
    }
};

} // namespace

TEST(ScreenDigest, FollowsEveryChangeThatRedrawsTheScreenAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(DigestScreen&)> change;
    };
    const std::vector<Case> cases = {
        {"label text", [](DigestScreen& s) { s.label->setText("Hullo"); }},
        {"label colour", [](DigestScreen& s) { s.label->setTextColor(UIColor(1, 0, 0, 1)); }},
        {"label font", [](DigestScreen& s) { s.label->setFont(UIFont::boldSystemFont(17)); }},
        {"attributed text", [](DigestScreen& s) {
             NSAttributes redText;
             redText.foregroundColor = UIColor(1, 0, 0, 1);
             s.label->setAttributedText(NSAttributedString("Hello", redText));
         }},
        {"another image", [](DigestScreen& s) { s.image->setImage(DigestScreen::bitmap(0xFF00FF00u)); }},
        {"view colour", [](DigestScreen& s) { s.box->setBackgroundColor(UIColor(1, 1, 0, 1)); }},
        {"view hidden", [](DigestScreen& s) { s.box->setHidden(true); }},
        {"view moved", [](DigestScreen& s) { s.box->setCenter(CGPoint(60, 50)); }},
        {"view faded", [](DigestScreen& s) { s.box->setAlpha(0.5); }},
        {"layer field written directly", [](DigestScreen& s) { s.box->layer().borderWidth = 3; }},
        {"corner radius", [](DigestScreen& s) { s.box->layer().cornerRadius = 10; }},
        {"shape fill", [](DigestScreen& s) { s.shape->fillColor = UIColor(0, 0, 0, 1); }},
        {"shape path", [](DigestScreen& s) { s.shape->path = UIBezierPath::ovalIn(CGRect(0, 0, 20, 20)); }},
        {"a player's next frame", [](DigestScreen& s) { s.video->shown = FrameLayer::filled(0xFF204060u); }},
        {"a player's frame gone", [](DigestScreen& s) { s.video->shown.reset(); }},
        {"view removed", [](DigestScreen& s) { s.box->removeFromSuperview(); }},
        {"view added", [](DigestScreen& s) {
             auto extra = std::make_shared<UIView>(CGRect(90, 5, 10, 10));
             extra->setBackgroundColor(UIColor(0, 0, 0, 1));
             s.window->addSubview(extra);
         }},
    };
    for (const auto& c : cases) {
        DigestScreen screen;
        const auto before = screen.digest();
        const auto pixelsBefore = screen.pixels();
        EXPECT_EQ(screen.digest(), before) << c.name << ": the same screen, the same digest";
        c.change(screen);
        ASSERT_NE(screen.pixels(), pixelsBefore) << c.name << ": the change is drawn";
        EXPECT_NE(screen.digest(), before) << c.name << ": the digest follows it";
    }
}

TEST(ScreenDigest, IgnoresWhatIsNotDrawnAndKeepsTheBitmapsItSaw) {
    DigestScreen screen;
    const auto before = screen.digest();
    // What drawing does not read: a hidden view's colour, an identifier, the same text set again.
    screen.box->setHidden(true);
    const auto hidden = screen.digest();
    screen.box->setBackgroundColor(UIColor(1, 0, 1, 1));
    screen.box->setAccessibilityIdentifier("box");
    screen.label->setText("Hello");
    // A paused player shows the same frame on every look.
    screen.video->shown = std::optional(*screen.video->shown);
    EXPECT_EQ(screen.digest(), hidden);
    EXPECT_NE(hidden, before);

    // A bitmap the last digest saw stays alive, so a new one cannot take its address.
    std::weak_ptr<const CGImage> first = screen.image->image()->cgImage();
    screen.image->setImage(DigestScreen::bitmap(0xFF0000FFu));
    EXPECT_FALSE(first.expired()) << "kept by the last digest";
    // So does a player's frame.
    std::weak_ptr<const std::vector<std::uint32_t>> frame = screen.video->shown->pixels;
    screen.video->shown = FrameLayer::filled(0xFF000000u);
    EXPECT_FALSE(frame.expired()) << "the frame is kept by the last digest";
    screen.digest();
    EXPECT_TRUE(first.expired()) << "let go once a later digest no longer shows it";
    EXPECT_TRUE(frame.expired());
}

TEST(ScreenDigest, AButtonsHighlightChangesItOnlyWhereItDrawsDifferently) {
    // The screen is drawn again on every change of its digest: a touch on a
    // title-only button, which looks the same highlighted, costs no drawing.
    struct Case {
        const char* what;
        bool withImage;
        bool redrawn;
    };
    for (const auto& c : {Case{"a title only", false, false}, Case{"an image", true, true}}) {
        DigestScreen screen;
        auto button = std::make_shared<UIButton>(CGRect(4, 40, 60, 30));
        button->setTitle("Done", UIControlState::normal());
        button->setTitleColor(UIColor(0, 0, 1, 1), UIControlState::normal());
        if (c.withImage) button->setImage(DigestScreen::bitmap(0xFFFF0000u), UIControlState::normal());
        screen.window->addSubview(button);
        screen.window->layoutIfNeeded();
        const auto digest = screen.digest();
        const auto pixels = screen.pixels();
        button->setHighlighted(true);
        screen.window->layoutIfNeeded();
        EXPECT_EQ(screen.pixels() != pixels, c.redrawn) << c.what;
        EXPECT_EQ(screen.digest() != digest, c.redrawn) << c.what;
    }
}

// A screen is drawn into the memory of one no longer held (the first free
// one: a screen larger than any other here, so that those of other tests are
// not it), never into that of one still held, and shows nothing of what that
// memory showed: here a white window, then, hidden, a black screen.
TEST(ScreenPicture, IsDrawnIntoTheMemoryOfAScreenGoneAndShowsNothingOfIt) {
    DigestScreen s;
    const CGSize large(2000, 2000);
    auto first = UIViewRenderer::renderScreen({s.window.get()}, large, 1);
    auto second = UIViewRenderer::renderScreen({s.window.get()}, large, 1);
    ASSERT_EQ(first->premultipliedARGB()[0], 0xFFFFFFFFu);
    const std::uint32_t* used[] = {first->premultipliedARGB().data(), second->premultipliedARGB().data()};
    EXPECT_NE(used[0], used[1]) << "the second screen is drawn while the first is held";
    EXPECT_EQ(second->premultipliedARGB(), first->premultipliedARGB());
    first.reset();
    second.reset();
    s.window->setHidden(true);
    auto third = UIViewRenderer::renderScreen({s.window.get()}, large, 1);
    const auto& words = third->premultipliedARGB();
    EXPECT_TRUE(words.data() == used[0] || words.data() == used[1]) << "drawn into the memory of a screen gone";
    EXPECT_EQ(std::count(words.begin(), words.end(), 0xFF000000u), static_cast<std::ptrdiff_t>(words.size()))
        << "nothing of the white window shows";
}

// A view that fills the screen with an opaque background of its own (a
// player presented over the pages it came from) hides all drawn before it:
// the screen is drawn and digested from it on, and shows what drawing the
// whole tree shows. Only a view that fills every pixel whole, through no
// fade, turn, mask or short clip, hides anything.
TEST(ScreenPicture, AViewFillingTheScreenHidesWhatLiesUnderItAndOnlyThat) {
    struct Case {
        const char* name;
        std::function<void(UIView& sheet, UIView& cover)> setUp;
        bool hides;
    };
    const std::vector<Case> cases = {
        {"an opaque cover", [](UIView&, UIView&) {}, true},
        {"a cover larger than the screen", [](UIView&, UIView& c) { c.setFrame(CGRect(-5, -5, 130, 90)); }, true},
        {"half a pixel short", [](UIView&, UIView& c) { c.setFrame(CGRect(0.25, 0, 120, 80)); }, false},
        {"a translucent background", [](UIView&, UIView& c) { c.setBackgroundColor(UIColor(0, 0, 0, 0.9)); }, false},
        {"faded", [](UIView&, UIView& c) { c.setAlpha(0.99); }, false},
        {"rounded corners", [](UIView&, UIView& c) { c.layer().cornerRadius = 8; }, false},
        {"a faded sheet", [](UIView& s, UIView&) { s.setAlpha(0.5); }, false},
        {"a sheet turned", [](UIView& s, UIView&) { s.setTransform(CGAffineTransform::rotation(0.1)); }, false},
        {"a sheet clipped short", [](UIView& s, UIView&) {
             s.setFrame(CGRect(0, 0, 120, 60));
             s.setClipsToBounds(true);
         }, false},
    };
    for (const auto& c : cases) {
        DigestScreen screen;
        // Over the window's own views: a sheet holding the cover and a label
        // on it, then a translucent badge; the window's border is drawn last.
        auto sheet = std::make_shared<UIView>(CGRect(0, 0, 120, 80));
        auto cover = std::make_shared<UIView>(CGRect(0, 0, 120, 80));
        cover->setBackgroundColor(UIColor(0.2, 0.3, 0.4, 1));
        auto onCover = std::make_shared<UILabel>(CGRect(10, 10, 80, 20));
        onCover->setText("Playing");
        onCover->setTextColor(UIColor::white());
        auto badge = std::make_shared<UIView>(CGRect(90, 50, 20, 20));
        badge->setBackgroundColor(UIColor(1, 0, 0, 0.5));
        cover->addSubview(onCover);
        sheet->addSubview(cover);
        screen.window->addSubview(sheet);
        screen.window->addSubview(badge);
        screen.window->layer().borderWidth = 3;
        screen.window->layer().borderColor = UIColor(0, 1, 0, 1);
        c.setUp(*sheet, *cover);
        auto whole = [&] { return UIViewRenderer::render(*screen.window, 2)->premultipliedARGB(); };
        auto drawn = [&] { return UIViewRenderer::renderScreen({screen.window.get()}, CGSize(120, 80), 2)->premultipliedARGB(); };
        auto digest = [&] { return UIViewRenderer::digestScreen({screen.window.get()}, CGSize(120, 80), 2, screen.kept); };
        EXPECT_EQ(drawn(), whole()) << c.name;
        const auto before = digest();
        // Under the cover: a view's colour changes.
        screen.box->setBackgroundColor(UIColor(1, 1, 0, 1));
        EXPECT_EQ(digest() != before, !c.hides) << c.name << ": the digest follows only what shows";
        EXPECT_EQ(drawn(), whole()) << c.name << ", after the change";
        // Over it: the label and the badge.
        const auto covered = digest();
        onCover->setText("Paused");
        EXPECT_NE(digest(), covered) << c.name;
        badge->setBackgroundColor(UIColor(0, 0, 1, 0.5));
        EXPECT_EQ(drawn(), whole()) << c.name << ", after the changes over the cover";
    }

    // A window over another hides that window whole.
    DigestScreen under, over;
    over.window->setBackgroundColor(UIColor(0, 0, 0, 1));
    const std::vector<UIView*> both = {under.window.get(), over.window.get()};
    const auto before = UIViewRenderer::digestScreen(both, CGSize(120, 80), 1, under.kept);
    const auto picture = UIViewRenderer::renderScreen(both, CGSize(120, 80), 1)->premultipliedARGB();
    under.box->setBackgroundColor(UIColor(1, 1, 0, 1));
    EXPECT_EQ(UIViewRenderer::digestScreen(both, CGSize(120, 80), 1, under.kept), before);
    EXPECT_EQ(UIViewRenderer::renderScreen(both, CGSize(120, 80), 1)->premultipliedARGB(), picture);
    EXPECT_EQ(picture, UIViewRenderer::renderScreen({over.window.get()}, CGSize(120, 80), 1)->premultipliedARGB());
}
