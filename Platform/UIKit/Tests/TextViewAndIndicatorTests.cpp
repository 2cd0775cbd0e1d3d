#include "ActionTarget.hpp"
#include "ListTestSupport.hpp"

#include "Platform/UIKit/Tests/ReferencePicture.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Controls/UISlider.hpp"
#include "Platform/UIKit/Controls/UISwitch.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace UIKit;

namespace {

// "Read the terms, then the privacy policy." with both parts linked.
NSAttributedString legalText() {
    NSAttributedString text("Read the terms, then the privacy policy.");
    NSAttributes terms, privacy;
    terms.link = "https://example.org/terms";
    privacy.link = "https://example.org/privacy";
    text.addAttributes(terms, 9, 5);
    text.addAttributes(privacy, 25, 14);
    return text;
}

struct Delegate : UITextViewDelegate {
    std::vector<std::string> calls;
    bool allowLinks = true;
    void textViewDidBeginEditing(UITextView&) override { calls.push_back("begin"); }
    void textViewDidChange(UITextView& view) override { calls.push_back("change " + view.text()); }
    bool shouldInteractWithURL(UITextView&, const Foundation::URL& url) override {
        calls.push_back("link " + url.absoluteString());
        return allowLinks;
    }
};

} // namespace

TEST(UITextViewLinks, ATapOnALinkOpensItThroughTheApplication) {
    ListScreen screen;
    auto view = std::make_shared<UITextView>(CGRect(20, 100, 300, 120));
    view->setAccessibilityIdentifier("legal");
    view->setEditable(false);
    view->setFont(UIFont::systemFont(15));
    view->setAttributedText(legalText());
    auto delegate = std::make_shared<Delegate>();
    view->setDelegate(delegate);
    screen.root->view()->addSubview(view);
    screen.runner.layout();
    auto& app = UIApplication::shared();
    std::size_t opened = app.openedURLs().size();

    // Where "terms" starts: after the width of "Read the " on the first line.
    TextLayoutOptions options;
    options.font = view->font();
    CGFloat before = TextLayout::measure(NSAttributedString("Read the "), options, 0).size.width;
    CGRect text = view->textRect();
    EXPECT_EQ(text.minX(), 5) << "the line-fragment padding";
    EXPECT_EQ(text.minY(), 8) << "the container inset";
    CGPoint onTerms = view->convert(CGPoint{text.minX() + before + 8, text.minY() + 8}, nullptr);
    CGPoint onRead = view->convert(CGPoint{text.minX() + 4, text.minY() + 8}, nullptr);

    screen.driver.tap(onRead);
    screen.driver.tap(onTerms);
    ASSERT_EQ(app.openedURLs().size(), opened + 1);
    EXPECT_EQ(app.openedURLs().back(), "https://example.org/terms");
    delegate->allowLinks = false;
    screen.driver.tap(onTerms);
    EXPECT_EQ(app.openedURLs().size(), opened + 1) << "the delegate declined";
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"link https://example.org/terms", "link https://example.org/terms"}));
    EXPECT_FALSE(view->isFirstResponder()) << "a read-only view takes no typing";

    // The links are drawn in the link attributes; the fitted height is the laid-out one.
    EXPECT_EQ(view->textLabel()->attributedText()->attributesAt(10).foregroundColor, UIColor::systemBlue());
    EXPECT_EQ(view->textLabel()->attributedText()->attributesAt(2).foregroundColor, std::nullopt);
    EXPECT_EQ(view->sizeThatFits({300, 0}).height, std::ceil(text.height() + 16));

    // Until link attributes are set, links take the tint (the view's, else a
    // superview's) from the view's next layout on.
    const UIColor purple{0.46, 0.35, 1, 1}, green{0, 0.6, 0.2, 1};
    screen.root->view()->setTintColor(green);
    view->setNeedsLayout();
    screen.runner.layout();
    EXPECT_EQ(view->textLabel()->attributedText()->attributesAt(10).foregroundColor, green) << "the superview's tint";
    view->setTintColor(purple);
    view->setNeedsLayout();
    screen.runner.layout();
    EXPECT_EQ(view->textLabel()->attributedText()->attributesAt(10).foregroundColor, purple);
    EXPECT_EQ(view->linkTextAttributes().foregroundColor, purple);
    NSAttributes set;
    set.foregroundColor = UIColor::systemGray();
    view->setLinkTextAttributes(set);
    view->setTintColor(green);
    view->setNeedsLayout();
    screen.runner.layout();
    EXPECT_EQ(view->textLabel()->attributedText()->attributesAt(10).foregroundColor, UIColor::systemGray())
        << "set link attributes win over the tint";
}

