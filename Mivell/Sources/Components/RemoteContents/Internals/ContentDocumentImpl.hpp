#pragma once

// Internal to the reading sources: the parsed content document.

#include "Mivell/Sources/Components/RemoteContents/RemoteContentReading.hpp"
#include "Platform/Foundation/JSONNode.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>
#include <vector>

namespace Mivell {

namespace Internals {
using Json = nlohmann::json;
// Resources are decoded in place by the platform's coding, which reads this tree.
static_assert(std::is_same_v<Json, Foundation::detail::Node>);
} // namespace Internals

struct ContentDocument::Impl {
    Internals::Json root;
    // Member names that the text gives more than once.
    std::vector<std::string> duplicatedKeys;
};

namespace Internals {

struct ContentArray {
    const Json& array;
};

// Warns about resources that repeat an identifier (the first one is kept).
void reportDuplicateIdentifier(std::string_view resourceType, const Models::RemoteContents::ID& id);

template <class T>
tl::expected<std::shared_ptr<const AnyResourceContainer>, Foundation::Error>
readResourceArray(const ContentArray& content, double referenceTimestamp) {
    ResourceTable<T> table;
    table.reserve(content.array.size());
    const Foundation::detail::PathLink root;
    for (std::size_t index = 0; index < content.array.size(); ++index) {
        auto resource = Foundation::decodeValue<Resource<T>>(
            Foundation::Decoder(&content.array[index], root.element(static_cast<int>(index)), nullptr));
        if (!resource) return tl::unexpected(resource.error().asError());
        Models::RemoteContents::ID id = resource->id;
        if (!table.try_emplace(std::move(id), std::move(*resource)).second)
            reportDuplicateIdentifier(resourceType<T>(), resource->id);
    }
    return std::make_shared<const ResourceContainer<T>>(std::move(table), referenceTimestamp);
}

} // namespace Internals
} // namespace Mivell

// Instantiates the reading of one content record type in its source file.
#define MIVELL_APP_RESOURCE_READING(Type)                                                                             \
    template tl::expected<std::shared_ptr<const ::Mivell::AnyResourceContainer>, ::Foundation::Error>                 \
    Mivell::Internals::readResourceArray<Type>(const ::Mivell::Internals::ContentArray&, double)
