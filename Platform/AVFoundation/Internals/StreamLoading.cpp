/*
 * Turns a stream's address into Facts: its duration, its picture size and the addresses its
 * pictures are read from. The outer fetch makes a shared Fetch and hands it to step, which
 * requests the address and, once the answer arrives, tells a media file, a master playlist and a
 * media playlist apart. parsePlaylist reads the text and resolve makes the listed addresses
 * absolute; a master playlist sends control through step a second time. Results and errors leave
 * through Fetch::finish, and the Fetch's mutex guards the callback, the cancelled flag and the
 * running task, which the cancelling function shares.
 */
#include "Platform/AVFoundation/Internals/StreamLoading.hpp"

#include "Platform/Foundation/Networking/URLSession.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace AVFoundation::StreamLoading {

namespace {

constexpr const char* errorDomain = "AVFoundationErrorDomain";

// The value of attribute `name` in an attribute list (NAME=value,NAME="quoted, value",...).
std::optional<std::string> attribute(std::string_view list, std::string_view name) {
    // `at` is the start of the current name. With CODECS="a,b",RESOLUTION=640x360 the quoted
    // branch looks for the closing quote, so the comma inside the quotes does not split the value,
    // and the next round starts at RESOLUTION.
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t equals = list.find('=', at);
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = list.substr(at, equals - at);
        std::size_t end = equals + 1;
        std::string value;
        if (end < list.size() && list[end] == '"') {
            const std::size_t close = list.find('"', end + 1);
            if (close == std::string_view::npos) return std::nullopt;
            value = std::string(list.substr(end + 1, close - end - 1));
            end = close + 1;
        } else {
            const std::size_t comma = list.find(',', end);
            value = std::string(list.substr(end, comma == std::string_view::npos ? list.size() - end : comma - end));
            end = comma == std::string_view::npos ? list.size() : comma;
        }
        if (key == name) return value;
        at = end < list.size() && list[end] == ',' ? end + 1 : end;
        // After a quoted value only a comma or the end of the list may follow. Otherwise `at` did
        // not get past a comma, and the search gives up rather than take the rest for a name.
        if (at == end && at < list.size()) return std::nullopt; // junk after a quoted value
    }
    return std::nullopt;
}

// Gives a zero size, not an error, when RESOLUTION is missing or malformed, so a playlist stays
// readable without it.
UIKit::CGSize resolutionOf(std::string_view attributes) {
    const auto text = attribute(attributes, "RESOLUTION");
    if (!text) return {};
    const std::size_t x = text->find('x');
    if (x == std::string::npos) return {};
    int width = 0, height = 0;
    const char* begin = text->data();
    const auto w = std::from_chars(begin, begin + x, width);
    const auto h = std::from_chars(begin + x + 1, begin + text->size(), height);
    // Both numbers must use up their whole side of the x: 640x360 gives 640 by 360, while 640x360p
    // leaves a character over and gives zero. from_chars accepts a minus sign, hence the test for
    // positive values.
    if (w.ec != std::errc() || w.ptr != begin + x || h.ec != std::errc() || h.ptr != begin + text->size() ||
        width <= 0 || height <= 0)
        return {};
    return {static_cast<UIKit::CGFloat>(width), static_cast<UIKit::CGFloat>(height)};
}

