#pragma once

#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <any>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Sardel {

using Completion = std::function<void()>;

// A route id together with show or hide.
struct NavigationRequest {
    enum class Kind { show, hide };
    Kind kind = Kind::show;
    std::string routeId;

    static NavigationRequest show(std::string id) { return {Kind::show, std::move(id)}; }
    static NavigationRequest hide(std::string id) { return {Kind::hide, std::move(id)}; }
    bool operator==(const NavigationRequest&) const = default;
    std::string description() const;
};

struct NavigationRequestHash {
    std::size_t operator()(const NavigationRequest& request) const noexcept;
};

// What a routable does for a request it handles.
struct NavigationInstruction {
    // Presents the controller built from the context modally, in the built
    // controller's own presentation and transition styles.
    struct Present {
        std::function<std::shared_ptr<UIKit::UIViewController>(const std::any& context)> builder;
    };
    // Dismisses the screen being hidden. Option 0 dismisses it as a modal
    // screen (with whatever it presents); option 1 takes it off its
    // navigation stack when it is in one, else dismisses it as option 0 does.
    struct Dismiss {
        std::uint8_t option = 0;
    };
    // Navigates by itself, then calls the completion.
    struct Custom {
        std::function<void(const std::string& id, const std::string& sourceId, bool animated, const std::any& context,
                           Completion completion)>
            perform;
    };
    std::variant<Present, Dismiss, Custom> kind;

    static NavigationInstruction present(decltype(Present::builder) builder) { return {Present{std::move(builder)}}; }
    static NavigationInstruction dismiss(std::uint8_t option = 0) { return {Dismiss{option}}; }
    static NavigationInstruction custom(decltype(Custom::perform) perform) { return {Custom{std::move(perform)}}; }
};

// The requests a routable handles. Two entries for one request stop the
// program when the table is built.
class RouteTable {
public:
    RouteTable() = default;
    RouteTable(std::initializer_list<std::pair<NavigationRequest, NavigationInstruction>> entries);
    void add(NavigationRequest request, NavigationInstruction instruction);
    const NavigationInstruction* find(const NavigationRequest& request) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<NavigationRequest, NavigationInstruction, NavigationRequestHash> entries_;
};

// The context a builder expects: the value when it holds a T, else the
// program stops with the builder's message.
template <class T>
const T& contextAs(const std::any& context, std::string_view message) {
    const T* value = std::any_cast<T>(&context);
    if (!value) Runtime::fatalError(message);
    return *value;
}

// A controller that navigators ask. show/hide answer whether it handles the
// request; when it does, it calls the completion once the navigation is done.
class Routable {
public:
    virtual ~Routable() = default;
    virtual std::string routeId() const = 0;
    virtual bool show(const std::string& id, const std::string& from, bool animated, const std::any& context,
                      Completion completion) = 0;
    virtual bool hide(const std::string& id, const std::string& from, bool animated, const std::any& context,
                      bool trailing, Completion completion) = 0;
};

// A routable that handles what its route table lists (the table is asked
// anew every time). Mixed into a UIViewController.
class RoutableWithConfiguration : public Routable {
public:
    virtual RouteTable routeTable() = 0;

    bool show(const std::string& id, const std::string& from, bool animated, const std::any& context,
              Completion completion) override;
    bool hide(const std::string& id, const std::string& from, bool animated, const std::any& context, bool trailing,
              Completion completion) override;

private:
    bool perform(const NavigationRequest& request, const std::string& from, bool animated, const std::any& context,
                 Completion completion);
};

// Installs the controller of a root route as the window's root; answers
// whether it did.
class RootInstaller {
public:
    virtual ~RootInstaller() = default;
    virtual bool installRoot(const std::string& identifier, const std::any& context, Completion completion) = 0;
};

// The controllers on screen under `root`, from the root to the front-most: a
// navigation controller's stack, a tab bar controller's selected tab, other
// children, then what each presents.
std::vector<std::shared_ptr<UIKit::UIViewController>> controllersOnScreen(
    const std::shared_ptr<UIKit::UIViewController>& root);

