/*
 * Holds the parts of the HTTP client that need no network library: checking, encoding and joining
 * URLs, shaping the request that follows a redirect, reading cookies out of a jar, and the handle
 * side of a pumped request. A transport calls ValidateRequest before it sends, and asks IsRedirect
 * and Redirected for the next hop of an exchange. The jar stores raw cookie-file lines and parses
 * them only when asked for cookies. A WebRequest shares its State with the transport, and the
 * accessors show the response only once the state is marked done.
 */
#include "engine/platform/Http.h"

#include <fmt/format.h>

#include <cstdlib>

#include "engine/platform/Encoding.h"
#include "engine/platform/detail/HttpState.h"

namespace engine {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The characters HTTP allows in a method or header name. Space, ":" and control characters are not
// among them, so a name cannot run into its value or onto another line.
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsTokenChar(c)) return false;
    }
    return true;
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length of 3 matters: without it the view would end at the NUL and that
    // character would go unnoticed.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Empty fields are kept, so a field's position stays meaningful: "a\t\tb" gives "a", "" and "b".
// An empty line gives one empty field. The views point into the caller's text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, char c) {
    // char may be signed, and a negative value would index outside kHex. Byte 0xE9 gives 14 and 9,
    // hence "%E9".
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// Characters a path segment keeps as they are: unreserved, sub-delimiters, ":" and "@".
bool IsSegmentChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // "/", "?", "#" and "%" are left out on purpose: inside a segment they are data, and raw they
    // would end the path or start an escape.
    return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

// Characters no part of a URL carries raw.
bool NeedsEscapeAnywhere(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Non-ASCII text is escaped byte by byte, so a two-byte UTF-8 character becomes two escapes.
    // "%" is not listed because only the caller can tell whether it starts an escape.
    return byte <= 0x20 || byte >= 0x7F ||
           std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
}

// "scheme://authority", lower-cased, or empty for something that is not an absolute URL.
std::string Origin(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const auto end = url.find_first_of("/?#", scheme + 3);
    std::string origin(url.substr(0, end));
    for (char& c : origin) c = Lower(c);
    // Credentials in the authority are not part of the origin.
    const auto at = origin.rfind('@');
    if (at != std::string::npos && at > scheme) origin.erase(scheme + 3, at - scheme - 2);
    return origin;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string RedactUrl(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const auto hostStart = scheme + 3;
    const auto authorityEnd = url.find_first_of("/?#", hostStart);
    // With nothing after the authority, authorityEnd is npos; the length is then huge and substr
    // cuts it to what is left.
    const std::string_view authority = url.substr(hostStart, authorityEnd - hostStart);
    // The last "@" is the one before the host, so a password that itself holds a raw "@" is hidden
    // whole.
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    std::string redacted(url.substr(0, hostStart));
    redacted += "***";
    // The "@" itself is copied along with the host and the rest of the URL.
    redacted += url.substr(hostStart + at);
    return redacted;
}

bool IsWellFormedHttpUrl(std::string_view url) {
    std::size_t hostStart = 0;
    if (StartsWithIgnoreCase(url, "http://")) {
        hostStart = 7;
    } else if (StartsWithIgnoreCase(url, "https://")) {
        hostStart = 8;
    } else {
        return false;
    }
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    const auto authorityEnd = url.find_first_of("/?#", hostStart);
    std::string_view authority = url.substr(hostStart, authorityEnd - hostStart);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // The host, then an optional ":port" of digits ("[v6]:port" for an IPv6 address).
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        // Refuses an unclosed bracket and an empty "[]".
        if (close == std::string_view::npos || close == 1) return false;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
        if (!port.empty() && !port.starts_with(':')) return false;
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        // port keeps its ":" so that "host:" can be told from "host": the first leaves an empty
        // port after the colon is removed and is refused, the second skips the check.
        port = authority.substr(colon);
    }
    if (host.empty()) return false;
    if (!port.empty()) {
        port.remove_prefix(1);
        if (port.empty() || port.size() > 5) return false;
        // This also refuses an IPv6 address without brackets, such as "a::1": the split is at the
        // first colon, and the port part still holds another.
        for (char c : port) {
            if (c < '0' || c > '9') return false;
        }
    }
    return true;
}

