#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace Quivet {

// An operation field of the client's records whose call also hands over the
// caller's source file, function and line, filled in where the call is
// written:
//     client.track(event);                  // file, function and line of this line
//     client.track(event, file, function, line);
template <class R, class... Args>
class LocatedOperation {
public:
    using Function = std::function<R(Args..., std::string_view file, std::string_view function, std::uint32_t line)>;

    LocatedOperation() = default;
    template <class F>
        requires(std::constructible_from<Function, F> && !std::same_as<std::decay_t<F>, LocatedOperation>)
    LocatedOperation(F&& function) : function_(std::forward<F>(function)) {}

    R operator()(Args... args, std::string_view file = __builtin_FILE(), std::string_view function = __builtin_FUNCTION(),
                 std::uint32_t line = __builtin_LINE()) const {
        return function_(std::forward<Args>(args)..., file, function, line);
    }

    explicit operator bool() const { return static_cast<bool>(function_); }
    const Function& function() const { return function_; }

private:
    Function function_;
};

// The same with the caller's file and line only.
template <class R, class... Args>
class FileLineOperation {
public:
    using Function = std::function<R(Args..., std::string_view file, std::uint32_t line)>;

    FileLineOperation() = default;
    template <class F>
        requires(std::constructible_from<Function, F> && !std::same_as<std::decay_t<F>, FileLineOperation>)
    FileLineOperation(F&& function) : function_(std::forward<F>(function)) {}

    R operator()(Args... args, std::string_view file = __builtin_FILE(), std::uint32_t line = __builtin_LINE()) const {
        return function_(std::forward<Args>(args)..., file, line);
    }

    explicit operator bool() const { return static_cast<bool>(function_); }
    const Function& function() const { return function_; }

private:
    Function function_;
};

// An operation (message, file, line) that never returns: should the function
// it holds return, the program stops.
class CrashOperation {
public:
    using Function = std::function<void(const std::string& message, std::string_view file, std::uint32_t line)>;

    CrashOperation() = default;
    template <class F>
        requires(std::constructible_from<Function, F> && !std::same_as<std::decay_t<F>, CrashOperation>)
    CrashOperation(F&& function) : function_(std::forward<F>(function)) {}

    [[noreturn]] void operator()(const std::string& message, std::string_view file = __builtin_FILE(),
                                 std::uint32_t line = __builtin_LINE()) const;

    const Function& function() const { return function_; }

private:
    Function function_;
};

} // namespace Quivet
