#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Mivell {

class ReflectedFields;

// The action that performs one custom set-up step; the framework makes a fresh
// one with its parameterless constructor each time the step runs.
struct AppSetupCustomStep : virtual Vornic::Dispatchable {};

} // namespace Mivell

namespace Mivell::Models::AppSetup {

// Why a set-up step failed.
class Error {
public:
    struct RemoteConfiguration {
        Foundation::Error error;
    };
    struct RemoteContent {
        Foundation::Error error;
    };
    struct CustomStepError {
        std::string identifier;
        Foundation::Error error;
    };
    struct ForceUpdater {
        std::string message;
    };
    using Value = std::variant<RemoteConfiguration, RemoteContent, CustomStepError, ForceUpdater>;

    static Error remoteConfiguration(Foundation::Error error) { return Error(RemoteConfiguration{std::move(error)}); }
    static Error remoteContent(Foundation::Error error) { return Error(RemoteContent{std::move(error)}); }
    static Error customStepError(std::string identifier, Foundation::Error error) {
        return Error(CustomStepError{std::move(identifier), std::move(error)});
    }
    static Error forceUpdater(std::string message) { return Error(ForceUpdater{std::move(message)}); }

    const Value& value() const { return value_; }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value_); }

    // The framework's text of the wrapped error for the two remote steps;
    // "Custom step <identifier> failed: <text>" for a custom step; the message
    // itself for the forced update.
    std::string errorDescription() const;
    // The platform error carrying this value, described by errorDescription().
    Foundation::Error asError() const;

    // Same case and equal payloads, wrapped errors compared by their
    // descriptions only.
    friend bool operator==(const Error& a, const Error& b);

    // {"kind": case name, "identifier": (custom steps), "description": the
    // wrapped error's description or the message}. Decoding rebuilds the case
    // with an error of that description, so a coded error reads back equal.
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    static Foundation::Decoded<Error> decode(const Foundation::Decoder& decoder);

private:
    explicit Error(Value value) : value_(std::move(value)) {}
    Value value_;
};

// Where one step stands.
class Status {
public:
    enum class Case { failed, loading, ready };

    static Status failed(Error error) { return Status(Case::failed, std::move(error)); }
    static Status loading() { return Status(Case::loading, std::nullopt); }
    static Status ready() { return Status(Case::ready, std::nullopt); }

    Case kind() const { return case_; }
    bool isFailed() const { return case_ == Case::failed; }
    bool isLoading() const { return case_ == Case::loading; }
    bool isReady() const { return case_ == Case::ready; }
    // The error of a failed status.
    const std::optional<Error>& error() const { return error_; }

    friend bool operator==(const Status&, const Status&) = default;

    // {"status": "failed" | "loading" | "ready", "error": (failed only)}.
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    static Foundation::Decoded<Status> decode(const Foundation::Decoder& decoder);

private:
    Status(Case kind, std::optional<Error> error) : case_(kind), error_(std::move(error)) {}
    Case case_;
    std::optional<Error> error_;
};

std::string_view toString(Status::Case kind);  // "failed", "loading", "ready"

// How heavy a custom step is: its weight in the progress.
enum class StepCompletionSpeed { slow, medium, fast };

double rawValue(StepCompletionSpeed speed);  // 7, 3.5, 1
// Exactly 7, 3.5 or 1; any other number gives none.
std::optional<StepCompletionSpeed> stepCompletionSpeedFromRawValue(double raw);

// One custom step as the app configures it.
struct CustomStepConfiguration {
    std::string identifier;
    StepCompletionSpeed stepSpeed;
    // The action type that performs the step: its name, and a fresh action of it.
    std::string dispatchableTypeName;
    std::function<Vornic::DispatchablePtr()> makeDispatchable;

    template <class Step>
    static CustomStepConfiguration of(std::string identifier, StepCompletionSpeed speed) {
        static_assert(std::is_base_of_v<AppSetupCustomStep, Step>, "a custom step adopts Mivell::AppSetupCustomStep");
        static_assert(std::is_default_constructible_v<Step>, "a custom step has a parameterless constructor");
        return {std::move(identifier), speed, Vornic::fullTypeName(typeid(Step)),
                [] { return Vornic::DispatchablePtr(std::make_shared<const Step>()); }};
    }
};

// One custom step in the set-up slice.
struct CustomStep {
    std::string identifier;
    StepCompletionSpeed stepSpeed;
    Status loadingStatus;

    void reflectFields(ReflectedFields& fields) const;

    friend bool operator==(const CustomStep&, const CustomStep&) = default;
};

} // namespace Mivell::Models::AppSetup
