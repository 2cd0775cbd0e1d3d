#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "Platform/UIKit/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

// The builders of the screens that route tables present, by route id. A
// screen family registers one builder per route it owns (one line each, e.g.
// ScreenBuilders::setTyped<ClassDetailsLS>(Screen::classDetails, ...)); until
// a route has a builder, no table presents it and showing it fails as an
// unhandled show.
namespace ScreenBuilders {

// What a builder gets: the handling screen's store, the request's context and
// the handling screen itself (the name editors read the about-you screen's
// view model).
struct Request {
    std::shared_ptr<Vornic::AnyStore> store;
    std::any context;
    UIKit::UIViewController* presenter = nullptr;
};
using Builder = std::function<std::shared_ptr<UIKit::UIViewController>(const Request&)>;

// The two forms of a screen built differently by who presents it: the coach
// popup over the tab bar and over the onboarding chat.
enum class Form { standard, onboarding };

// The fixed text a builder stops with when its context is missing or of
// another type; none for a route whose builder ignores its context.
std::optional<std::string_view> contextMessage(Screen screen, Form form = Form::standard);

// Registers (or replaces) the builder of a route; an empty builder removes it.
void set(Screen screen, Builder builder, Form form = Form::standard);
// The builder of a route, none until one is registered.
Builder find(Screen screen, Form form = Form::standard);
// Forgets every builder (tests).
void clear();

// Stops the program with `message`, the file and the line, as every
// programming error of the route tables does.
[[noreturn]] void stop(std::string_view message, int line);

// The context of `request` as a C, else the program stops with the route's
// fixed text.
template <class C>
const C& typedContext(const Request& request, Screen screen, Form form = Form::standard) {
    const C* value = std::any_cast<C>(&request.context);
    if (!value) stop(contextMessage(screen, form).value_or("A context is required"), __LINE__);
    return *value;
}

// Registers a builder that takes its context as a C: a missing context, or
// one of another type, stops with the route's fixed text before `build` runs.
template <class C, class Build>
void setTyped(Screen screen, Build build, Form form = Form::standard) {
    set(
        screen,
        [screen, form, build = std::move(build)](const Request& request) -> std::shared_ptr<UIKit::UIViewController> {
            return build(request, typedContext<C>(request, screen, form));
        },
        form);
}

} // namespace ScreenBuilders
