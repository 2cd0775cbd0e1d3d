/*
 * Decides whether a review request counts as shown, from a JSON file with the dates of earlier
 * prompts. A request reads the file, drops the dates that have aged out, compares the number left
 * with the limit, and writes the file back only when the prompt counts as shown. One mutex covers
 * the clock, the list of requests and the whole read and write of the file, so two threads of the
 * process cannot both take the last free place.
 */
#include "Platform/StoreKit/SKStoreReviewController.hpp"

#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <fstream>
#include <mutex>
#include <sstream>

namespace StoreKit {
namespace {

std::mutex reviewMutex;
std::vector<SKStoreReviewController::Request> recorded;
std::function<Foundation::Date()> clock;

void log(Runtime::Log::Level level, const std::string& message) {
    Runtime::Log::write(level, "StoreKit", "review", message);
}

std::vector<Foundation::Date> readShown(const std::filesystem::path& path) {
    std::vector<Foundation::Date> shown;
    // A file that cannot be opened, as before the first prompt, gives no dates and no log entry;
    // one that opens without a "shown" array is logged.
    std::ifstream in(path);
    if (!in) return shown;
    std::stringstream text;
    text << in.rdbuf();
    auto document = Foundation::JSONSerialization::jsonObject(text.str());
    const Foundation::AnyJSON::Array* list = nullptr;
    if (const auto* object = document ? document->objectValue() : nullptr)
        if (auto found = object->find("shown"); found != object->end()) list = found->second.arrayValue();
    if (!list) {
        log(Runtime::Log::Level::error, "Unreadable review prompt record " + path.string() + "; starting anew");
        return shown;
    }
    // An entry that is not a number is skipped, so it does not cost the other dates.
    for (const auto& value : *list)
        if (auto seconds = value.numberValue())
            shown.push_back(Foundation::Date::timeIntervalSinceReferenceDate(*seconds));
    return shown;
}

void writeShown(const std::filesystem::path& path, const std::vector<Foundation::Date>& shown) {
    Foundation::AnyJSON::Array list;
    for (const auto& date : shown) list.emplace_back(date.timeIntervalSinceReferenceDate());
    auto text = Foundation::JSONSerialization::string(Foundation::AnyJSON::Object{{"shown", std::move(list)}});
    if (!text) {
        log(Runtime::Log::Level::error, "Review prompt record not saved: " + text.error().localizedDescription());
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    auto written = Foundation::FileManager::writeAtomically(
        path.string(), {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()}, 0600,
        Foundation::FileManager::Flush::inBackground);
    if (!written) log(Runtime::Log::Level::error, "Review prompt record not saved: " + written.error().localizedDescription());
}

} // namespace

std::filesystem::path SKStoreReviewController::promptsPath() {
    return Runtime::Sandbox::library() / "StoreKit" / "ReviewPrompts.json";
}

void SKStoreReviewController::setClock(std::function<Foundation::Date()> now) {
    std::lock_guard lock(reviewMutex);
    clock = std::move(now);
}

void SKStoreReviewController::requestReview() {
    std::lock_guard lock(reviewMutex);
    // The clock runs while the mutex is held, so it must not call requestReview, requests or
    // setClock.
    auto now = clock ? clock() : Foundation::Date::now();
    auto path = promptsPath();
    auto shown = readShown(path);
    // A date drops out at exactly 365 days: a prompt of day 0 still counts on day 364 but not on
    // day 365.
    std::erase_if(shown, [&](const Foundation::Date& date) { return now - date >= 365 * 86400.0; });
    // The count leaves out this request: with two earlier prompts 2 < 3 holds and it is shown,
    // with three it is not.
    Request request{now, static_cast<int>(shown.size()) < maximumPromptsPerYear};
    recorded.push_back(request);
    if (request.shown) {
        shown.push_back(now);
        writeShown(path, shown);
        log(Runtime::Log::Level::notice, "Review prompt shown");
    } else {
        log(Runtime::Log::Level::notice, "Review prompt not shown: already shown " +
                                             std::to_string(maximumPromptsPerYear) + " times in 365 days");
    }
}

std::vector<SKStoreReviewController::Request> SKStoreReviewController::requests() {
    std::lock_guard lock(reviewMutex);
    return recorded;
}

} // namespace StoreKit
