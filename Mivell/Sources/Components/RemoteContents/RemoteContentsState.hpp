#pragma once

#include "Mivell/Sources/Components/RemoteContents/RemoteContentsModels.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <memory>
#include <optional>

namespace Mivell {

// The remote-contents slice seen without the app's container type.
class AnyRemoteContents {
public:
    virtual ~AnyRemoteContents() = default;
    virtual const std::optional<Models::RemoteContents::Metadata>& anyMetadata() const = 0;
    virtual std::unique_ptr<AnyRemoteContents> clone() const = 0;
};

// The loaded content: the app's typed container, the result of the
// high-priority downloads (kept as its JSON until the remote-contents component
// gives it its own type) and the deployment's metadata. Keys "resources",
// "highPriorityURLResult" and "metadata", the last two left out while absent.
template <class Container>
struct RemoteContentsState final : AnyRemoteContents {
    Container resources{};
    std::optional<Foundation::AnyJSON> highPriorityURLResult;
    std::optional<Models::RemoteContents::Metadata> metadata;

    const std::optional<Models::RemoteContents::Metadata>& anyMetadata() const override { return metadata; }
    std::unique_ptr<AnyRemoteContents> clone() const override { return std::make_unique<RemoteContentsState>(*this); }

    friend bool operator==(const RemoteContentsState& a, const RemoteContentsState& b) {
        return a.resources == b.resources && a.highPriorityURLResult == b.highPriorityURLResult && a.metadata == b.metadata;
    }

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        auto container = encoder.container();
        if (auto r = container.encode("resources", resources); !r) return r;
        if (auto r = container.encodeIfPresent("highPriorityURLResult", highPriorityURLResult); !r) return r;
        return container.encodeIfPresent("metadata", metadata);
    }
    static Foundation::Decoded<RemoteContentsState> decode(const Foundation::Decoder& decoder) {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        RemoteContentsState state;
        auto resources = container->template decode<Container>("resources");
        if (!resources) return tl::unexpected(std::move(resources.error()));
        state.resources = std::move(*resources);
        auto result = container->template decodeIfPresent<Foundation::AnyJSON>("highPriorityURLResult");
        if (!result) return tl::unexpected(std::move(result.error()));
        state.highPriorityURLResult = std::move(*result);
        auto metadata = container->template decodeIfPresent<Models::RemoteContents::Metadata>("metadata");
        if (!metadata) return tl::unexpected(std::move(metadata.error()));
        state.metadata = std::move(*metadata);
        return state;
    }
};

} // namespace Mivell
