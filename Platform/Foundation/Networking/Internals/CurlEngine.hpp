#pragma once

// Internal to the session sources: the state a task shares with the engine
// that runs it, and the engine's few entry points. The engine itself (libcurl,
// epoll, OpenSSL) lives in CurlEngine.cpp only.

#include "Platform/Foundation/Networking/URLSession.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Foundation {

struct URLSessionTask::State {
    std::uint64_t identifier = 0;
    URLRequest request;
    bool download = false;
    DataTaskCompletion dataCompletion;
    DownloadTaskCompletion downloadCompletion;
    DownloadProgress progress;
    Dispatch::DispatchQueue queue;
    std::weak_ptr<URLSession::Engine> engine;

    mutable std::mutex mutex;
    URLSessionTaskState state = URLSessionTaskState::suspended;
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
    bool completed = false; // the completion has been handed to its queue
    std::optional<std::filesystem::path> trustedCAFile;

    State(URLRequest request, Dispatch::DispatchQueue queue) : request(std::move(request)), queue(std::move(queue)) {}

    // Marks the task completed and returns the work that hands the outcome to
    // the completion, to be run on `queue`; nothing when it was done already.
    std::function<void()> settle(std::optional<Data> data, std::optional<std::filesystem::path> file,
                                 std::optional<HTTPURLResponse> finalResponse, std::optional<Error> failure);
    // Settles and queues that work on `queue`. Returns false when it was done already.
    bool complete(std::optional<Data> data, std::optional<std::filesystem::path> file,
                  std::optional<HTTPURLResponse> finalResponse, std::optional<Error> failure);
};

// A started engine: one libcurl multi handle driven by its sockets on a thread
// of its own.
std::shared_ptr<URLSession::Engine> startCurlEngine(URLSessionConfiguration configuration);
// Stops the engine thread; running transfers are released.
void stopCurlEngine(URLSession::Engine& engine);
std::uint64_t nextTaskIdentifier(URLSession::Engine& engine);
// Starts a resumed task's transfer.
void submitTask(URLSession::Engine& engine, std::shared_ptr<URLSessionTask::State> task);
void cancelTask(URLSession::Engine& engine, std::uint64_t identifier);
// Cancels every task; later tasks complete at once as cancelled.
void invalidateCurlEngine(URLSession::Engine& engine);

} // namespace Foundation
