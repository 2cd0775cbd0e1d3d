#pragma once

// JSON coding in tests: a value decoded from text, a value's text. A value
// that cannot be encoded fails the test (and gives the empty text).

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace TestSupport {

template <class T>
Foundation::Decoded<T> decode(std::string_view json) {
    return Foundation::JSONDecoder().decode<T>(json);
}

template <class T>
std::string encode(const T& value, const Foundation::JSONEncoder& encoder = Foundation::JSONEncoder()) {
    auto text = encoder.encodeToString(value);
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().description());
    return text ? *text : std::string();
}

} // namespace TestSupport
