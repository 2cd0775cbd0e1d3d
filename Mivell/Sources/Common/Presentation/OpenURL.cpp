/*
 * Opens a URL through the application witness and turns its callback into a blocking result. The
 * check and the open run on the main queue while the calling thread waits on the promise, so the
 * effect belongs off the main queue.
 */
#include "Mivell/Sources/Common/Presentation/OpenURL.hpp"

#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Promises/Promise.hpp"

namespace Mivell {

std::shared_ptr<InternalMivellManager> internalManager(const MivellSideEffectContext& context);

tl::expected<bool, Foundation::Error> OpenURL::sideEffect(const MivellSideEffectContext& context) const {
    UIApplicationWitness application = internalManager(context)->dependencies().application();
    auto answered = Promises::Promise<bool>::make(
        Dispatch::DispatchQueue::main(), [action = *this, application](auto fulfill, auto) {
            auto answer = [handler = action.completionHandler, fulfill](bool opened) {
                if (handler) handler(opened);
                fulfill(opened);
            };
            // A URL that cannot be opened still goes through `answer`, so the handler hears false
            // and the promise is fulfilled; a path that left without answering would keep `wait`
            // blocked.
            if (!application._canOpenURL(action.url)) {
                answer(false);
                return;
            }
            // The system answers once; a second call from it would change nothing.
            auto once = std::make_shared<std::atomic<bool>>(false);
            application._open(action.url, {}, [answer, once](bool opened) {
                if (!once->exchange(true)) answer(opened);
            });
        });
    return answered.wait();
}

} // namespace Mivell
