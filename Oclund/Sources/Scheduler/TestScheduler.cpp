#include "Oclund/Sources/Scheduler/TestScheduler.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace Oclund {

// The pending entries, kept in entry order (time, then sequence) in a map, so
// that each step finds the next entry in O(log n). The list of the model this
// follows is re-sorted at the start of each pass of an advance; entries added
// since the last pass stand at its end in the order they were added. Only
// advanceToNext() can tell these apart, so the timeline remembers which keys
// were present at the last pass (`settled`) and which came later (`recent`).
struct TestScheduler::Timeline : std::enable_shared_from_this<TestScheduler::Timeline> {
    using Key = std::pair<std::uint64_t, std::uint64_t>; // time, sequence

    std::uint64_t lastSequence = 0;
    DispatchTime currentTime = DispatchTime(1);
    std::map<Key, Action> entries;
    std::set<Key> settled;
    std::deque<Key> recent;                               // may hold keys that have gone
    std::unordered_map<std::uint64_t, std::uint64_t> repeatingAt; // sequence -> time of its pending occurrence

    void append(std::uint64_t sequence, DispatchTime time, Action action, bool repeating) {
        Key key{time.uptimeNanoseconds, sequence};
        entries.emplace(key, std::move(action));
        recent.push_back(key);
        if (repeating) repeatingAt[sequence] = key.first;
    }

    void remove(const Key& key) {
        entries.erase(key);
        settled.erase(key);
        auto it = repeatingAt.find(key.second);
        if (it != repeatingAt.end() && it->second == key.first) repeatingAt.erase(it);
    }

    // The start of a pass: every pending entry is in entry order now.
    void settle() {
        for (const Key& key : recent)
            if (entries.count(key)) settled.insert(key);
        recent.clear();
    }

    static DispatchTime later(DispatchTime time, DispatchTimeInterval delay) {
        auto nanos = delay.totalNanoseconds();
        if (nanos && *nanos < 0) return time;
        return time + delay;
    }

    void cancel(std::uint64_t sequence) {
        auto it = repeatingAt.find(sequence);
        if (it == repeatingAt.end()) return;
        Key key{it->second, sequence};
        remove(key);
    }

    // The step of a repeating schedule for its occurrence at `time`.
    static Action step(std::weak_ptr<Timeline> weak, std::uint64_t sequence, DispatchTime time,
                       DispatchTimeInterval interval, std::shared_ptr<const RepeatingAction> action,
                       std::shared_ptr<const CancelOperation> cancel) {
        return [weak, sequence, time, interval, action, cancel] {
            DispatchTime next = time + interval;
            if (auto timeline = weak.lock())
                timeline->append(sequence, next, step(weak, sequence, next, interval, action, cancel), true);
            (*action)(*cancel);
        };
    }

    void advance(DispatchTimeInterval interval) {
        auto keepAlive = shared_from_this(); // actions may release the scheduler
        auto nanos = interval.totalNanoseconds();
        if (nanos && *nanos < 0) return; // a time before now: nothing runs, the clock stays
        DispatchTime final = currentTime + interval;
        while (!(final < currentTime)) {
            settle();
            if (entries.empty() || final < DispatchTime(entries.begin()->first.first)) {
                currentTime = final;
                return;
            }
            DispatchTime due(entries.begin()->first.first);
            currentTime = due;
            // Everything due now, in entry order; entries added meanwhile for
            // this same time come after those already there, as in the next pass.
            while (!entries.empty() && entries.begin()->first.first == due.uptimeNanoseconds) {
                auto first = entries.begin();
                Key key = first->first;
                Action action = std::move(first->second);
                remove(key);
                action();
            }
        }
    }

    bool advanceToNext() {
        if (entries.empty()) return false;
        std::uint64_t time;
        if (!settled.empty()) {
            time = settled.begin()->first;
        } else {
            while (!entries.count(recent.front())) recent.pop_front();
            time = recent.front().first;
        }
        advance(currentTime.distance(DispatchTime(time)));
        return true;
    }
};

TestScheduler::TestScheduler() : timeline_(std::make_shared<Timeline>()) {}

TestScheduler::~TestScheduler() = default;

DispatchTime TestScheduler::now() { return timeline_->currentTime; }

void TestScheduler::schedule(Action action) {
    Timeline& t = *timeline_;
    t.append(++t.lastSequence, t.currentTime, std::move(action), false);
}

void TestScheduler::schedule(DispatchTimeInterval after, Action action) {
    Timeline& t = *timeline_;
    t.append(++t.lastSequence, Timeline::later(t.currentTime, after), std::move(action), false);
}

CancelOperation TestScheduler::schedule(DispatchTimeInterval after, DispatchTimeInterval interval,
                                        RepeatingAction action) {
    auto nanos = interval.totalNanoseconds();
    if (!nanos || *nanos <= 0) Runtime::fatalError("TestScheduler: a repeating interval must be greater than zero");
    Timeline& t = *timeline_;
    std::uint64_t sequence = ++t.lastSequence;
    std::weak_ptr<Timeline> weak = timeline_;
    auto cancel = std::make_shared<const CancelOperation>([weak, sequence] {
        if (auto timeline = weak.lock()) timeline->cancel(sequence);
    });
    DispatchTime first = Timeline::later(t.currentTime, after);
    t.append(sequence, first,
             Timeline::step(weak, sequence, first, interval, std::make_shared<const RepeatingAction>(std::move(action)),
                            cancel),
             true);
    return *cancel;
}

void TestScheduler::advance(DispatchTimeInterval interval) { timeline_->advance(interval); }

bool TestScheduler::advanceToNext() { return timeline_->advanceToNext(); }

void TestScheduler::run() {
    while (advanceToNext()) {
    }
}

} // namespace Oclund
