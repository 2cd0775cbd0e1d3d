#pragma once

#include "Mivell/Sources/Components/RemoteContents/RawResourcesContainer.hpp"

#include <tl/expected.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Mivell {

namespace Internals {
struct ContentArray;
// Reads every element of one kind's array as a resource of T (defined with the
// record's own coding).
template <class T>
tl::expected<std::shared_ptr<const AnyResourceContainer>, Foundation::Error>
readResourceArray(const ContentArray& array, double referenceTimestamp);
} // namespace Internals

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

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit ContentDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A record type that the app registers as content.
struct RegisteredResource {
    using Reader = tl::expected<std::shared_ptr<const AnyResourceContainer>, Foundation::Error> (*)(
        const Internals::ContentArray&, double);

    std::string resourceType;
    std::string typeName;
    Reader read = nullptr;

    template <AppResource T>
    static RegisteredResource of() {
        return {Mivell::resourceType<T>(), std::string(T::typeName), &Internals::readResourceArray<T>};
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
