/*
 * Checks a URL text in one pass, then records where each part lies as begin and end offsets into
 * the unchanged text. Accessors cut their part out of that text on demand and percent-decode it
 * where the part calls for it. Edits to the path build a new text and parse it again, so the
 * offsets belong to the text they sit beside. Paths and components from callers are
 * percent-encoded before they are joined in, which is what lets those internal parses be
 * dereferenced without a check.
 */
#include "Platform/Foundation/Values/URL.hpp"

#include <charconv>
#include <filesystem>
#include <functional>
#include <system_error>

namespace Foundation {

namespace {
// Characters a path may hold besides the unreserved ones.
constexpr std::string_view pathAllowed = "!$&'()*+,/:;=@";

// Plain ASCII ranges, so the current locale has no effect and bytes above 0x7F do not count as
// letters.
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Characters RFC 3986 lets a URL hold literally ("%" is checked separately).
bool isURLCharacter(char c) {
    static constexpr std::string_view reserved = ":/?#[]@!$&'()*+,;=";
    return isUnreserved(c) || reserved.find(c) != std::string_view::npos;
}

// The caller must have passed `c` through isHex: anything that is not a digit or a-f is computed
// as if it were A-F.
int urlHexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// A path taken from the current directory when it is not absolute.
std::string absolutePath(std::string_view path) {
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        // The error_code overload does not throw; on failure it gives an empty path, and the next
        // step then turns "a" into "/a". An empty `path` gives the current directory with a
        // trailing "/", so the result is never empty and callers may use back().
        std::error_code error;
        std::string current = std::filesystem::current_path(error).string();
        if (current.empty() || current.back() != '/') current.push_back('/');
        absolute = current + absolute;
    }
    return absolute;
}

// A path that does not exist or cannot be examined counts as not a directory, without an
// exception.
bool fileSystemSaysDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}
} // namespace

std::optional<URL> URL::string(std::string_view text) { return parse(std::string(text)); }

// Validation comes first and covers the whole text; the splitting below relies on it. No part is
// decoded here, so an escaped delimiter such as "%2F" or "%3A" does not split anything.
std::optional<URL> URL::parse(std::string text) {
    if (text.empty()) return std::nullopt;
    bool inFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 rejects it,
            // while "%41" passes.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            i += 2;
            continue;
        }
        if (!isURLCharacter(c)) return std::nullopt;
        if (c == '#') {
            // A second "#" is rejected, since a fragment cannot hold one literally.
            if (inFragment) return std::nullopt;
            inFragment = true;
        }
    }

    URL url;
    url.text_ = std::move(text);
    const std::string& s = url.text_;
    std::size_t pos = 0;

    // Whichever delimiter comes first decides. In "a/b:c" the "/" is found before the ":", so
    // there is no scheme and the text is a relative path.
    std::size_t colon = s.find_first_of(":/?#");
    if (colon != std::string::npos && s[colon] == ':' && colon > 0 && isAlpha(s[0])) {
        bool schemeChars = true;
        for (std::size_t i = 1; i < colon; ++i)
            if (!(isAlpha(s[i]) || isDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) schemeChars = false;
        if (schemeChars) {
            url.scheme_ = {0, colon, true};
            pos = colon + 1;
        }
    }

    std::size_t bracketsAllowedFrom = std::string::npos, bracketsAllowedTo = std::string::npos;
    // `pos` is at most s.size(), where compare sees an empty rest instead of throwing.
    if (s.compare(pos, 2, "//") == 0) {
        std::size_t authorityBegin = pos + 2;
        std::size_t authorityEnd = s.find_first_of("/?#", authorityBegin);
        if (authorityEnd == std::string::npos) authorityEnd = s.size();
        std::size_t hostBegin = authorityBegin;
        // The last "@" of the authority ends the user information, so an earlier one belongs to
        // the user or password.
        std::size_t at = s.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
        if (at != std::string::npos && at >= authorityBegin && at < authorityEnd) {
            // The first colon splits user from password, so a password may hold colons: "u:a:b@h"
            // gives "u" and "a:b".
            std::size_t userColon = s.find(':', authorityBegin);
            if (userColon != std::string::npos && userColon < at) {
                url.user_ = {authorityBegin, userColon, true};
                url.password_ = {userColon + 1, at, true};
            } else {
                url.user_ = {authorityBegin, at, true};
            }
            hostBegin = at + 1;
        }
        std::size_t hostEnd;
        std::size_t portColon;
        // Colons inside brackets belong to the host, so the port is looked for only after "]".
        // "[::1]:80" gives the host "::1" and the port 80; anything but ":" or the end of the
        // authority after "]" is rejected.
        if (hostBegin < authorityEnd && s[hostBegin] == '[') {
            std::size_t close = s.find(']', hostBegin);
            if (close == std::string::npos || close >= authorityEnd) return std::nullopt;
            url.host_ = {hostBegin + 1, close, true};
            bracketsAllowedFrom = hostBegin;
            bracketsAllowedTo = close;
            hostEnd = close + 1;
            if (hostEnd != authorityEnd && s[hostEnd] != ':') return std::nullopt;
            portColon = hostEnd;
        } else {
            // The search may run on into the path or query, as with "h/a:b", so a colon beyond the
            // authority is treated as no port.
            portColon = s.find(':', hostBegin);
            if (portColon == std::string::npos || portColon > authorityEnd) portColon = authorityEnd;
            url.host_ = {hostBegin, portColon, true};
        }
        // The digit check comes before from_chars, which would accept a minus sign or stop quietly
        // at the first other character. A number too large for int is reported by from_chars, the
        // rest by the 65535 limit. An empty port, as in "h:", is accepted and leaves port_ absent.
        if (portColon < authorityEnd) {
            std::size_t portBegin = portColon + 1;
            for (std::size_t i = portBegin; i < authorityEnd; ++i)
                if (!isDigit(s[i])) return std::nullopt;
            if (portBegin < authorityEnd) {
                int value = 0;
                auto [end, error] = std::from_chars(s.data() + portBegin, s.data() + authorityEnd, value);
                if (error != std::errc() || value > 65535) return std::nullopt;
                url.port_ = {portBegin, authorityEnd, true};
            }
        }
        pos = authorityEnd;
    }
    // isURLCharacter lets brackets through anywhere; here they are refused except for the pair
    // around the host. Without such a pair both positions are npos, which no index equals.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((s[i] == '[' || s[i] == ']') && i != bracketsAllowedFrom && i != bracketsAllowedTo) return std::nullopt;
    }

    std::size_t pathEnd = s.find_first_of("?#", pos);
    if (pathEnd == std::string::npos) pathEnd = s.size();
    // The path is marked present even when it is empty, so callers of slice(path_) need no check.
    url.path_ = {pos, pathEnd, true};
    // If "#" comes before "?", `pathEnd` stops at the "#" and the "?" is simply part of the
    // fragment.
    if (pathEnd < s.size() && s[pathEnd] == '?') {
        std::size_t queryEnd = s.find('#', pathEnd);
        if (queryEnd == std::string::npos) queryEnd = s.size();
        url.query_ = {pathEnd + 1, queryEnd, true};
        // Moved to the end of the query so that the fragment test below works with or without one.
        pathEnd = queryEnd;
    }
    if (pathEnd < s.size() && s[pathEnd] == '#') url.fragment_ = {pathEnd + 1, s.size(), true};
    return url;
}

