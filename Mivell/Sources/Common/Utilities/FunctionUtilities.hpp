#pragma once

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Promises/Promise.hpp"

#include <any>
#include <type_traits>
#include <utility>

namespace Mivell {

// Calls `function(argument)` once, now, and returns a function without
// arguments that gives that result on every call.
template <class Argument, class Function>
auto constantFunction(Argument&& argument, Function&& function) {
    auto result = std::forward<Function>(function)(std::forward<Argument>(argument));
    return [result = std::move(result)] { return result; };
}

// The promise of an untyped dispatch seen as a promise of T, converted when the
// value arrives (on the settling thread); a rejection passes through. An action
// dispatched through the framework always delivers the type it declares, so a
// value of another type is a programming error.
template <class T>
Promises::Promise<T> typedPromise(const Promises::Promise<std::any>& promise) {
    auto typed = Promises::Promise<T>::pending();
    promise.forwardResult([typed](tl::expected<std::any, Foundation::Error> result) {
        if (!result) {
            typed.reject(std::move(result).error());
            return;
        }
        if constexpr (std::is_void_v<T>) {
            typed.fulfill();
        } else {
            const T* value = std::any_cast<T>(&*result);
            if (!value) Logger::fatal("A dispatched action delivered a value of another type", Logger::MivellCategory::generic);
            typed.fulfill(*value);
        }
    });
    return typed;
}

} // namespace Mivell
