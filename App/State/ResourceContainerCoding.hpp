#pragma once

// The typed container of downloaded content is rebuilt from the content file
// at every launch and never persisted: inside the framework slice it is
// written as an empty object and read back as the empty container, whatever
// the stored value holds.

#include "App/Models/AppResourceContainer.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

template <>
struct Foundation::Coding<AppResourceContainer> {
    static EncodeResult encode(const Encoder& encoder, const AppResourceContainer&) {
        (void)encoder.container();
        return {};
    }
    static Decoded<AppResourceContainer> decode(const Decoder&) { return AppResourceContainer(); }
};
