#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

// The builders of the app's screens by route id: the screens that route tables
// present and the roots that the root installer puts in the window. A screen
// family registers one builder per route it owns; until a route has a
// builder, no table presents it and showing it fails as an unhandled show.
// A builder that requires a context checks it with RouteContext, whose one
// table holds the texts it stops with.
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

// The forms of a screen built differently by who shows it: the coach popup
// over the tab bar (standard) and over the onboarding chat (onboarding); a
// window's root (root), which the root installer builds with no presenter.
enum class Form { standard, onboarding, root };

// Registers (or replaces) the builder of a route; an empty builder removes it.
void set(Screen screen, Builder builder, Form form = Form::standard);
// The builder of a route, none until one is registered.
Builder find(Screen screen, Form form = Form::standard);
// Forgets the builders of the presented screens; the roots stay (tests).
void clear();

// Stops the program with `message`, the file and the line, as every
// programming error of the route tables does.
[[noreturn]] void stop(std::string_view message, int line);

} // namespace ScreenBuilders
