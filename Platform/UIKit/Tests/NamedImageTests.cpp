/*
 * Looks images up by name in bundles made on disk, and checks how image views tint and draw a
 * bitmap. The lookup tests write solid-colour PNG files under the folder named by ZAVE_HOME, which
 * must be set, wrap that folder in a Bundle and compare what UIImage::named returns with what they
 * wrote. The drawing tests need no files: they build a bitmap in memory, render a view at scale 1
 * and read one pixel of the result.
 */
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/Drawing/ImageCodec.hpp"
#include "Platform/UIKit/Drawing/NamedImageSize.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace UIKit;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, since an output stream does not create them. An existing file is
// replaced, and the stream closes on return, so a lookup straight afterwards reads the whole file.
void writePNG(const fs::path& path, int width, int height, std::uint32_t argb) {
    fs::create_directories(path.parent_path());
    auto png = ImageCodec::encodePNG(*CGImage::make(width, height, std::vector<std::uint32_t>(width * height, argb)));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->bytes().data()), static_cast<std::streamsize>(png->bytes().size()));
}

} // namespace

// Each case also asks for the size alone (read from the file's header): it is
// the size of the image `named` decodes, and none where `named` gives none.
TEST(UIImageNamed, FindsTheHighestScaleStripsPngAndRefusesWhatIsMissing) {
    fs::path root = fs::path(std::getenv("ZAVE_HOME")) / "Bundle";
    // 48 pixels at @2x and 72 at @3x both come to 24 points, so the size cannot tell which file
    // was used; the expected scale of 3 does.
    writePNG(root / "Assets" / "closeAccent@2x.png", 48, 48, 0xFF000000u);
    writePNG(root / "Assets" / "closeAccent@3x.png", 72, 72, 0xFF000000u);
    writePNG(root / "Assets" / "fullScreenIconClose@2x.png", 40, 20, 0xFF000000u);
    writePNG(root / "Assets" / "MeetOndessa" / "headerImage@2x.png", 20, 10, 0xFF000000u);
    // Lies beside Assets rather than in it, so the "../secret" case names a file that exists and
    // still has to give none.
    writePNG(root / "secret@2x.png", 2, 2, 0xFF000000u);
    // Named as a PNG without being one; and a PNG cut off inside its header.
    std::ofstream(root / "Assets" / "notAPicture@2x.png") << "GIF89a, not what its name says it is";
    {
        auto png = ImageCodec::encodePNG(*CGImage::make(4, 4, std::vector<std::uint32_t>(16, 0xFF000000u)));
        // Twenty bytes hold the 8-byte signature, the 8 bytes that open the header chunk and the
        // 4-byte width; the cut falls just before the height. The temporary stream closes at the
        // end of the statement.
        std::ofstream(root / "Assets" / "cutShort.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->bytes().data()), 20);
    }
    auto bundle = Foundation::Bundle::withInfoDictionary(root, std::nullopt);
    struct Case {
        const char* name;
        double scale; // 0: none
        CGSize size;
    };
    for (auto c : std::initializer_list<Case>{{"closeAccent", 3, {24, 24}},
                                              {"fullScreenIconClose.png", 2, {20, 10}},
                                              {"fullScreenIconClose", 2, {20, 10}},
                                              {"MeetOndessa/headerImage", 2, {10, 5}},
                                              {"whiteMask", 0, {}},
                                              {"../secret", 0, {}},
                                              {"notAPicture", 0, {}},
                                              {"cutShort", 0, {}},
                                              {"", 0, {}}}) {
        auto image = UIImage::named(c.name, bundle);
        auto size = sizeOfNamedImage(c.name, bundle);
        // A scale of 0 marks a name that must give nothing, and the loop moves on before the image
        // is dereferenced.
        if (c.scale == 0) {
            EXPECT_EQ(image, nullptr) << c.name;
            EXPECT_FALSE(size) << c.name;
            continue;
        }
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->scale(), c.scale) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        // The size is optional here, and an empty one compares unequal, so this also fails when no
        // size is found.
        EXPECT_EQ(size, c.size) << c.name;
    }
}

TEST(UIImageNamed, TemplateImagesTakeTheTintColour) {
    auto black = std::make_shared<UIImage>(CGImage::make(4, 4, std::vector<std::uint32_t>(16, 0xFF000000u)), 1,
                                           UIImage::Orientation::up);
    auto view = std::make_shared<UIImageView>(nullptr);
    view->setFrame(CGRect(0, 0, 4, 4));
    view->setTintColor(UIColor(1, 0, 0, 1));
    view->setImage(black->withRenderingMode(UIImage::RenderingMode::alwaysTemplate));
    // Pixel 5 is column 1 of row 1 in a picture 4 wide. The black is opaque, so as a template it
    // turns fully red.
    EXPECT_EQ(UIViewRenderer::render(*view, 1)->premultipliedARGB()[5], 0xFFFF0000u);
    // The red tint is still set on the view, so black here shows that the rendering mode decides.
    view->setImage(black->withRenderingMode(UIImage::RenderingMode::alwaysOriginal));
    EXPECT_EQ(UIViewRenderer::render(*view, 1)->premultipliedARGB()[5], 0xFF000000u);
}

TEST(UIImageNamed, AnImageViewWithNoHeightLeavesTheViewsAfterItDrawn) {
    auto black = std::make_shared<UIImage>(CGImage::make(4, 4, std::vector<std::uint32_t>(16, 0xFF000000u)), 1,
                                           UIImage::Orientation::up);
    auto root = std::make_shared<UIView>(CGRect(0, 0, 4, 8));
    auto collapsed = std::make_shared<UIImageView>(black);
    collapsed->setFrame(CGRect(0, 0, 4, 0));
    auto after = std::make_shared<UIView>(CGRect(0, 4, 4, 4));
    after->setBackgroundColor(UIColor(1, 0, 0, 1));
    root->addSubview(collapsed);
    root->addSubview(after);
    // Index 25 is column 1 of row 6, inside the red view that covers rows 4 to 7.
    EXPECT_EQ(UIViewRenderer::render(*root, 1)->premultipliedARGB()[4 * 6 + 1], 0xFFFF0000u)
        << "the view drawn after the collapsed image is on the picture";
}

TEST(UIImageNamed, AskedAgainGivesTheBitmapInUseAndAFileWrittenAnewIsReadAgain) {
    fs::path root = fs::path(std::getenv("ZAVE_HOME")) / "AgainBundle";
    writePNG(root / "Assets" / "badge@2x.png", 8, 8, 0xFF00FF00u);
    auto bundle = Foundation::Bundle::withInfoDictionary(root, std::nullopt);
    auto first = UIImage::named("badge", bundle);
    ASSERT_TRUE(first && first->cgImage());
    auto again = UIImage::named("badge", bundle);
    ASSERT_TRUE(again && again->cgImage());
    // The test still holds the first image, which keeps its bitmap in use.
    EXPECT_EQ(again->cgImage(), first->cgImage()) << "the bitmap in use, not the file decoded again";
    EXPECT_NE(again, first) << "each call gives its own image";

    // Written anew with another size: the new file's bitmap.
    writePNG(root / "Assets" / "badge@2x.png", 12, 6, 0xFFFF0000u);
    auto rewritten = UIImage::named("badge", bundle);
    ASSERT_TRUE(rewritten && rewritten->cgImage());
    // 12 by 6 pixels at @2x are 6 by 3 points; the old bitmap would give 4 by 4.
    EXPECT_EQ(rewritten->size(), CGSize(6, 3));
    EXPECT_EQ(rewritten->cgImage()->pixel(1, 1).red, 255);
}
