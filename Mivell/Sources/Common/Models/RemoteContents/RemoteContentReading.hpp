#pragma once

#include "Mivell/Sources/Common/Models/RemoteContents/RawResourcesContainer.hpp"

#include <tl/expected.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mivell {

namespace Internals {
// Warns about resources that repeat an identifier (the first one is kept).
void reportDuplicateIdentifier(std::string_view resourceType, const Models::RemoteContents::ID& id);
// Calls `run` with each index in [0, runs), on this thread and a few threads
// of the global queue; returns when every call has returned.
void decodeInRuns(std::size_t runs, const std::function<void(std::size_t)>& run);
// Elements of one list decoded together.
inline constexpr int kResourceRunLength = 256;
} // namespace Internals

// Reads every element of one kind's array as a resource of T, with the record's
// own coding. A long list is decoded in runs of elements on several threads,
// and the table is then filled in list order: the first of a repeated
// identifier is kept, and the first element that cannot be read is the one
// reported, as when the list is decoded in one pass.
template <class T>
tl::expected<std::shared_ptr<const AnyResourceContainer>, Foundation::Error>
readResourceArray(const Foundation::Decoder& array, double referenceTimestamp) {
    auto elements = array.unkeyedContainer();
    if (!elements) return tl::unexpected(elements.error().asError());
    const int count = elements->count();
    const int runLength = Internals::kResourceRunLength;
    const std::size_t runs = static_cast<std::size_t>((count + runLength - 1) / runLength);
    std::vector<std::vector<Resource<T>>> decoded(runs);
    std::vector<std::optional<Foundation::DecodingError>> failures(runs);
    Internals::decodeInRuns(runs, [&](std::size_t run) {
        auto from = *elements;
        const int first = static_cast<int>(run) * runLength;
        const int end = std::min(count, first + runLength);
        from.moveTo(first);
        decoded[run].reserve(static_cast<std::size_t>(end - first));
        while (from.currentIndex() < end) {
            auto resource = from.template decode<Resource<T>>();
            if (!resource) {
                failures[run] = std::move(resource.error());
                return;
            }
            decoded[run].push_back(std::move(*resource));
        }
    });
    ResourceTable<T> table;
    table.reserve(static_cast<std::size_t>(count));
    for (std::size_t run = 0; run < runs; ++run) {
        for (auto& resource : decoded[run]) {
            Models::RemoteContents::ID id = resource.id;
            if (!table.try_emplace(std::move(id), std::move(resource)).second)
                Internals::reportDuplicateIdentifier(resourceType<T>(), resource.id);
        }
        if (failures[run]) return tl::unexpected(failures[run]->asError());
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
