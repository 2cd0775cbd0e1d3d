/*
 * Macros that unwrap one coding result at a time and leave the calling function early on an error,
 * so that function must return a compatible `tl::expected`.
 */
#pragma once

// Helpers for the hand-written coding of records (source files only): each
// step returns the container's error at the first key that fails.

#include "Platform/Foundation/JSONCoding.hpp"

// Expands to two statements, so it needs a braced block. `variable` remains the expected object
// and is read with `*variable`. A `Type` with a top-level comma would be split into two macro
// arguments.
#define ZAVE_DECODE(container, variable, Type, key)                                                                   \
    auto variable = (container).template decode<Type>(key);                                                                    \
    if (!variable) return tl::unexpected(std::move(variable.error()))

#define ZAVE_DECODE_IF_PRESENT(container, variable, Type, key)                                                        \
    auto variable = (container).template decodeIfPresent<Type>(key);                                                           \
    if (!variable) return tl::unexpected(std::move(variable.error()))

// `encoded` lives only inside the `if`, so repeated uses in one function do not clash.
#define ZAVE_ENCODE(container, key, value)                                                                            \
    if (auto encoded = (container).encode(key, value); !encoded) return encoded

#define ZAVE_ENCODE_IF_PRESENT(container, key, value)                                                                 \
    if (auto encoded = (container).encodeIfPresent(key, value); !encoded) return encoded

// For the name `values` this declares `valuesResult`, which owns the container, and `values`, a
// reference into it.
#define ZAVE_KEYED_CONTAINER(decoder, name)                                                                           \
    auto name##Result = (decoder).container();                                                                        \
    if (!name##Result) return tl::unexpected(std::move(name##Result.error()));                                        \
    const auto& name = *name##Result