// A segment's duration, "<seconds>[,title]", in microseconds.
std::optional<std::int64_t> segmentMicroseconds(std::string_view value) {
    // strtod needs a terminated string, which a view into the playlist is not, so the part before
    // the comma is copied. "9.009,title" becomes 9009000.
    const std::string number(value.substr(0, value.find(',')));
    if (number.empty()) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(number.c_str(), &end);
    // strtod also reads "inf" and "nan", which isfinite turns away. The ceiling of one day keeps
    // the product far inside what llround can return and slows the growth of the playlist's total.
    if (end != number.c_str() + number.size() || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
        return std::nullopt;
    return std::llround(seconds * 1e6);
}

Foundation::Error mediaError(long code, std::string description) {
    return Foundation::Error(errorDomain, code, std::move(description));
}

// The address is asked first, then the declared type, then the text itself, so a playlist served
// under a plain name or a wrong type is still noticed. The byte order mark is allowed here because
// parsePlaylist skips it too.
bool looksLikePlaylist(const Foundation::URL& url, const std::optional<Foundation::HTTPURLResponse>& response,
                       const std::string& body) {
    const std::string extension = url.pathExtension();
    if (extension == "m3u8" || extension == "m3u") return true;
    if (response)
        if (auto type = response->mimeType(); type && type->find("mpegurl") != std::string::npos) return true;
    return body.starts_with("#EXTM3U") || body.starts_with("\xEF\xBB\xBF#EXTM3U");
}

// One fetch in flight: the task of the playlist being read now, and whether
// the fetch was cancelled.
struct Fetch {
    std::mutex mutex;
    std::shared_ptr<Foundation::URLSessionTask> task;
    bool cancelled = false;
    std::function<void(tl::expected<Facts, Foundation::Error>)> done;

    // Delivers the outcome at most once: the callback is taken out of `done`, so a second call
    // finds nothing to run. After a cancellation the result is dropped.
    void finish(tl::expected<Facts, Foundation::Error> result) {
        std::function<void(tl::expected<Facts, Foundation::Error>)> callback;
        {
            std::lock_guard guard(mutex);
            if (cancelled) return;
            callback = std::exchange(done, nullptr);
            task.reset();
        }
        // Called with the mutex released, since the callback may call the cancelling function,
        // which locks the same mutex.
        if (callback) callback(std::move(result));
    }
};

// Fetches one address; a master playlist leads to its first variant (once:
// `variantOf` is set while a variant is read).
void step(const std::shared_ptr<Fetch>& fetch, const Foundation::URL& url, std::optional<UIKit::CGSize> variantOf) {
    Foundation::URLRequest request(url);
    auto task = Foundation::URLSession::shared()->dataTask(
        request,
        [fetch, url, variantOf](std::optional<Foundation::Data> data, std::optional<Foundation::HTTPURLResponse> response,
                                std::optional<Foundation::Error> error) {
            if (error) {
                fetch->finish(tl::unexpected(*error));
                return;
            }
            // No response counts as status 0 and therefore fails the range test below.
            const int status = response ? response->statusCode() : 0;
            if (status < 200 || status > 299) {
                fetch->finish(tl::unexpected(mediaError(
                    static_cast<long>(AVErrorCode::unknown),
                    "The media server answered " + std::to_string(status) + " for " + url.absoluteString())));
                return;
            }
            const std::string body = data ? data->toString() : std::string();
            if (!looksLikePlaylist(url, response, body)) {
                // A media file plays without a known length; its pictures come from the file.
                fetch->finish(Facts{CMTime::invalid(), {}, {PictureFeed::Part{url, 0, 0}}});
                return;
            }
            auto playlist = parsePlaylist(body);
            if (!playlist) {
                fetch->finish(tl::unexpected(
                    mediaError(static_cast<long>(AVErrorCode::fileFormatNotRecognized),
                               "The playlist " + url.absoluteString() + " cannot be read: " + playlist.error())));
                return;
            }
            // Refusing a master inside a master bounds the chain at two requests, so playlists
            // that name each other cannot loop.
            if (playlist->isMaster) {
                if (variantOf) {
                    fetch->finish(tl::unexpected(
                        mediaError(static_cast<long>(AVErrorCode::fileFormatNotRecognized),
                                   "The variant " + url.absoluteString() + " is a master playlist itself")));
                    return;
                }
                // front() has an element to give: parsePlaylist sets isMaster only when there are
                // variants.
                const Variant& first = playlist->variants.front();
                const auto resolved = resolve(url.absoluteString(), first.uri);
                auto next = resolved ? Foundation::URL::string(*resolved) : std::nullopt;
                if (!next) {
                    fetch->finish(tl::unexpected(mediaError(static_cast<long>(AVErrorCode::fileFormatNotRecognized),
                                                            "The playlist " + url.absoluteString() +
                                                                " names a variant with a bad address: " + first.uri)));
                    return;
                }
                step(fetch, *next, first.resolution);
                return;
            }
            Facts facts;
            // The time is a count of microseconds over a scale of 1000000, so 12012000 stands for
            // 12.012 seconds. Without an end mark the sum covers just the segments listed so far,
            // so it is not reported as the duration.
            facts.duration = playlist->ended ? CMTime::make(playlist->microseconds, 1'000'000) : CMTime::invalid();
            facts.naturalSize = variantOf.value_or(UIKit::CGSize());
            // Start times are summed as whole microseconds and turned into seconds only when
            // stored, so rounding errors do not pile up. Segments of 9.009, 9.009 and 3.003
            // seconds start at 0, 9.009 and 18.018.
            std::int64_t start = 0;
            for (std::size_t i = 0; i < playlist->segments.size(); ++i) {
                const auto resolved = resolve(url.absoluteString(), playlist->segments[i]);
                auto address = resolved ? Foundation::URL::string(*resolved) : std::nullopt;
                // One unreadable address fails the whole stream; skipping the segment would leave
                // a gap in the pictures.
                if (!address) {
                    fetch->finish(tl::unexpected(mediaError(static_cast<long>(AVErrorCode::fileFormatNotRecognized),
                                                            "The playlist " + url.absoluteString() +
                                                                " names a segment with a bad address: " +
                                                                playlist->segments[i])));
                    return;
                }
                const std::int64_t length = playlist->segmentMicroseconds[i];
                facts.parts.push_back({*address, static_cast<double>(start) / 1e6, static_cast<double>(length) / 1e6});
                start += length;
            }
            fetch->finish(facts);
        },
        Dispatch::DispatchQueue::main());
    {
        std::lock_guard guard(fetch->mutex);
        // Cancellation may have come before this task was stored, for instance between the master
        // playlist and its variant. The task is then never started. Testing the flag and storing
        // the task under one lock leaves no moment in which a cancellation misses both.
        if (fetch->cancelled) return;
        fetch->task = task;
    }
    task->resume();
}

} // namespace

