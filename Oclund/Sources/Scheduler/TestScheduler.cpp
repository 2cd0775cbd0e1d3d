#include "Oclund/Sources/Scheduler/TestScheduler.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <deque>
#include <map>
#include <unordered_map>
#include <utility>

namespace Oclund {

// The pending entries, kept in entry order (time, then sequence) in a map, so
// that each step finds the next entry in O(log n). The list of the model this
// follows is re-sorted at the start of each pass of an advance; entries added
// since the last pass stand at its end in the order they were added. Only
// advanceToNext() can tell these apart, so every entry carries the stamp of
// its adding, and the timeline remembers the last stamp at the last pass and
// the keys added since, in order.
struct TestScheduler::Timeline : std::enable_shared_from_this<TestScheduler::Timeline> {
    using Key = std::pair<std::uint64_t, std::uint64_t>; // time, sequence
    struct Entry {
        Action action;
        std::uint64_t stamp;
        bool repeating;
    };

    std::uint64_t lastSequence = 0;
    DispatchTime currentTime = DispatchTime(1);
    std::map<Key, Entry> entries;
    std::uint64_t lastStamp = 0;
    std::uint64_t settledStamp = 0; // entries stamped up to this were there at the last pass
    std::size_t settledCount = 0;
    std::deque<Key> recent; // keys added since the last pass; may hold keys that have gone
    std::unordered_map<std::uint64_t, std::uint64_t> repeatingAt; // sequence -> time of its pending occurrence

    void append(std::uint64_t sequence, DispatchTime time, Action action, bool repeating) {
        Key key{time.uptimeNanoseconds, sequence};
        entries.emplace(key, Entry{std::move(action), ++lastStamp, repeating});
        recent.push_back(key);
        if (repeating) repeatingAt[sequence] = key.first;
    }

    // Takes the entry out; returns its action.
    Action remove(std::map<Key, Entry>::iterator it) {
        if (it->second.stamp <= settledStamp) --settledCount;
        if (it->second.repeating) repeatingAt.erase(it->first.second);
        Action action = std::move(it->second.action);
        entries.erase(it);
        return action;
    }

    // The start of a pass: every pending entry is in entry order now.
    void settle() {
        settledStamp = lastStamp;
        settledCount = entries.size();
        recent.clear();
    }

    static DispatchTime later(DispatchTime time, DispatchTimeInterval delay) {
        auto nanos = delay.totalNanoseconds();
        if (nanos && *nanos < 0) return time;
        return time + delay;
    }

    void cancel(std::uint64_t sequence) {
        auto pending = repeatingAt.find(sequence);
        if (pending == repeatingAt.end()) return;
        auto it = entries.find(Key{pending->second, sequence});
        if (it == entries.end()) {
            repeatingAt.erase(pending);
            return;
        }
        Action dropped = remove(it); // destroyed here, after the timeline is consistent again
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
                Action action = remove(entries.begin());
                action();
            }
        }
    }

    bool advanceToNext() {
        if (entries.empty()) return false;
        std::uint64_t time = 0;
        if (settledCount > 0) {
            // The earliest of those sorted at the last pass. Entries added
            // since are skipped; the advance below settles them, so each is
            // skipped at most once.
            for (auto& [key, entry] : entries) {
                if (entry.stamp <= settledStamp) {
                    time = key.first;
                    break;
                }
            }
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
