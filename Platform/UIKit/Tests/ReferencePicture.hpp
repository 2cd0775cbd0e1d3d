#pragma once

#include "Platform/UIKit/Drawing/ImageCodec.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Compares the picture of `view` with <name>.png in the test binary's
// ZAVE_REFERENCES_DIR (the References folder beside its tests).
// A picture that differs beyond the tolerance (or has no reference yet) fails
// the test and is written beside it as <name>.new.png for review.
inline void expectMatchesReference(UIKit::UIView& view, const std::string& name, double scale = 2) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(ZAVE_REFERENCES_DIR);
    auto picture = UIKit::UIViewRenderer::render(view, scale);
    std::ifstream in(dir / (name + ".png"), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double difference = 1;
    if (auto reference = UIKit::ImageCodec::decode(Foundation::Data(std::move(bytes))))
        difference = UIKit::UIViewRenderer::difference(**reference, *picture, 8);
    if (difference <= 0.002) return;
    auto png = UIKit::ImageCodec::encodePNG(*picture);
    ASSERT_TRUE(png);
    std::ofstream out(dir / (name + ".new.png"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->bytes().data()), static_cast<std::streamsize>(png->bytes().size()));
    ADD_FAILURE() << name << " differs from its reference in " << difference * 100
                  << "% of the pixels; the new picture is " << (dir / (name + ".new.png"));
}