// The view points into text_ and must not outlive this URL, which is why accessors return their
// own strings.
std::string_view URL::slice(const Range& range) const {
    return std::string_view(text_).substr(range.begin, range.end - range.begin);
}

URL URL::fileURLWithPath(std::string_view path) {
    std::string absolute = absolutePath(path);
    bool isDirectory = absolute.back() == '/' || fileSystemSaysDirectory(absolute);
    // The path is already absolute here, so the other overload does not consult the current
    // directory again.
    return fileURLWithPath(absolute, isDirectory);
}

URL URL::fileURLWithPath(std::string_view path, bool isDirectory) {
    std::string absolute = absolutePath(path);
    if (isDirectory && absolute.back() != '/') absolute.push_back('/');
    return *parse("file://" + percentEncoded(absolute, pathAllowed));
}

std::optional<std::string> URL::scheme() const {
    if (!scheme_.present) return std::nullopt;
    return std::string(slice(scheme_));
}

std::optional<std::string> URL::host() const {
    if (!host_.present) return std::nullopt;
    return percentDecoded(slice(host_));
}

std::optional<int> URL::port() const {
    if (!port_.present) return std::nullopt;
    int value = 0;
    auto text = slice(port_);
    // The result needs no check, since parse has already accepted these digits and their range.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<std::string> URL::user() const {
    if (!user_.present) return std::nullopt;
    return percentDecoded(slice(user_));
}

std::optional<std::string> URL::password() const {
    if (!password_.present) return std::nullopt;
    return percentDecoded(slice(password_));
}

std::string URL::percentEncodedPath() const { return std::string(slice(path_)); }

std::string URL::path() const {
    // parse has checked the escapes, so the fallback to an empty string is only a formality.
    std::string decoded = percentDecoded(slice(path_)).value_or(std::string());
    if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return decoded;
}

std::optional<std::string> URL::query() const {
    if (!query_.present) return std::nullopt;
    return std::string(slice(query_));
}

std::optional<std::string> URL::fragment() const {
    if (!fragment_.present) return std::nullopt;
    return std::string(slice(fragment_));
}

bool URL::isFileURL() const {
    if (!scheme_.present) return false;
    auto text = slice(scheme_);
    if (text.size() != 4) return false;
    // Setting bit 0x20 lowers an ASCII letter, so "FILE" matches too, though scheme() keeps the
    // case.
    for (std::size_t i = 0; i < 4; ++i)
        if ((text[i] | 0x20) != "file"[i]) return false;
    return true;
}

