#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// A URL reference as RFC 3986 writes it: scheme, authority (user, password,
// host, port), path, query and fragment. The text given is kept as it was
// written (absoluteString gives it back unchanged); the accessors read the
// parts out of it.
class URL {
public:
    // Reads a URL text. An empty text, a character that may not appear in a
    // URL (space, control, non-ASCII, "<", ">", "\"", "{", "}", "|", "\\",
    // "^", "`"), a "%" not followed by two hexadecimal digits, a bad port or a
    // malformed bracketed host gives nothing. Relative references (no scheme)
    // are accepted.
    static std::optional<URL> string(std::string_view text);

    // A "file" URL for a path on this machine. A relative path is taken from
    // the current directory. A directory URL ends in "/": with `isDirectory`
    // absent, the file system decides.
    static URL fileURLWithPath(std::string_view path);
    static URL fileURLWithPath(std::string_view path, bool isDirectory);

    // The text as written.
    const std::string& absoluteString() const { return text_; }
    std::string description() const { return text_; }

    // The scheme as written (case kept); none for a relative reference.
    std::optional<std::string> scheme() const;
    // The host, percent-decoded, without the brackets of an IPv6 address.
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // The path, percent-decoded, without a trailing "/" (unless it is "/").
    std::string path() const;
    // The path as written, percent escapes kept.
    std::string percentEncodedPath() const;
    // Query and fragment as written, without "?" and "#".
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;

    bool isFileURL() const;
    // Whether the path as written ends in "/".
    bool hasDirectoryPath() const;

    // The decoded path split at "/", with "/" first for an absolute path.
    std::vector<std::string> pathComponents() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;

    // The URL with `component` added to its path as one more path component:
    // one "/" between them, characters that may not appear in a path
    // percent-encoded ("/" is kept as a separator). Query and fragment stay.
    // A directory URL ends in "/"; for a file URL with `isDirectory` absent,
    // the file system decides.
    URL appendingPathComponent(std::string_view component) const;
    URL appendingPathComponent(std::string_view component, bool isDirectory) const;
    // The URL without its last path component (ending in "/").
    URL deletingLastPathComponent() const;
    // The last path component with "." and the extension added.
    URL appendingPathExtension(std::string_view pathExtension) const;

    // Percent-encodes every byte outside the unreserved characters and `allowed`.
    static std::string percentEncoded(std::string_view text, std::string_view allowed);
    // Decodes "%XY" escapes; nothing when an escape is malformed.
    static std::optional<std::string> percentDecoded(std::string_view text);

    friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

private:
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool present = false;
    };

    // A record that lists its keys (CodingKeys) starts blank and has every
    // member decoded into it; no blank URL is seen anywhere else.
    template <class T>
    friend class CodingKeys;
    URL() = default;
    static std::optional<URL> parse(std::string text);
    std::string_view slice(const Range& range) const;
    URL withPercentEncodedPath(std::string_view path) const;

    std::string text_;
    Range scheme_, user_, password_, host_, port_, path_, query_, fragment_;
};

} // namespace Foundation

template <>
struct std::hash<Foundation::URL> {
    std::size_t operator()(const Foundation::URL& url) const noexcept;
};
