/*
 * Loads pictures into an image view from a local test server and follows the states the view goes
 * through: loading, possibly filtering, then ready or error. The fixture starts a server and
 * configures the shared cache anew for each of these tests. Network results need the main queue,
 * so the tests pump it until the wanted state appears; whatever is checked without pumping must
 * already hold when the call returns. The two tests at the end need no server and cover layout,
 * layer settings and the grey filter.
 */
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace Ostrel;
using Image = std::shared_ptr<UIKit::UIImage>;

namespace {

// All pixels are equal, so the first word speaks for the whole picture and the colour tells which
// one is shown.
Image flat(std::uint32_t word, int side = 4) {
    return std::make_shared<UIKit::UIImage>(
        UIKit::CGImage::make(side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side * side), word)), 1,
        UIKit::UIImage::Orientation::up);
}

std::uint32_t firstWord(const Image& image) { return image->cgImage()->premultipliedARGB().front(); }

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = LoopbackServer::Server::start();
        server->trustInThisProcess();
        configureSharedCache({}, NetworkCache_max);
        const std::string red = Cachable<Image>::toData(flat(0xFFFF0000u))->toString();
        const std::string blue = Cachable<Image>::toData(flat(0xFF0000FFu))->toString();
        // The 200 ms delay lets the answer to a later request overtake this one, which the test of
        // reused views depends on. The handlers hold their own copies of the picture bytes, as
        // they outlive this method.
        server->route("GET", "/red.png", [red](const LoopbackServer::Request&) {
            return LoopbackServer::Response(200, red, "image/png").delayed(std::chrono::milliseconds(200));
        });
        server->route("GET", "/blue.png", [blue](const LoopbackServer::Request&) {
            return LoopbackServer::Response(200, blue, "image/png");
        });
        server->route("GET", "/gone.png", [](const LoopbackServer::Request&) {
            return LoopbackServer::Response(404, "<html>gone</html>", "text/html");
        });
    }
    // The shared chain's session keeps its connection to the server open:
    // let it go before the server stops.
    void TearDown() override { configureSharedCache({}, NetworkCache_max); }
    Foundation::URL url(const std::string& path) const { return *Foundation::URL::string(server->baseURL() + path); }
    static constexpr int NetworkCache_max = -1;
    std::unique_ptr<LoopbackServer::Server> server;
    // The tests compare both placeholders by pointer, so the view has to show these very objects
    // and not copies.
    Image loading = flat(0xFF00FF00u, 1);
    Image failure = flat(0xFF000000u, 1);
};

} // namespace

TEST_F(ImageLoaderTest, LoadsThroughTheCacheAndShowsStoredPicturesAtOnce) {
    auto view = ImageLoader::make(UIKit::CGRect{{5, 5}, {50, 50}});
    // The rectangle given to make does not become the frame; the view starts with an empty one.
    EXPECT_EQ(view->frame(), UIKit::CGRect());
    view->setLoadingImage(loading);
    view->setRemoteURL(url("/blue.png"));
    // The main queue has not been pumped yet, so the state, the placeholder and the token are all
    // set inside setRemoteURL.
    EXPECT_EQ(view->state(), ImageLoader::State::loading);
    EXPECT_EQ(view->imageView()->image(), loading);
    EXPECT_TRUE(view->cacheToken());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return view->state() == ImageLoader::State::ready; }));
    EXPECT_EQ(firstWord(view->imageView()->image()), 0xFF0000FFu);
    EXPECT_FALSE(view->cacheToken());

    view->setRemoteURL(url("/blue.png"));  // the same URL: nothing happens
    auto second = ImageLoader::make();
    second->setRemoteURL(url("/blue.png"));
    // No pumping here either: a stored picture is shown within the call, with no token left and no
    // second request to the server.
    EXPECT_EQ(second->state(), ImageLoader::State::ready);
    EXPECT_FALSE(second->cacheToken());
    EXPECT_EQ(server->requestCount(), 1u);

    second->setRemoteURL(std::nullopt);
    // Taking the URL away clears the picture and counts as ready, not as an error.
    EXPECT_EQ(second->state(), ImageLoader::State::ready);
    EXPECT_EQ(second->imageView()->image(), nullptr);
}

TEST_F(ImageLoaderTest, ReusedViewsDropResultsOfOtherURLsAndRetryAfterErrors) {
    auto view = ImageLoader::make();
    view->setFailureImage(failure);
    view->setRemoteURL(url("/red.png"));
    // The red request is still waiting at the server when this URL replaces it, so its answer
    // comes after the 404.
    view->setRemoteURL(url("/gone.png"));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return view->state() == ImageLoader::State::error; }));
    EXPECT_EQ(view->imageView()->image(), failure);
    // Twice the delay of the red picture. Ending earlier would miss a late result that overwrites
    // the failure image.
    TestSupport::pumpMainQueueFor(0.4);  // the slow red picture arrives for nobody
    EXPECT_EQ(view->state(), ImageLoader::State::error);
    EXPECT_EQ(view->imageView()->image(), failure);

    const auto before = server->requestCount();
    // A URL that is set already is normally ignored, but after an error it is requested again. The
    // failure was not stored either, as the server sees one more request.
    view->setRemoteURL(url("/gone.png"));
    EXPECT_EQ(view->state(), ImageLoader::State::loading);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return view->state() == ImageLoader::State::error; }));
    EXPECT_EQ(server->requestCount(), before + 1);
}

