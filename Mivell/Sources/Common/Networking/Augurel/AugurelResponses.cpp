/*
 * Ties the JSON member names of the backend's answers to the fields of the response structs,
 * through one key table per type that is built on first use and then shared.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AugurelResponses.hpp"

namespace Mivell::Augurel {

const Foundation::CodingKeys<Segment>& Segment::codingKeys() {
    static const Foundation::CodingKeys<Segment> keys{{"name", &Segment::name}, {"weight", &Segment::weight}};
    return keys;
}

const Foundation::CodingKeys<Experiment>& Experiment::codingKeys() {
    // The strings are the backend's spelling and differ from the field names, so a field can be
    // renamed freely but its string cannot.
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

const Foundation::CodingKeys<AdNetworkResponse>& AdNetworkResponse::codingKeys() {
    // The names part ways here: "conversion_value" fills fineValue.
    static const Foundation::CodingKeys<AdNetworkResponse> keys{
        {"conversion_value", &AdNetworkResponse::fineValue},
        {"coarse_value", &AdNetworkResponse::coarseValue},
    };
    return keys;
}

} // namespace Mivell::Augurel
