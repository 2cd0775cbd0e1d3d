/*
 * Turns set-up errors, statuses and step speeds into text, numbers and keyed stored form, and
 * reads them back. An Error is first flattened by form() into a case name, a description and, for
 * a custom step, an identifier; both encoding and equality work on that flat form, so two errors
 * compare by the same parts that are stored. A Status nests its Error under its own key, and
 * decoding hands the first failure back to the caller as an unexpected value.
 */
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupModels.hpp"

#include "Mivell/Sources/Common/Utilities/ErrorDescription.hpp"

namespace Mivell::Models::AppSetup {
namespace {

constexpr std::string_view errorDomain = "Mivell.Models.AppSetup.Error";

// A platform error with just this description, for errors read back from storage.
Foundation::Error describedError(std::string description) {
    return Foundation::Error(std::string(errorDomain), 0, std::move(description));
}

struct CaseForm {
    std::string_view kind;
    std::string description;
    // Points into the Error that was flattened, so a CaseForm must not outlive it; null for the
    // cases other than a custom step.
    const std::string* identifier = nullptr;
};

CaseForm form(const Error::Value& value) {
    return std::visit(
        [](const auto& c) -> CaseForm {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Error::RemoteConfiguration>) {
                return {"remoteConfiguration", c.error.localizedDescription()};
            } else if constexpr (std::is_same_v<C, Error::RemoteContent>) {
                return {"remoteContent", c.error.localizedDescription()};
            } else if constexpr (std::is_same_v<C, Error::CustomStepError>) {
                return {"customStepError", c.error.localizedDescription(), &c.identifier};
            } else {
                return {"forceUpdater", c.message};
            }
        },
        value);
}

} // namespace

// Uses mivellDescription() for wrapped errors, whereas form() takes localizedDescription(), so
// this text can differ from the stored one.
std::string Error::errorDescription() const {
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, CustomStepError>) {
                return "Custom step " + c.identifier + " failed: " + mivellDescription(c.error);
            } else if constexpr (std::is_same_v<C, ForceUpdater>) {
                return c.message;
            } else {
                return mivellDescription(c.error);
            }
        },
        value_);
}

Foundation::Error Error::asError() const {
    // The number is the variant index, 2 for a custom step and 3 for a forced update, so
    // reordering the alternatives of Value changes it.
    return Foundation::Error::typed(*this, std::string(errorDomain), static_cast<long>(value_.index()), errorDescription());
}

bool operator==(const Error& a, const Error& b) {
    // Past this check both sides hold the same case, so y.identifier is set whenever x.identifier
    // is, which the last line relies on.
    if (a.value_.index() != b.value_.index()) return false;
    const CaseForm x = form(a.value_), y = form(b.value_);
    if (x.description != y.description) return false;
    return !x.identifier || *x.identifier == *y.identifier;
}

Foundation::EncodeResult Error::encode(const Foundation::Encoder& encoder) const {
    const CaseForm f = form(value_);
    auto container = encoder.container();
    if (auto r = container.encode("kind", std::string(f.kind)); !r) return r;
    // Written for custom steps only; decode() asks for this key in that case alone.
    if (f.identifier)
        if (auto r = container.encode("identifier", *f.identifier); !r) return r;
    return container.encode("description", f.description);
}

Foundation::Decoded<Error> Error::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto kind = container->decode<std::string>("kind");
    if (!kind) return tl::unexpected(std::move(kind.error()));
    // Required for every kind and read before the kind is examined, so a missing description is
    // reported even when the kind is unknown too.
    auto description = container->decode<std::string>("description");
    if (!description) return tl::unexpected(std::move(description.error()));
    // These names must match the ones form() writes, or stored errors stop decoding.
    if (*kind == "remoteConfiguration") return remoteConfiguration(describedError(*description));
    if (*kind == "remoteContent") return remoteContent(describedError(*description));
    if (*kind == "forceUpdater") return forceUpdater(*description);
    if (*kind == "customStepError") {
        auto identifier = container->decode<std::string>("identifier");
        if (!identifier) return tl::unexpected(std::move(identifier.error()));
        return customStepError(*identifier, describedError(*description));
    }
    return tl::unexpected(container->dataCorruptedError("kind", "Unknown set-up error kind " + *kind));
}

std::string_view toString(Status::Case kind) {
    switch (kind) {
    case Status::Case::failed: return "failed";
    case Status::Case::loading: return "loading";
    case Status::Case::ready: return "ready";
    }
    // Reached only by a value outside the enum.
    return "loading";
}

Foundation::EncodeResult Status::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto r = container.encode("status", std::string(toString(case_))); !r) return r;
    // The failed() factory is the only one that sets error_, so the key appears just for failed
    // statuses.
    if (error_) return container.encode("error", *error_);
    return {};
}

Foundation::Decoded<Status> Status::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto status = container->decode<std::string>("status");
    if (!status) return tl::unexpected(std::move(status.error()));
    if (*status == "loading") return loading();
    if (*status == "ready") return ready();
    if (*status == "failed") {
        // A failed status without a readable error does not decode, which keeps failed and error_
        // together.
        auto error = container->decode<Error>("error");
        if (!error) return tl::unexpected(std::move(error.error()));
        return failed(std::move(*error));
    }
    return tl::unexpected(container->dataCorruptedError("status", "Unknown set-up status " + *status));
}

double rawValue(StepCompletionSpeed speed) {
    switch (speed) {
    case StepCompletionSpeed::slow: return 7;
    case StepCompletionSpeed::medium: return 3.5;
    case StepCompletionSpeed::fast: return 1;
    }
    return 1;
}

std::optional<StepCompletionSpeed> stepCompletionSpeedFromRawValue(double raw) {
    // Comparing doubles with == works because 7, 3.5 and 1 are exact in binary: 3.5 gives medium,
    // 3.4 gives none.
    for (auto speed : {StepCompletionSpeed::slow, StepCompletionSpeed::medium, StepCompletionSpeed::fast})
        if (rawValue(speed) == raw) return speed;
    return std::nullopt;
}

} // namespace Mivell::Models::AppSetup
