#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

// Stand-ins for dependencies that a record of closures declares but that a
// particular set-up never provides. Using one is a programming error: it stops
// the program through the runtime's fatal path with the placeholder's message
// and the place where the placeholder was made.
namespace Placeholder {

[[noreturn]] void fail(const std::string& message, const char* file, int line);

// A placeholder for any closure: it converts to a std::function of any
// signature, and calling that function stops the program with `message`.
class Unimplemented {
public:
    Unimplemented(std::string message, const char* file, int line)
        : message_(std::move(message)), file_(file), line_(line) {}

    template <class R, class... Args>
    operator std::function<R(Args...)>() const {
        return [message = message_, file = file_, line = line_](Args...) -> R { fail(message, file, line); };
    }

    const std::string& message() const { return message_; }

private:
    std::string message_;
    const char* file_;
    int line_;
};

// A closure placeholder made here with `message`.
inline Unimplemented unimplemented(std::string message, const char* file = __builtin_FILE(),
                                   int line = __builtin_LINE()) {
    return Unimplemented(std::move(message), file, line);
}

// A placeholder of one closure type, for places where the type cannot be
// inferred from the context (`auto read = Placeholder::unimplemented<int()>("...")`).
template <class Signature>
std::function<Signature> unimplemented(std::string message, const char* file = __builtin_FILE(),
                                       int line = __builtin_LINE()) {
    return Unimplemented(std::move(message), file, line);
}

} // namespace Placeholder