std::string EncodeUrlCharacters(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        // A "%" that does not start an escape is a literal one.
        const bool strayPercent =
            c == '%' && !(i + 2 < url.size() && IsHexDigit(url[i + 1]) && IsHexDigit(url[i + 2]));
        // "%20" passes through unchanged, while "100%" becomes "100%25", so encoding the result
        // again changes nothing.
        if (NeedsEscapeAnywhere(c) || strayPercent) {
            AppendEscaped(out, c);
        } else {
            out += c;
        }
    }
    return out;
}

std::string JoinUrlPath(std::string_view baseUrl, std::string_view relativePath) {
    std::string base = EncodeUrlCharacters(baseUrl);
    // The path goes before any query or fragment of the base.
    const auto scheme = base.find("://");
    const auto tailAt = base.find_first_of("?#", scheme == std::string::npos ? 0 : scheme + 3);
    std::string tail;
    if (tailAt != std::string::npos) {
        tail = base.substr(tailAt);
        base.resize(tailAt);
    }
    std::string joined = std::move(base);
    std::size_t start = 0;
    // "<=" together with start = end + 1 ends the loop: after the last segment, start is one past
    // the size.
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string_view segment = relativePath.substr(start, end - start);
        if (!segment.empty()) {
            if (joined.empty() || joined.back() != '/') joined += '/';
            for (char c : segment) {
                if (IsSegmentChar(c)) {
                    joined += c;
                } else {
                    AppendEscaped(joined, c);
                }
            }
        }
        start = end + 1;
    }
    return joined + tail;
}

namespace http_detail {

bool IsRedirect(int32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Starts from a full copy, so the time limit and body limit carry over to the next hop. A 307 or
// 308 keeps the method and body; a 303 turns all but HEAD into GET, and a 301 or 302 does so only
// for POST.
HttpRequest Redirected(const HttpRequest& from, int32_t status, std::string location) {
    HttpRequest next = from;
    next.url = std::move(location);
    const bool toGet = (status == 303 && from.method != "HEAD") ||
                       ((status == 301 || status == 302) && from.method == "POST");
    const bool otherOrigin = Origin(from.url) != Origin(next.url);
    if (toGet) {
        next.method = "GET";
        next.body.clear();
    }
    // Two separate reasons remove a header: the body it describes is gone, or it holds credentials
    // and the origin changed. Authorization is on both lists, so it is also dropped on the same
    // origin when the body goes.
    std::erase_if(next.headers, [&](const auto& header) {
        const std::string_view name = header.first;
        // Content-Length above all: a server that honours it would wait for a body that never
        // comes. The digest and the signature over it were of that body too.
        const bool aboutTheBody = StartsWithIgnoreCase(name, "Content-") ||
                                  EqualsIgnoreAsciiCase(name, "Transfer-Encoding") ||
                                  EqualsIgnoreAsciiCase(name, "Digest") ||
                                  EqualsIgnoreAsciiCase(name, "Authorization") ||
                                  EqualsIgnoreAsciiCase(name, "Expect");
        const bool credentials = EqualsIgnoreAsciiCase(name, "Authorization") ||
                                 EqualsIgnoreAsciiCase(name, "Proxy-Authorization") ||
                                 EqualsIgnoreAsciiCase(name, "Cookie");
        return (toGet && aboutTheBody) || (otherOrigin && credentials);
    });
    return next;
}

// Returns an empty string when the request may be sent, otherwise the error text. Messages use the
// redacted URL and leave out header values.
std::string ValidateRequest(const HttpRequest& request) {
    if (request.url.empty()) return "HTTP request without a URL";
    const std::string shown = RedactUrl(request.url);
    if (HasLineBreakOrNul(request.url)) {
        // Encoding the URL here keeps its line break from splitting the message as well.
        return fmt::format("malformed URL '{}': it contains a line break",
                           EncodeUrlCharacters(shown));
    }
    if (!IsToken(request.method)) {
        return fmt::format("invalid HTTP method '{}' for {}", request.method, shown);
    }
    for (const auto& [name, value] : request.headers) {
        if (!IsToken(name)) return fmt::format("invalid HTTP header name '{}' for {}", name, shown);
        // A line break in a value would end the header early and turn the remainder into another
        // header line.
        if (HasLineBreakOrNul(value)) {
            return fmt::format("invalid value of HTTP header '{}' for {}: it contains a line break",
                               name, shown);
        }
    }
    return {};
}

std::string_view TrimHeaderSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Line endings are trimmed only at the back, where a raw header line carries its CR LF. The
    // result is a view into the caller's text.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Describe(const HttpRequest& request) {
    return fmt::format("{} {}", request.method, RedactUrl(request.url));
}

}  // namespace http_detail