TEST(UITextViewEditing, TypingAppendsInTheTypingAttributesAndTellsTheDelegate) {
    ListScreen screen;
    auto view = std::make_shared<UITextView>(CGRect(20, 100, 300, 120));
    view->setAccessibilityIdentifier("notes");
    auto delegate = std::make_shared<Delegate>();
    view->setDelegate(delegate);
    NSAttributes typing;
    typing.foregroundColor = UIColor::systemGray();
    view->setTypingAttributes(typing);
    screen.root->view()->addSubview(view);
    screen.runner.layout();

    ASSERT_TRUE(screen.driver.tap("notes"));
    EXPECT_TRUE(view->isFirstResponder());
    ASSERT_TRUE(screen.driver.type("Hi é"));
    ASSERT_TRUE(screen.driver.deleteBackward());
    EXPECT_EQ(view->text(), "Hi ");
    EXPECT_EQ(view->attributedText().attributesAt(0).foregroundColor, UIColor::systemGray());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin", "change Hi é", "change Hi "}));
}

TEST(UISwitchAndSliderTouches, TouchesFlipTheSwitchAndDragTheSlider) {
    ListScreen screen;
    auto toggle = std::make_shared<UISwitch>(CGRect(20, 100, 0, 0));
    toggle->setAccessibilityIdentifier("toggle");
    auto slider = std::make_shared<UISlider>(CGRect(20, 200, 300, 31));
    slider->setAccessibilityIdentifier("slider");
    slider->setMinimumValue(0);
    slider->setMaximumValue(100);
    auto switchTarget = std::make_shared<ActionTarget>(), sliderTarget = std::make_shared<ActionTarget>();
    toggle->addTarget(switchTarget, "toggled", UIControl::Event::valueChanged());
    slider->addTarget(sliderTarget, "slid", UIControl::Event::valueChanged());
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{toggle, slider}) screen.root->view()->addSubview(v);
    screen.runner.layout();

    // A tap flips the switch and reports it; a touch that leaves before it lifts does not.
    ASSERT_TRUE(screen.driver.tap("toggle"));
    EXPECT_TRUE(toggle->isOn());
    ASSERT_TRUE(screen.driver.tap("toggle"));
    EXPECT_FALSE(toggle->isOn());
    CGPoint centre = screen.driver.screenCenter(*toggle);
    screen.runner.touchesBegan({{1, centre}});
    screen.runner.touchesMoved({{1, {centre.x, centre.y + 200}}});
    screen.runner.touchesEnded({{1, {centre.x, centre.y + 200}}});
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(switchTarget->received.size(), 2u);
    toggle->setEnabled(false);
    screen.driver.tap("toggle");
    EXPECT_FALSE(toggle->isOn()) << "disabled";

    // A drag along the track moves the value with the finger, reporting each move;
    // past the ends it stays at the bounds.
    CGRect track = slider->convert(slider->trackRect(slider->bounds()), nullptr);
    CGFloat y = track.midY();
    struct Step {
        CGFloat x;
        float value;
    };
    screen.runner.touchesBegan({{1, {track.minX() + track.width() * 0.25, y}}});
    EXPECT_FLOAT_EQ(slider->value(), 25);
    for (auto [x, value] : std::initializer_list<Step>{{track.minX() + track.width() * 0.5, 50},
                                                      {track.maxX() + 40, 100},
                                                      {track.minX() - 40, 0},
                                                      {track.minX() + track.width() * 0.8, 80}}) {
        screen.runner.touchesMoved({{1, {x, y}}});
        EXPECT_NEAR(slider->value(), value, 1e-3) << x;
    }
    screen.runner.touchesEnded({{1, {track.minX() + track.width() * 0.8, y}}});
    EXPECT_EQ(sliderTarget->received.size(), 5u);
    EXPECT_NEAR(slider->value(), 80, 1e-3);
    // Not continuous: one report when the finger lifts.
    slider->setContinuous(false);
    sliderTarget->received.clear();
    ASSERT_TRUE(screen.driver.pan("slider", {-60, 0}, 600));
    EXPECT_EQ(sliderTarget->received.size(), 1u);
    EXPECT_LT(slider->value(), 80);
}