TEST_F(ImageLoaderTest, NoirFilterShowsLoadingThenTheGreyPictureAndCachesIt) {
    auto view = ImageLoader::make();
    view->setLoadingImage(loading);
    view->setFilters({ImageLoader::Filter::noir()});
    view->setRemoteURL(url("/blue.png"));
    // This wait succeeds only if the state can be seen from outside, so the view may not jump from
    // loading to ready.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return view->state() == ImageLoader::State::filtering; }));
    EXPECT_EQ(view->imageView()->image(), loading);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return view->state() == ImageLoader::State::ready; }));
    const std::uint32_t shown = firstWord(view->imageView()->image());
    // The top byte is alpha; below it red and green must both equal blue, which makes the pixel
    // grey.
    EXPECT_EQ(shown >> 24, 0xFFu);
    EXPECT_EQ((shown >> 16) & 0xFF, shown & 0xFF);
    EXPECT_EQ((shown >> 8) & 0xFF, shown & 0xFF);
    EXPECT_LT(shown & 0xFF, 0x40u);  // blue is dark in black and white
    // The filter's name is appended to the URL, so the filtered picture and the original are
    // stored under different keys.
    const std::string filteredKey = url("/blue.png").absoluteString() + "_noir";
    EXPECT_EQ(view->filteredKeyFrom(view->remoteURL()), filteredKey);
    auto cached = cache()->get<Image>(filteredKey, 0);
    ASSERT_TRUE(cached && cached->value);
    EXPECT_EQ(firstWord(*cached->value), shown);

    // A filter chain that gives nothing shows nothing and stores nothing.
    view->setFilters({ImageLoader::Filter{"none", [](Image) { return Image(); }}});
    EXPECT_EQ(view->imageView()->image(), nullptr);
    EXPECT_EQ(cache()->get<Image>(url("/blue.png").absoluteString() + "_none", 0), std::nullopt);
}

TEST(ImageLoader, LayerShortcutsLayoutAndArchives) {
    auto view = ImageLoader::make();
    view->setCornerRadius(8);
    // The radius also switches clipping on; without it the picture would show past the rounded
    // corners.
    EXPECT_TRUE(view->imageView()->layer().masksToBounds);
    EXPECT_EQ(view->imageView()->layer().cornerRadius, 8);
    view->setShadow(UIKit::UIColor(0, 0, 0, 1), 0.5f, {0, 2}, 4, std::nullopt);
    EXPECT_EQ(view->imageView()->layer().shadowOpacity, 0.5f);
    EXPECT_EQ(view->imageView()->layer().shadowOffset, (UIKit::CGSize{0, 2}));
    view->setMagnificationFilter("nearest");
    EXPECT_EQ(view->magnificationFilter(), "nearest");
    view->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    EXPECT_EQ(view->imageView()->contentMode(), UIKit::UIViewContentMode::scaleAspectFill);
    view->setFrame({{0, 0}, {30, 20}});
    // Called by hand, as no run loop does the layout here. The inner image view then fills the
    // bounds.
    view->layoutSubviews();
    EXPECT_EQ(view->imageView()->frame(), (UIKit::CGRect{{0, 0}, {30, 20}}));
    EXPECT_EQ(view->subviews(), std::vector<std::shared_ptr<UIKit::UIView>>{view->imageView()});
    ZAVE_EXPECT_FATAL(ImageLoader::initFromCoder(), "Nope!");
}

TEST(ImageLoader, NoirKeepsAlphaScaleAndOrientation) {
    // Scale 2 and orientation left differ from the usual 1 and up, so a filter that dropped either
    // would be noticed.
    auto image = std::make_shared<UIKit::UIImage>(
        UIKit::CGImage::make(2, 1, {0x80800000u, 0x00000000u}), 2, UIKit::UIImage::Orientation::left);
    auto gray = noir(image);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->scale(), 2);
    EXPECT_EQ(gray->imageOrientation(), UIKit::UIImage::Orientation::left);
    const auto& words = gray->cgImage()->premultipliedARGB();
    EXPECT_EQ(words[0] >> 24, 0x80u);
    // In premultiplied form no colour may exceed its alpha, so the grey of a half-transparent
    // pixel stays at or below 0x80.
    EXPECT_LE(words[0] & 0xFF, 0x80u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(noir(nullptr), nullptr);
}
