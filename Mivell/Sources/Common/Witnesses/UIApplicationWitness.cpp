/*
 * Forwards each operation to one application object, which is asked anew on every call, so the
 * state, delegate and top controller are current.
 */
#include "Mivell/Sources/Common/Witnesses/UIApplicationWitness.hpp"

#include "Platform/UIKit/Views/UIViewController.hpp"

namespace Mivell {

UIApplicationWitness UIApplicationWitness::live(std::shared_ptr<UIKit::UIApplication> application) {
    // The functions are matched to the fields by position, so their order must follow the struct's
    // declaration.
    return {
        [application] { return application; },
        [application] { return UIKit::topMostViewController(*application); },
        [application] { return application->applicationState(); },
        [application]() -> std::shared_ptr<AnyMivellAppDelegate> {
            // Gives null when the delegate does not implement AnyMivellAppDelegate.
            return std::dynamic_pointer_cast<AnyMivellAppDelegate>(application->delegate());
        },
        [application](const Foundation::URL& url, const OpenOptions& options, std::function<void(bool)> completion) {
            application->open(url, options, std::move(completion));
        },
        [application](const Foundation::URL& url) { return application->canOpenURL(url); },
        [application] { application->registerForRemoteNotifications(); },
    };
}

} // namespace Mivell