bool URL::hasDirectoryPath() const {
    auto path = slice(path_);
    return !path.empty() && path.back() == '/';
}

// Decoding comes before splitting, so an escaped slash separates as well: "/a%2Fb" gives "/", "a",
// "b".
std::vector<std::string> URL::pathComponents() const {
    std::string decoded = percentDecoded(slice(path_)).value_or(std::string());
    std::vector<std::string> components;
    if (!decoded.empty() && decoded.front() == '/') components.emplace_back("/");
    std::size_t start = 0;
    // Empty pieces are skipped, so "/a//b/" gives "/", "a", "b". The loop ends once `start` is one
    // past the size.
    while (start <= decoded.size()) {
        std::size_t slash = decoded.find('/', start);
        if (slash == std::string::npos) slash = decoded.size();
        if (slash > start) components.push_back(decoded.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

std::string URL::lastPathComponent() const {
    auto components = pathComponents();
    return components.empty() ? std::string() : components.back();
}

std::string URL::pathExtension() const {
    std::string last = lastPathComponent();
    std::size_t dot = last.rfind('.');
    // A leading dot marks no extension and neither does a final one: ".profile" and "a." give an
    // empty string, "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
    return last.substr(dot + 1);
}

// `path` must already be percent-encoded, because the result of parse is dereferenced unchecked.
// Parsing again matters because a path of another length shifts the query and fragment.
URL URL::withPercentEncodedPath(std::string_view path) const {
    std::string text = text_.substr(0, path_.begin);
    text.append(path);
    text.append(text_, path_.end);
    return *parse(std::move(text));
}

URL URL::appendingPathComponent(std::string_view component) const {
    if (!isFileURL()) return appendingPathComponent(component, false);
    // The file system needs the decoded path and the raw component, not their escaped forms.
    // path() drops a trailing "/", so one is put back before joining.
    std::string candidate = path();
    if (candidate.empty() || candidate.back() != '/') candidate.push_back('/');
    candidate.append(component);
    return appendingPathComponent(component, fileSystemSaysDirectory(candidate));
}

URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    std::string encoded = percentEncoded(component, pathAllowed);
    std::size_t firstNonSlash = encoded.find_first_not_of('/');
    // Leading slashes go, so "/b" added to "/a/" gives "/a/b". A component made only of slashes
    // becomes empty and at most adds the directory slash below.
    encoded.erase(0, firstNonSlash == std::string::npos ? encoded.size() : firstNonSlash);
    if (isDirectory && !encoded.empty() && encoded.back() != '/') encoded.push_back('/');

    std::string path = percentEncodedPath();
    if (encoded.empty()) {
        if (isDirectory && !path.empty() && path.back() != '/') path.push_back('/');
        return withPercentEncodedPath(path);
    }
    if (path.empty()) {
        path = host_.present ? "/" + encoded : encoded;
    } else {
        if (path.back() != '/') path.push_back('/');
        path += encoded;
    }
    return withPercentEncodedPath(path);
}

// Trailing slashes are dropped before the search, so "/a/b/" becomes "/a/b" and then "/a/". An
// empty path and "/" have nothing to remove.
URL URL::deletingLastPathComponent() const {
    std::string path = percentEncodedPath();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path == "/") return withPercentEncodedPath(path);
    std::size_t slash = path.rfind('/');
    // A single relative component such as "a" becomes "./".
    path = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    return withPercentEncodedPath(path);
}

URL URL::appendingPathExtension(std::string_view pathExtension) const {
    std::string path = percentEncodedPath();
    // The directory slash is set aside and put back at the end, so "/a/" with "txt" gives
    // "/a.txt/".
    bool directory = path.size() > 1 && path.back() == '/';
    if (directory) path.pop_back();
    // With no last component to extend, as for "/" or "/a//", the URL comes back unchanged.
    if (path.empty() || path.back() == '/' || pathExtension.empty()) return *this;
    path += '.';
    // "/" is missing from the allowed set, so a slash in the extension becomes "%2F" and cannot
    // start a new component.
    path += percentEncoded(pathExtension, "!$&'()*+,:;=@");
    if (directory) path.push_back('/');
    return withPercentEncodedPath(path);
}

std::string URL::percentEncoded(std::string_view text, std::string_view allowed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isUnreserved(c) || allowed.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            // Where char is signed, a byte above 0x7F is negative and would index outside `digits`
            // after the shift. As unsigned, 0xC3 gives "%C3".
            auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> URL::percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, which is "/". Decoding happens once: "%2541" becomes
        // "%41", because the loop steps past the escape it has read.
        out.push_back(static_cast<char>(urlHexValue(text[i + 1]) * 16 + urlHexValue(text[i + 2])));
        i += 2;
    }
    return out;
}

} // namespace Foundation

std::size_t std::hash<Foundation::URL>::operator()(const Foundation::URL& url) const noexcept {
    // Hashes the same text that operator== compares, so equal URLs have equal hashes.
    return std::hash<std::string>{}(url.absoluteString());
}
