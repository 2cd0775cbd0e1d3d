/*
 * Appends a record for each feedback request to one list shared by all generators, playing
 * nothing. The public calls build a Record and hand it to record(), while recorded() and
 * clearRecorded() read and empty the same list. One mutex guards every access.
 */
#include "Platform/UIKit/Controls/UIFeedbackGenerator.hpp"

#include <mutex>

namespace UIKit {

namespace {
std::mutex recordMutex;
// Callers must hold recordMutex for as long as they use the returned reference. The list is
// created on first use.
std::vector<UIFeedbackGenerator::Record>& records() {
    static std::vector<UIFeedbackGenerator::Record> list;
    return list;
}

const char* styleName(UIImpactFeedbackGenerator::FeedbackStyle style) {
    using Style = UIImpactFeedbackGenerator::FeedbackStyle;
    switch (style) {
    case Style::light: return "light";
    case Style::medium: return "medium";
    case Style::heavy: return "heavy";
    case Style::soft: return "soft";
    case Style::rigid: return "rigid";
    }
    // Reached only by a value outside the named styles, which is then recorded with an empty
    // style.
    return "";
}

const char* typeName(UINotificationFeedbackGenerator::FeedbackType type) {
    using Type = UINotificationFeedbackGenerator::FeedbackType;
    switch (type) {
    case Type::success: return "success";
    case Type::warning: return "warning";
    case Type::error: return "error";
    }
    return "";
}
} // namespace

void UIFeedbackGenerator::record(Record record) {
    std::lock_guard lock(recordMutex);
    records().push_back(std::move(record));
}

std::vector<UIFeedbackGenerator::Record> UIFeedbackGenerator::recorded() {
    std::lock_guard lock(recordMutex);
    // The copy is made while the lock is still held, so the caller can walk it while generators go
    // on recording.
    return records();
}

void UIFeedbackGenerator::clearRecorded() {
    std::lock_guard lock(recordMutex);
    records().clear();
}

void UIFeedbackGenerator::prepare() { record({Record::Kind::prepare, "", 1}); }

void UIImpactFeedbackGenerator::impactOccurred() { impactOccurred(1); }

// The intensity is stored as given, without clamping: 1.5 is recorded as 1.5.
void UIImpactFeedbackGenerator::impactOccurred(CGFloat intensity) {
    record({Record::Kind::impact, styleName(style_), intensity});
}

void UISelectionFeedbackGenerator::selectionChanged() { record({Record::Kind::selection, "", 1}); }

void UINotificationFeedbackGenerator::notificationOccurred(FeedbackType type) {
    record({Record::Kind::notification, typeName(type), 1});
}

} // namespace UIKit
