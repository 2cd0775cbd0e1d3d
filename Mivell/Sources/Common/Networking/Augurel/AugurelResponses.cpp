#include "Mivell/Sources/Common/Networking/Augurel/AugurelResponses.hpp"

namespace Mivell::Augurel {

const Foundation::CodingKeys<Segment>& Segment::codingKeys() {
    static const Foundation::CodingKeys<Segment> keys{{"name", &Segment::name}, {"weight", &Segment::weight}};
    return keys;
}

const Foundation::CodingKeys<Experiment>& Experiment::codingKeys() {
    static const Foundation::CodingKeys<Experiment> keys{
        {"name", &Experiment::name},
        {"description", &Experiment::description},
        {"min_build_number", &Experiment::minBuildNumber},
        {"available_countries", &Experiment::availableCountries},
        {"segments", &Experiment::segments},
    };
    return keys;
}

const Foundation::CodingKeys<LTVEstimateResponse>& LTVEstimateResponse::codingKeys() {
    static const Foundation::CodingKeys<LTVEstimateResponse> keys{{"estimate", &LTVEstimateResponse::estimate}};
    return keys;
}

Foundation::Decoded<AdNetworkResponse> AdNetworkResponse::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto fine = container->decodeIfPresent<std::int64_t>("conversion_value");
    if (!fine) return tl::unexpected(std::move(fine.error()));
    auto coarseText = container->decodeIfPresent<std::string>("coarse_value");
    if (!coarseText) return tl::unexpected(std::move(coarseText.error()));
    AdNetworkResponse value{*fine, std::nullopt};
    if (*coarseText) {
        value.coarseValue = coarseConversionValueFromString(**coarseText);
        if (!value.coarseValue)
            return tl::unexpected(container->dataCorruptedError(
                "coarse_value", "Cannot initialize CoarseConversionValue from invalid String value " + **coarseText));
    }
    return value;
}

Foundation::EncodeResult AdNetworkResponse::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto result = container.encodeIfPresent("conversion_value", fineValue); !result) return result;
    if (coarseValue) return container.encode("coarse_value", std::string(toString(*coarseValue)));
    return {};
}

} // namespace Mivell::Augurel