// Reads line by line, holding at most one pending entry: a tag fills pendingSegment or
// pendingVariant, and the next address line empties it. "#EXTINF:9.009," then a.ts,
// "#EXTINF:3.003," then b.ts, and "#EXT-X-ENDLIST" give two segments, 12012000 microseconds and
// ended set.
tl::expected<Playlist, std::string> parsePlaylist(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    Playlist playlist;
    std::optional<std::int64_t> pendingSegment;
    std::optional<UIKit::CGSize> pendingVariant;
    int number = 0;
    bool first = true;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line may lack a newline; the rest of the text is then consumed whole, which
        // ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // Counted before blank lines are skipped, so the numbers in the errors match the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = " (line " + std::to_string(number) + ")";
        if (first) {
            if (line != "#EXTM3U") return tl::unexpected(std::string("it does not start with #EXTM3U"));
            first = false;
            continue;
        }
        if (line.empty()) continue;
        if (line.starts_with("#EXTINF:")) {
            if (pendingSegment || pendingVariant) return tl::unexpected(std::string("#EXTINF without an address before it" + where));
            pendingSegment = segmentMicroseconds(line.substr(8));
            if (!pendingSegment) return tl::unexpected(std::string("a segment's duration is not a number of seconds" + where));
        } else if (line.starts_with("#EXT-X-STREAM-INF:")) {
            if (pendingSegment || pendingVariant) return tl::unexpected(std::string("#EXT-X-STREAM-INF without an address before it" + where));
            // This is set even without a RESOLUTION, because resolutionOf then gives a zero size;
            // the address that follows is still known to be a variant's.
            pendingVariant = resolutionOf(line.substr(18));
        } else if (line == "#EXT-X-ENDLIST") {
            playlist.ended = true;
        } else if (line.front() == '#') {
            // The pending entry is kept, so other tags may stand between #EXTINF and its address.
            // This test must come after the tags handled above, which begin with the same
            // character.
            continue; // other tags and comments
        } else if (pendingSegment) {
            // The address and its duration are added together, because step looks up both lists
            // with one index.
            playlist.segments.emplace_back(line);
            playlist.segmentMicroseconds.push_back(*pendingSegment);
            playlist.microseconds += *std::exchange(pendingSegment, std::nullopt);
        } else if (pendingVariant) {
            playlist.variants.push_back({std::string(line), *std::exchange(pendingVariant, std::nullopt)});
        } else {
            return tl::unexpected(std::string("an address without #EXTINF or #EXT-X-STREAM-INF" + where));
        }
    }
    if (first) return tl::unexpected(std::string("it is empty"));
    if (pendingSegment || pendingVariant) return tl::unexpected(std::string("the last entry has no address"));
    if (!playlist.segments.empty() && !playlist.variants.empty())
        return tl::unexpected(std::string("it mixes segments and variants"));
    if (playlist.segments.empty() && playlist.variants.empty()) return tl::unexpected(std::string("it lists no segment and no variant"));
    // The two tests above leave one of the lists filled and the other empty, so this flag alone
    // tells which.
    playlist.isMaster = !playlist.variants.empty();
    return playlist;
}

// Setting a URL on a handle that already holds one makes libcurl read the new one relative to it,
// so the base must go in first. A base path /live/main.m3u8 with the reference seg1.ts gives
// /live/seg1.ts; an absolute reference replaces the base.
std::optional<std::string> resolve(const std::string& base, const std::string& reference) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
    // libcurl allocated the text, so it is copied and then given back with curl_free.
    std::string resolved(text);
    curl_free(text);
    return resolved;
}

std::function<void()> fetch(const Foundation::URL& url, std::function<void(tl::expected<Facts, Foundation::Error>)> done) {
    auto state = std::make_shared<Fetch>();
    // `done` must be in place before step starts a request whose completion uses it.
    state->done = std::move(done);
    step(state, url, std::nullopt);
    return [state] {
        // The task is taken out under the lock but cancelled after it, so that a completion run
        // from within cancel() can lock the mutex in finish. A second call, or one after the end,
        // finds no task and does nothing.
        std::shared_ptr<Foundation::URLSessionTask> task;
        {
            std::lock_guard guard(state->mutex);
            state->cancelled = true;
            state->done = nullptr;
            task = std::exchange(state->task, nullptr);
        }
        if (task) task->cancel();
    };
}

} // namespace AVFoundation::StreamLoading