// Resolves navigation against the routables on screen in its window. Main
// thread only, except currentRoutableIdentifiers.
class Navigator : public std::enable_shared_from_this<Navigator> {
public:
    using Done = std::function<void(tl::expected<void, Foundation::Error>)>;
    static constexpr const char* errorDomain = "Sardel.Navigator";
    enum ErrorCode { notStarted = 1, unhandledShow = 2, noRoot = 3 };

    // Installs `rootId` through the installer in `window`, then calls the
    // completion.
    // Answers whether the installer installed it.
    bool start(std::shared_ptr<RootInstaller> rootInstaller, std::shared_ptr<UIKit::UIWindow> window,
               const std::string& rootId, const std::any& context = {}, Completion completion = {});

    // Asks the routables on screen, front-most first; the first that handles
    // the request does it. A show no one handles fails; a hide of a route not
    // on screen, or that no one handles, completes. Asked while a presented
    // screen is being dismissed, each waits until that screen is gone, and
    // they run in the order asked.
    void show(const std::string& id, bool animated, const std::any& context, Done done);
    void hide(const std::string& id, bool animated, const std::any& context, bool trailing, Done done);
    // Installs path[0] as the root when it is not the root already, then
    // shows the rest in order.
    void navigate(const std::vector<std::string>& path, bool animated, const std::any& context, Done done);

    // The route ids on screen, root first; readable from any thread (a copy
    // updated on the main thread after every navigation).
    std::vector<std::string> currentRoutableIdentifiers() const;
    // Reads the screen again (main thread).
    void refreshIdentifiers();

    std::shared_ptr<UIKit::UIWindow> window() const { return window_.lock(); }

private:
    std::vector<std::pair<std::shared_ptr<UIKit::UIViewController>, Routable*>> routablesOnScreen() const;
    void showNow(const std::string& id, bool animated, const std::any& context, Done done);
    void hideNow(const std::string& id, bool animated, const std::any& context, bool trailing, Done done);
    void navigateNow(const std::vector<std::string>& path, bool animated, const std::any& context, Done done);
    // Runs `request` now, or, while a presented screen leaves or earlier
    // requests wait, after them once nothing is being dismissed: on a leaving
    // screen a presentation would stay behind in the window when the screen
    // goes, and a second dismissal of it would never complete.
    void whenSettled(std::function<void()> request);
    void scheduleCheck();
    void runWaiting();
    bool dismissalUnderWay() const;
    void showPath(std::vector<std::string> path, std::size_t index, bool animated, std::any context, Done done);

    std::shared_ptr<RootInstaller> installer_;
    std::weak_ptr<UIKit::UIWindow> window_;
    mutable std::mutex identifiersLock_;
    std::vector<std::string> identifiers_;
    std::deque<std::function<void()>> waiting_;
    bool checkScheduled_ = false;
    Dispatch::DispatchTime settledBy_;
};

// What a store's dependencies give the navigation actions.
struct NavigationProvider {
    virtual ~NavigationProvider() = default;
    virtual std::shared_ptr<Navigator> navigator() const = 0;
};

// The navigation actions, dispatched through a store whose dependencies are a
// NavigationProvider, from any thread but the main one (they wait for the
// navigation there). Their promises settle when the navigation is done.
struct Show : Vornic::ReturningSideEffect<void> {
    Show(std::string id, bool animated, std::any context = {})
        : id(std::move(id)), animated(animated), context(std::move(context)) {}
    std::string id;
    bool animated;
    std::any context;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct Hide : Vornic::ReturningSideEffect<void> {
    Hide(std::string id, bool animated, std::any context = {}, bool trailing = false)
        : id(std::move(id)), animated(animated), context(std::move(context)), trailing(trailing) {}
    std::string id;
    bool animated;
    std::any context;
    bool trailing;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct Navigate : Vornic::ReturningSideEffect<void> {
    Navigate(std::vector<std::string> path, bool animated, std::any context = {})
        : path(std::move(path)), animated(animated), context(std::move(context)) {}
    std::vector<std::string> path;
    bool animated;
    std::any context;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace Sardel
