#pragma once

#include "Mivell/Sources/Common/Models/RemoteContents/MultipleCacheResult.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsModels.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <memory>
#include <optional>

namespace Mivell {

// The remote-contents slice seen without the app's container type.
class AnyRemoteContents {
public:
    virtual ~AnyRemoteContents() = default;
    virtual const std::optional<Models::RemoteContents::Metadata>& anyMetadata() const = 0;
    virtual void setAnyMetadata(std::optional<Models::RemoteContents::Metadata> metadata) = 0;
    virtual const std::optional<MultipleCacheResult>& anyHighPriorityURLResult() const = 0;
    virtual void setAnyHighPriorityURLResult(std::optional<MultipleCacheResult> result) = 0;
    virtual std::unique_ptr<AnyRemoteContents> clone() const = 0;
};

// The loaded content: the app's typed container, the outcome of the last
// high-priority prefetch and the metadata of the deployment on the device.
// Only the metadata is persisted, as {"metadata": ...} (the empty object when
// there is none); the container is read again from the content file at every
// launch. A stored metadata that cannot be read is dropped, never fatal.
template <class Container>
struct RemoteContentsState final : AnyRemoteContents {
    Container resources{};
    std::optional<MultipleCacheResult> highPriorityURLResult;
    std::optional<Models::RemoteContents::Metadata> metadata;

    RemoteContentsState() = default;
    explicit RemoteContentsState(std::optional<Models::RemoteContents::Metadata> metadata)
        : metadata(std::move(metadata)) {}

    const std::optional<Models::RemoteContents::Metadata>& anyMetadata() const override { return metadata; }
    void setAnyMetadata(std::optional<Models::RemoteContents::Metadata> value) override { metadata = std::move(value); }
    const std::optional<MultipleCacheResult>& anyHighPriorityURLResult() const override { return highPriorityURLResult; }
    void setAnyHighPriorityURLResult(std::optional<MultipleCacheResult> value) override {
        highPriorityURLResult = std::move(value);
    }
    std::unique_ptr<AnyRemoteContents> clone() const override { return std::make_unique<RemoteContentsState>(*this); }

    // This slice with another container in place of its own, which is not copied.
    RemoteContentsState withResources(Container value) const {
        RemoteContentsState next(metadata);
        next.highPriorityURLResult = highPriorityURLResult;
        next.resources = std::move(value);
        return next;
    }

    friend bool operator==(const RemoteContentsState& a, const RemoteContentsState& b) {
        return a.resources == b.resources && a.highPriorityURLResult == b.highPriorityURLResult && a.metadata == b.metadata;
    }

    template <class Fields>
    void reflectFields(Fields& fields) const {
        fields.add("resources", resources);
        fields.add("highPriorityURLResult", highPriorityURLResult);
        fields.add("metadata", metadata);
    }
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        auto container = encoder.container();
        return container.encodeIfPresent("metadata", metadata);
    }
    static Foundation::Decoded<RemoteContentsState> decode(const Foundation::Decoder& decoder) {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        auto metadata = container->template decodeIfPresent<Models::RemoteContents::Metadata>("metadata");
        return RemoteContentsState(metadata ? std::move(*metadata) : std::nullopt);
    }
};

// Whether the prefetch outcome differs between two slices.
inline bool highPriorityURLResultChanged(const AnyRemoteContents& before, const AnyRemoteContents& after) {
    return before.anyHighPriorityURLResult() != after.anyHighPriorityURLResult();
}

} // namespace Mivell
