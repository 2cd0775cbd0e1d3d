/*
 * Writes log lines and stops the program, both governed by one process-wide production flag. With
 * the flag set, log returns early, while fatal skips only its log line and still stops the
 * program. Category texts come from one table that both conversion functions scan.
 */
#include "Mivell/Sources/Common/Utilities/Logger.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <array>
#include <atomic>
#include <utility>

namespace Mivell {
namespace {

using Category = Logger::MivellCategory;

// The size is written by hand: a category added without its row logs as "generic", and a size
// larger than the rows leaves pairs of analytics and an empty text, which empty input would then
// match.
constexpr std::array<std::pair<Category, std::string_view>, 19> categoryTexts{{
    {Category::analytics, "analytics"},
    {Category::appSetup, "appSetup"},
    {Category::authentication, "authentication"},
    {Category::customerSupport, "customerSupport"},
    {Category::debug, "debug"},
    {Category::event, "event"},
    {Category::generic, "generic"},
    {Category::identification, "identification"},
    {Category::legal, "legal"},
    {Category::localization, "localization"},
    {Category::migration, "migration"},
    {Category::notification, "notification"},
    {Category::augurel, "augurel"},
    {Category::secretMenu, "secretMenu"},
    {Category::settings, "settings"},
    {Category::test, "test"},
    {Category::thirdParties, "thirdParties"},
    {Category::remoteContent, "remoteContent"},
    {Category::review, "review"},
}};

// Starts as false, so lines are written until setProduction(true) is called.
std::atomic<bool>& productionFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

constexpr std::string_view subsystem = "Mivell";

} // namespace

std::string_view toString(Logger::MivellCategory category) {
    for (const auto& [value, text] : categoryTexts)
        if (value == category) return text;
    return "generic";
}

std::optional<Logger::MivellCategory> mivellCategoryFromString(std::string_view text) {
    for (const auto& [value, raw] : categoryTexts)
        if (raw == text) return value;
    return std::nullopt;
}

bool Logger::isProduction() { return productionFlag().load(std::memory_order_acquire); }
void Logger::setProduction(bool isProduction) { productionFlag().store(isProduction, std::memory_order_release); }

void Logger::log(std::string_view message, MivellCategory category, LogType type) {
    if (isProduction()) return;
    Runtime::Log::write(type, subsystem, toString(category), message);
}

void Logger::fatal(std::string_view message, MivellCategory category) {
    // Has to come first, since fatalError does not return; the category appears in this line only,
    // not in the stop message.
    if (!isProduction()) Runtime::Log::write(Runtime::Log::Level::fault, subsystem, toString(category), message);
    Runtime::fatalError(message, "Mivell/Logger", __LINE__);
}

} // namespace Mivell
