#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <string>
#include <vector>

namespace UIKit {

// Haptic feedback. There is no motor here: every generator records what it
// was asked to play, in one process-wide list that tests read.
class UIFeedbackGenerator {
public:
    struct Record {
        enum class Kind { prepare, impact, selection, notification };
        Kind kind;
        // "light", "medium", "heavy", "soft", "rigid" for impacts; "success",
        // "warning", "error" for notifications; empty otherwise.
        std::string style;
        CGFloat intensity = 1;
        friend bool operator==(const Record&, const Record&) = default;
    };

    virtual ~UIFeedbackGenerator() = default;
    void prepare();

    // Everything played or prepared by any generator so far, oldest first.
    static std::vector<Record> recorded();
    static void clearRecorded();

protected:
    static void record(Record record);
};

class UIImpactFeedbackGenerator : public UIFeedbackGenerator {
public:
    enum class FeedbackStyle { light, medium, heavy, soft, rigid };
    explicit UIImpactFeedbackGenerator(FeedbackStyle style = FeedbackStyle::medium) : style_(style) {}
    FeedbackStyle style() const { return style_; }
    void impactOccurred();
    void impactOccurred(CGFloat intensity);

private:
    FeedbackStyle style_;
};

class UISelectionFeedbackGenerator : public UIFeedbackGenerator {
public:
    void selectionChanged();
};

class UINotificationFeedbackGenerator : public UIFeedbackGenerator {
public:
    enum class FeedbackType { success, warning, error };
    void notificationOccurred(FeedbackType type);
};

} // namespace UIKit