TEST(ActivityIndicatorAndBlur, StartStopAndPictures) {
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::gray);
    EXPECT_EQ(spinner->bounds().size, CGSize(20, 20));
    EXPECT_TRUE(spinner->isHidden()) << "hidden while stopped";
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->color(), UIColor::gray());

    // Stripes behind a light and a dark blur with a running spinner over each.
    auto holder = std::make_shared<UIView>(CGRect(0, 0, 240, 120));
    for (int i = 0; i < 12; ++i) {
        auto stripe = std::make_shared<UIView>(CGRect(i * 20, 0, 10, 120));
        stripe->setBackgroundColor(i % 2 ? UIColor(0.45, 0.35, 1, 1) : UIColor(1, 0.6, 0.2, 1));
        holder->addSubview(stripe);
    }
    holder->setBackgroundColor(UIColor::white());
    for (auto [x, style] : std::initializer_list<std::pair<CGFloat, UIBlurEffect::Style>>{
             {10, UIBlurEffect::Style::light}, {130, UIBlurEffect::Style::dark}}) {
        auto blur = std::make_shared<UIVisualEffectView>(UIBlurEffect{style});
        blur->setFrame(CGRect(x, 20, 100, 80));
        blur->layer().cornerRadius = 12;
        blur->layer().masksToBounds = true;
        auto indicator = std::make_shared<UIActivityIndicatorView>(
            style == UIBlurEffect::Style::light ? UIActivityIndicatorViewStyle::large : UIActivityIndicatorViewStyle::whiteLarge);
        indicator->setCenter({50, 40});
        indicator->startAnimating();
        blur->contentView()->addSubview(indicator);
        holder->addSubview(blur);
    }
    // No effect draws nothing of its own.
    auto plain = std::make_shared<UIVisualEffectView>();
    plain->setFrame(CGRect(0, 0, 240, 10));
    holder->addSubview(plain);
    expectMatchesReference(*holder, "blur-and-spinner");
}

