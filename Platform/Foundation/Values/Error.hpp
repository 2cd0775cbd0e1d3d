#pragma once

#include <any>
#include <memory>
#include <string>
#include <utility>

namespace Foundation {

// An error as the platform hands it around: a domain, a code, a description,
// and optionally the typed value it was made from, so that a caller can "catch"
// a specific kind with as<T>().
class Error {
public:
    Error() = default;
    Error(std::string domain, long code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

    // An error that carries a typed value; as<T>() hands it back.
    template <class T>
    static Error typed(T value, std::string domain, long code, std::string description) {
        Error error(std::move(domain), code, std::move(description));
        error.payload_ = std::make_shared<const std::any>(std::move(value));
        return error;
    }

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const std::string& localizedDescription() const { return description_; }

    // The typed value when this error was made from a T, else nullptr.
    template <class T>
    const T* as() const {
        return payload_ ? std::any_cast<T>(payload_.get()) : nullptr;
    }

    bool hasTypedValue() const { return payload_ != nullptr; }

    // Equal when domain, code and description are equal (typed values are not compared).
    friend bool operator==(const Error& a, const Error& b) {
        return a.domain_ == b.domain_ && a.code_ == b.code_ && a.description_ == b.description_;
    }

private:
    std::string domain_;
    long code_ = 0;
    std::string description_;
    std::shared_ptr<const std::any> payload_;
};

} // namespace Foundation
