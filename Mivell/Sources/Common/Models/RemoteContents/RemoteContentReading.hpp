#pragma once

#include "Mivell/Sources/Common/Models/RemoteContents/RawResourcesContainer.hpp"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mivell {

namespace Internals {
// Warns about resources that repeat an identifier (the first one is kept).
void reportDuplicateIdentifier(std::string_view resourceType, const Models::RemoteContents::ID& id);
} // namespace Internals

// Reads every element of one kind's array as a resource of T, with the record's
// own coding.
template <class T>
tl::expected<std::shared_ptr<const AnyResourceContainer>, Foundation::Error>
readResourceArray(const Foundation::Decoder& array, double referenceTimestamp) {
    auto elements = array.unkeyedContainer();
    if (!elements) return tl::unexpected(elements.error().asError());
    ResourceTable<T> table;
    table.reserve(static_cast<std::size_t>(elements->count()));
    while (!elements->isAtEnd()) {
        auto resource = elements->template decode<Resource<T>>();
        if (!resource) return tl::unexpected(resource.error().asError());
        Models::RemoteContents::ID id = resource->id;
        if (!table.try_emplace(std::move(id), std::move(*resource)).second)
            Internals::reportDuplicateIdentifier(resourceType<T>(), resource->id);
    }
    return std::make_shared<const ResourceContainer<T>>(std::move(table), referenceTimestamp);
}

// The content JSON of a deployment: one object whose members, named by
// resource-type names, are arrays of resource objects.
class ContentDocument {
public:
    // Fails with `failedToReadContent` when the text is not one JSON object.
    static tl::expected<ContentDocument, Models::RemoteContents::LoadingError> parse(std::string_view text);

    ContentDocument(ContentDocument&&) noexcept;
    ContentDocument& operator=(ContentDocument&&) noexcept;
    ~ContentDocument();

    bool isEmpty() const;
    // The member names, in the order the text gives them.
    std::vector<std::string> keys() const;

    // The array of resources under `resourceType`; nothing when the document
    // has no array under that name.
    std::optional<Foundation::Decoder> resourceArray(std::string_view resourceType) const;
    // Whether the document gives more than one member named `resourceType`.
    bool repeats(std::string_view resourceType) const;

private:
    struct Impl;
    explicit ContentDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A record type that the app registers as content.
struct RegisteredResource {
    using Reader = tl::expected<std::shared_ptr<const AnyResourceContainer>, Foundation::Error> (*)(
        const Foundation::Decoder&, double);

    std::string resourceType;
    std::string typeName;
    Reader read = nullptr;

    template <AppResource T>
    static RegisteredResource of() {
        return {Mivell::resourceType<T>(), std::string(T::typeName), &readResourceArray<T>};
    }
};

// Reads a content document into one typed container per registered type.
struct RemoteContentReading {
    // All registered types, in registration order; the first failure ends the
    // reading. Two registered types with one resource-type name are a
    // programming error. `referenceTimestamp` is in seconds since 1970.
    static tl::expected<RawResourcesContainer, RemoteContents::Error>
    readResources(const ContentDocument& content, const std::vector<RegisteredResource>& registeredResources,
                  double referenceTimestamp);

    // One registered type: `missingResource` when the document has no array
    // under its name, `decodingError` when one of its resources cannot be read.
    static tl::expected<std::shared_ptr<const AnyResourceContainer>, RemoteContents::Error>
    readResourceContainer(const RegisteredResource& type, const ContentDocument& content, double referenceTimestamp);
};

} // namespace Mivell