// A blur drawn again over what has not changed may be the one drawn before,
// but the picture must be what blurring afresh gives, bit for bit, whatever
// changed: under the blur (at its last pixels, where a comparison of what
// lies under it ends), only beside it, or where the blur itself is. The
// fresh blur is drawn on a thread of its own, which has kept none.
TEST(ActivityIndicatorAndBlur, ABlurDrawnAgainIsTheBlurOfWhatLiesUnderItNow) {
    struct Case {
        const char* what;
        bool changesPicture;
        std::function<void(UIView& spot, UIView& beside, UIVisualEffectView& blur)> change;
    };
    const Case cases[] = {
        {"nothing changed", false, [](UIView&, UIView&, UIVisualEffectView&) {}},
        {"the last row under the blur changed", true,
         [](UIView& spot, UIView&, UIVisualEffectView&) { spot.setBackgroundColor(UIColor::white()); }},
        {"only what lies beside the blur changed", true,
         [](UIView&, UIView& beside, UIVisualEffectView&) { beside.setBackgroundColor(UIColor(0, 0.6, 0, 1)); }},
        {"the blur moved by a point", true,
         [](UIView&, UIView&, UIVisualEffectView& blur) { blur.setFrame(blur.frame().offsetBy(1, 0)); }},
    };
    for (const auto& c : cases) {
        auto holder = std::make_shared<UIView>(CGRect(0, 0, 200, 160));
        holder->setBackgroundColor(UIColor(0.9, 0.8, 0.2, 1));
        // Stripes for the blur to smear, so that a shifted blur differs.
        for (int i = 0; i < 10; ++i) {
            auto stripe = std::make_shared<UIView>(CGRect(i * 20, 0, 8, 160));
            stripe->setBackgroundColor(UIColor(0.1 * i, 0.2, 0.7, 1));
            holder->addSubview(stripe);
        }
        // The blur's last row of pixels: its frame is (30, 30, 150, 130), at
        // 2 pixels a point.
        auto spot = std::make_shared<UIView>(CGRect(170, 159.5, 10, 0.5));
        spot->setBackgroundColor(UIColor::black());
        holder->addSubview(spot);
        auto beside = std::make_shared<UIView>(CGRect(184, 20, 10, 10));
        beside->setBackgroundColor(UIColor(0.6, 0, 0, 1));
        holder->addSubview(beside);
        auto blur = std::make_shared<UIVisualEffectView>(UIBlurEffect{UIBlurEffect::Style::light});
        blur->setFrame(CGRect(30, 30, 150, 130));
        holder->addSubview(blur);

        const auto before = UIViewRenderer::render(*holder, 2)->premultipliedARGB();
        ASSERT_EQ(UIViewRenderer::render(*holder, 2)->premultipliedARGB(), before)
            << c.what << ": drawn again unchanged";
        c.change(*spot, *beside, *blur);
        std::vector<std::uint32_t> fresh;
        std::thread([&] { fresh = UIViewRenderer::render(*holder, 2)->premultipliedARGB(); }).join();
        for (int time = 1; time <= 2; ++time)
            EXPECT_EQ(UIViewRenderer::render(*holder, 2)->premultipliedARGB(), fresh) << c.what << ", time " << time;
        // A change shows (under the blur only through the blur: a stale blur
        // would hide it).
        EXPECT_EQ(fresh != before, c.changesPicture) << c.what;
    }
}

// A blur filling a card with rounded, clipped corners blurs only inside the
// rounding: the corners outside it keep what lies behind the card, as the
// card's own picture leaves them.
TEST(ActivityIndicatorAndBlur, ABlurInARoundedCardStaysInsideItsCorners) {
    auto holder = std::make_shared<UIView>(CGRect(0, 0, 200, 200));
    holder->setBackgroundColor(UIColor::white());
    auto card = std::make_shared<UIView>(CGRect(20, 20, 160, 160));
    card->setBackgroundColor(UIColor(1, 0.2, 0.4, 1));
    card->layer().cornerRadius = 30;
    card->setClipsToBounds(true);
    holder->addSubview(card);
    auto blur = std::make_shared<UIVisualEffectView>(UIBlurEffect{UIBlurEffect::Style::dark});
    blur->setFrame(CGRect(0, 0, 160, 160));
    card->addSubview(blur);
    const auto picture = UIViewRenderer::render(*holder, 2);
    const auto white = CGImage::Pixel{255, 255, 255, 255};
    // Just inside the card's square corners, outside their rounding.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{42, 42}, {356, 42}, {42, 356}, {356, 356}})
        EXPECT_EQ(picture->pixel(x, y), white) << "corner pixel " << x << "," << y;
    // Inside, the card is under the dark blur: neither the card's colour nor white.
    const auto centre = picture->pixel(200, 200);
    EXPECT_NE(centre, white);
    EXPECT_LT(centre.red, 200);
}