// Returns a copy of the first match. Repeated headers, such as several Set-Cookie lines, must be
// read from the headers list.
std::optional<std::string> HttpResponse::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoreAsciiCase(key, name)) return value;
    }
    return std::nullopt;
}

std::vector<Cookie> CookieJar::cookies() const {
    std::vector<Cookie> result;
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
        std::string_view text = line;
        Cookie cookie;
        constexpr std::string_view kHttpOnly = "#HttpOnly_";
        // This test must come before the one for "#", or HttpOnly cookies would be skipped as
        // comments.
        if (text.substr(0, kHttpOnly.size()) == kHttpOnly) {
            cookie.httpOnly = true;
            text.remove_prefix(kHttpOnly.size());
        } else if (!text.empty() && text.front() == '#') {
            continue;
        }
        const auto fields = SplitTabs(text);
        if (fields.size() < 6) continue;
        cookie.domain = std::string(fields[0]);
        cookie.includeSubdomains = fields[1] == "TRUE";
        cookie.path = std::string(fields[2]);
        cookie.secure = fields[3] == "TRUE";
        // Text that is not a number reads as 0, the same as a session cookie.
        cookie.expires = std::strtoll(std::string(fields[4]).c_str(), nullptr, 10);
        cookie.name = std::string(fields[5]);
        // A line with only six fields is a cookie with an empty value.
        if (fields.size() > 6) cookie.value = std::string(fields[6]);
        result.push_back(std::move(cookie));
    }
    return result;
}

// Counts the cookies that parse, not the stored lines. cookies() takes the mutex, which is not
// recursive, so it must not be held here.
std::size_t CookieJar::size() const {
    return cookies().size();
}

void CookieJar::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::vector<std::string> CookieJar::ExportLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// Replaces the whole contents without merging. Lines are not checked: those that cookies() skips
// are still exported.
void CookieJar::ImportLines(std::vector<std::string> lines) {
    std::lock_guard lock(mutex_);
    lines_ = std::move(lines);
}

// The running transfer shares ownership of the state, so letting go of the pointer alone would not
// stop it.
WebRequest::~WebRequest() {
    if (state_ && !isDone()) Abort();
}

// The source is left without a state and then behaves like a default-constructed request.
WebRequest::WebRequest(WebRequest&& other) noexcept : state_(std::move(other.state_)) {}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    // Without this check, assigning a running request to itself would abort it.
    if (this != &other) {
        if (state_ && !isDone()) Abort();
        state_ = std::move(other.state_);
    }
    return *this;
}

bool WebRequest::isDone() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

// A reference taken before the request is done refers to a shared empty response and never fills
// in, so call again afterwards. One taken when done lives in the state and must not outlive it.
const HttpResponse& WebRequest::response() const {
    static const HttpResponse pending;
    static const HttpResponse none = [] {
        HttpResponse response;
        response.error = "no request was started";
        return response;
    }();
    if (!state_) return none;
    std::lock_guard lock(state_->mutex);
    return state_->done ? state_->response : pending;
}

int32_t WebRequest::statusCode() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->done ? state_->response.statusCode : 0;
}

std::string WebRequest::error() const {
    if (!state_) return "no request was started";
    std::lock_guard lock(state_->mutex);
    // Empty while the request is still running too, so check isDone() before reading it as
    // success.
    return state_->done ? state_->response.error : std::string();
}

const std::string& WebRequest::url() const {
    static const std::string none;
    // The URL as first requested: redirect hops work on their own copies of the request.
    return state_ ? state_->request.url : none;
}

}  // namespace engine
