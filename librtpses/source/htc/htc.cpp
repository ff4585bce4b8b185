// The small HTTP client: URL decoding, request building, the answer's header and the body readers.
#include "htc.h"

#include "htc_base64.h"
#include "htc_md.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t kDefaultConnectTimeoutMs = 30000;
constexpr int32_t kDefaultSendTimeoutMs = 3000;
constexpr int32_t kDefaultRecvTimeoutMs = 10000;
constexpr int32_t kDefaultRedirectLimit = 16;

enum : int32_t {
    kStateNone = 0,
    kStateHttpDirect = 1,
    kStateHttpProxy = 2,
    kStateHttpsDirect = 3,
    kStateHttpsProxy = 4,
};

struct ProxyEntry {
    uint16_t port;
    char host[HTC_HOST_MAX_CHARS + 1];
};

// Index 0 http, 1 https; guarded by the module lock.
ProxyEntry g_proxies[2];

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[i]) != lowerAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithNoCase(a, b);
}

std::string lowerCopy(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower;
}

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.' || c == '_';
}

uint16_t defaultPort(uint16_t scheme) {
    return scheme == HTC_SCHEME_HTTPS ? 443 : 80;
}

// The magic is read atomically: htc_ForceDisconnect may check it from another thread.
bool isSetUp(htc_context* context) {
    return std::atomic_ref<uint32_t>(context->magic).load() == HTC_MAGIC;
}

void resetRequestState(htc_context* context) {
    context->content_length = -1;
    context->body_reader = nullptr;
    context->header_lines = nullptr;
    context->header_write_pos = 0;
    context->recv_read_pos = 0;
    context->recv_end = 0;
    context->body_received = 0;
    context->chunk_count = 0;
    context->body_ended = 0;
}

void closeConnection(htc_context* context) {
    if (context->tcp.descriptor >= 0) {
        htc_md_tcp_close(&context->tcp);
    }
    context->connection_state = kStateNone;
    context->body_reader = nullptr;
}

bool usesTls(const htc_context* context) {
    return context->connection_state == kStateHttpsDirect || context->connection_state == kStateHttpsProxy;
}

int32_t ioSend(htc_context* context, const void* data, int32_t length) {
    if (usesTls(context)) {
        return htc_md_ssl_send(&context->ssl, data, length);
    }
    return htc_md_tcp_send(&context->tcp, data, length);
}

int32_t ioSendText(htc_context* context, std::string_view text) {
    return ioSend(context, text.data(), static_cast<int32_t>(text.size()));
}

int32_t ioRecv(htc_context* context, void* buffer, int32_t size) {
    if (usesTls(context)) {
        return htc_md_ssl_recv(&context->ssl, buffer, size);
    }
    return htc_md_tcp_recv(&context->tcp, buffer, size);
}

// Next byte of the answer, refilling the receive buffer 512 bytes at a time; -41 once the peer closed.
int32_t nextByte(htc_context* context, char* byte) {
    if (context->recv_read_pos >= context->recv_end) {
        const int32_t got = ioRecv(context, context->recv_buffer, HTC_RECV_BUFFER_BYTES);
        if (got < 0) {
            return got;
        }
        if (got == 0) {
            return HTC_ERR_CLOSED;
        }
        context->recv_read_pos = 0;
        context->recv_end = got;
    }
    *byte = static_cast<char>(context->recv_buffer[context->recv_read_pos++]);
    return HTC_OK;
}

int32_t decodeUrl(const char* text, htc_url* url) {
    const char* p = text;
    uint16_t scheme = 0;
    if (startsWithNoCase(p, "http:")) {
        scheme = HTC_SCHEME_HTTP;
        p += 5;
    } else if (startsWithNoCase(p, "https:")) {
        scheme = HTC_SCHEME_HTTPS;
        p += 6;
    } else {
        return HTC_ERR_BAD_URL;
    }
    if (p[0] != '/' || p[1] != '/') {
        return HTC_ERR_BAD_URL;
    }
    p += 2;
    const char* host_start = p;
    if (*p == '[') {
        ++p;
        while (hexValue(*p) >= 0 || *p == ':') {
            ++p;
        }
        if (*p != ']' || p == host_start + 1) {
            return HTC_ERR_BAD_URL;
        }
        ++p;
    } else {
        while (isHostChar(*p)) {
            ++p;
        }
        if (p == host_start) {
            return HTC_ERR_BAD_URL;
        }
    }
    const char* host_end = p;
    uint32_t port = defaultPort(scheme);
    if (*p == ':') {
        ++p;
        uint32_t value = 0;
        const char* digits = p;
        while (isDigit(*p)) {
            value = value * 10 + static_cast<uint32_t>(*p - '0');
            if (value > 65535) {
                return HTC_ERR_BAD_URL;
            }
            ++p;
        }
        if (p == digits || value == 0) {
            return HTC_ERR_BAD_URL;
        }
        port = value;
    }
    if (*p != '/' && *p != '\0') {
        return HTC_ERR_BAD_URL;
    }
    const char* path_start = p;
    const char* path_end = path_start + std::strcspn(path_start, "?#");
    const char* last_segment_start = path_start;
    for (const char* q = path_start; q < path_end; ++q) {
        if (*q == '/') {
            last_segment_start = q + 1;
        }
    }
    url->scheme = scheme;
    url->port = static_cast<uint16_t>(port);
    url->host_start = host_start;
    url->host_end = host_end;
    url->path_start = path_start;
    url->last_segment_start = last_segment_start;
    url->path_end = path_end;
    url->text_end = path_start + std::strlen(path_start);
    return HTC_OK;
}

std::string_view hostOf(const htc_url& url) {
    return {url.host_start, static_cast<size_t>(url.host_end - url.host_start)};
}

// The directory of a path: up to the start of its last segment; an empty path counts as "/".
std::string_view directoryOf(const htc_url& url) {
    if (url.last_segment_start == url.path_start) {
        return "/";
    }
    return {url.path_start, static_cast<size_t>(url.last_segment_start - url.path_start)};
}

bool sameOrigin(const char* a, const char* b) {
    htc_url first{};
    htc_url second{};
    if (decodeUrl(a, &first) != HTC_OK || decodeUrl(b, &second) != HTC_OK) {
        return false;
    }
    return first.scheme == second.scheme && first.port == second.port &&
           equalsNoCase(hostOf(first), hostOf(second));
}

bool sameDirectory(const char* a, const char* b) {
    htc_url first{};
    htc_url second{};
    if (!sameOrigin(a, b) || decodeUrl(a, &first) != HTC_OK || decodeUrl(b, &second) != HTC_OK) {
        return false;
    }
    return directoryOf(first) == directoryOf(second);
}

bool setUrl(char* field, std::string_view text) {
    if (text.size() > HTC_URL_MAX_CHARS) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

// Removes "." and ".." segments and collapses repeated slashes; ".." never climbs above the root.
std::string normalisePath(std::string_view path) {
    std::vector<std::string_view> segments;
    bool ends_in_directory = path.empty() || path.back() == '/';
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view segment = path.substr(start, end - start);
        if (segment == ".") {
            ends_in_directory = end == path.size() ? true : ends_in_directory;
        } else if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
            ends_in_directory = end == path.size() ? true : ends_in_directory;
        } else if (!segment.empty()) {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string result = "/";
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result.append(segments[i]);
    }
    if (!segments.empty() && ends_in_directory) {
        result += '/';
    }
    return result;
}

// The URL a Location value leads to from the current URL; 0, -5 or -8.
int32_t resolveLocation(const char* current, std::string_view value, char* out) {
    if (startsWithNoCase(value, "http:") || startsWithNoCase(value, "https:")) {
        return setUrl(out, value) ? HTC_OK : HTC_ERR_URL_TOO_LONG;
    }
    htc_url base{};
    if (decodeUrl(current, &base) != HTC_OK) {
        return HTC_ERR_UNSUPPORTED;
    }
    const size_t rest_at = std::min(value.find_first_of("?#"), value.size());
    std::string path;
    if (!value.empty() && value.front() == '/') {
        path = std::string(value.substr(0, rest_at));
    } else {
        path = std::string(directoryOf(base));
        path.append(value.substr(0, rest_at));
    }
    std::string result(current, static_cast<size_t>(base.path_start - current));
    result += normalisePath(path);
    result.append(value.substr(rest_at));
    return setUrl(out, result) ? HTC_OK : HTC_ERR_URL_TOO_LONG;
}

// Builds the request header text in the header area; overflow is remembered, not written.
class HeaderWriter {
public:
    explicit HeaderWriter(htc_context* context) : m_context(context) { m_context->header_write_pos = 0; }

    void add(std::string_view text) {
        if (m_overflow ||
            text.size() > static_cast<size_t>(HTC_HEADER_AREA_BYTES - m_context->header_write_pos)) {
            m_overflow = true;
            return;
        }
        std::memcpy(m_context->header_area + m_context->header_write_pos, text.data(), text.size());
        m_context->header_write_pos += static_cast<int32_t>(text.size());
    }

    bool overflow() const { return m_overflow; }
    std::string_view text() const {
        return {m_context->header_area, static_cast<size_t>(m_context->header_write_pos)};
    }

private:
    htc_context* m_context;
    bool m_overflow = false;
};

// Writes each line of an extra header text with CR LF at its end. Empty lines are dropped: one
// would end the header early and turn the rest into body.
void addExtraHeaderText(HeaderWriter& writer, std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        const bool has_cr = !line.empty() && line.back() == '\r';
        if (line.size() > (has_cr ? 1u : 0u)) {
            writer.add(line);
            writer.add(has_cr ? "\n" : "\r\n");
        }
        start = end + 1;
    }
}

// Reads the answer's header into the header area as a table of lines (status line first, each
// keeping its line end and ended by a zero byte). Returns the number of lines or a negative code.
int32_t readAnswerHeader(htc_context* context) {
    enum class At { kStart, kInLine, kAfterLineFeed, kCarriageReturnAtStart };
    int32_t line_count = 0;
    int32_t line_start = 0;
    At at = At::kStart;
    context->header_write_pos = 0;
    context->header_lines = nullptr;
    auto append = [context](char byte) {
        if (context->header_write_pos >= HTC_HEADER_AREA_BYTES) {
            return false;
        }
        context->header_area[context->header_write_pos++] = byte;
        return true;
    };
    for (;;) {
        char byte = 0;
        const int32_t got = nextByte(context, &byte);
        if (got != HTC_OK) {
            return got;
        }
        if (at == At::kAfterLineFeed) {
            if (isSpaceOrTab(byte)) {
                if (!append(byte)) {
                    return HTC_ERR_HEADER_TOO_LONG;
                }
                at = At::kInLine;
                continue;
            }
            if (!append('\0') || line_count >= HTC_HEADER_MAX_LINES) {
                return HTC_ERR_HEADER_TOO_LONG;
            }
            context->header_line_table[line_count++] = context->header_area + line_start;
            line_start = context->header_write_pos;
            at = At::kStart;
        }
        if (at == At::kStart) {
            if (byte == '\n') {
                break;
            }
            if (byte == '\r') {
                at = At::kCarriageReturnAtStart;
                continue;
            }
        } else if (at == At::kCarriageReturnAtStart) {
            if (byte == '\n') {
                break;
            }
            if (!append('\r')) {
                return HTC_ERR_HEADER_TOO_LONG;
            }
        }
        if (!append(byte)) {
            return HTC_ERR_HEADER_TOO_LONG;
        }
        at = byte == '\n' ? At::kAfterLineFeed : At::kInLine;
    }
    context->header_line_table[line_count] = nullptr;
    context->header_lines = context->header_line_table;
    return line_count;
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// The status of a status line, or -21.
int32_t checkStatusLine(const char* line) {
    if (line == nullptr || !startsWithNoCase(line, "HTTP/")) {
        return HTC_ERR_BAD_STATUS;
    }
    const char* p = line + 5;
    if (p[0] != '1' || p[1] != '.' || (p[2] != '0' && p[2] != '1') || !isSpaceOrTab(p[3])) {
        return HTC_ERR_BAD_STATUS;
    }
    p += 3;
    while (isSpaceOrTab(*p)) {
        ++p;
    }
    if (!isDigit(p[0]) || !isDigit(p[1]) || !isDigit(p[2]) || !(isSpaceOrTab(p[3]) || isLineEnd(p[3]))) {
        return HTC_ERR_BAD_STATUS;
    }
    const int32_t status = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    const bool known = (status >= 100 && status <= 101) || (status >= 200 && status <= 206) ||
                       (status >= 300 && status <= 307 && status != 306) ||
                       (status >= 400 && status <= 417) || (status >= 500 && status <= 505);
    return known ? status : HTC_ERR_BAD_STATUS;
}

bool isValidHeaderName(const char* name) {
    if (name == nullptr || *name == '\0') {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < 0x21 || *p > 0x7E || *p == ':') {
            return false;
        }
    }
    return true;
}

const char* findHeader(const htc_context* context, const char* name) {
    if (context->header_lines == nullptr || context->header_lines[0] == nullptr) {
        return nullptr;
    }
    const size_t name_length = std::strlen(name);
    for (const char* const* line = context->header_lines + 1; *line != nullptr; ++line) {
        if (startsWithNoCase(*line, std::string_view(name, name_length)) && (*line)[name_length] == ':') {
            return *line;
        }
    }
    return nullptr;
}

// The value of a header line: after the colon and white space, up to the line end.
std::string_view headerValue(const char* line) {
    const char* p = std::strchr(line, ':') + 1;
    while (isSpaceOrTab(*p)) {
        ++p;
    }
    const char* end = p + std::strlen(p);
    while (end > p && (isSpaceOrTab(end[-1]) || end[-1] == '\r' || end[-1] == '\n')) {
        --end;
    }
    return {p, static_cast<size_t>(end - p)};
}

// A decimal Content-Length value that fits 31 bits, or -1 (unknown).
int32_t parseContentLength(const char* line) {
    const std::string_view value = headerValue(line);
    if (value.empty()) {
        return -1;
    }
    int64_t length = 0;
    for (char c : value) {
        if (!isDigit(c)) {
            return -1;
        }
        length = length * 10 + (c - '0');
        if (length > INT32_MAX) {
            return -1;
        }
    }
    return static_cast<int32_t>(length);
}

// A read that ends with an error after some bytes were delivered hands over the bytes and keeps the
// error for the next call.
int32_t deliveredOrError(htc_context* context, int32_t delivered, int32_t error) {
    if (delivered > 0) {
        context->body_ended = error;
        return delivered;
    }
    return error;
}

int32_t takeBuffered(htc_context* context, uint8_t* out, int32_t want) {
    const int32_t count = std::min(want, context->recv_end - context->recv_read_pos);
    std::memcpy(out, context->recv_buffer + context->recv_read_pos, static_cast<size_t>(count));
    context->recv_read_pos += count;
    return count;
}

int32_t readLengthOrClose(htc_context* context, uint8_t* buffer, int32_t size) {
    if (context->body_ended != 0) {
        return context->body_ended < 0 ? context->body_ended : 0;
    }
    const bool known = context->content_length >= 0;
    int32_t delivered = 0;
    while (delivered < size) {
        int32_t want = size - delivered;
        if (known) {
            const int32_t remaining = context->content_length - context->body_received;
            if (remaining == 0) {
                break;
            }
            want = std::min(want, remaining);
        }
        int32_t got = 0;
        if (context->recv_read_pos < context->recv_end) {
            got = takeBuffered(context, buffer + delivered, want);
        } else {
            got = ioRecv(context, buffer + delivered, want);
            if (got < 0) {
                return deliveredOrError(context, delivered, got);
            }
            if (got == 0) {
                if (known) {
                    return deliveredOrError(context, delivered, HTC_ERR_CLOSED);
                }
                context->body_ended = 1;
                break;
            }
        }
        delivered += got;
        context->body_received += got;
    }
    return delivered;
}

/*
 * Chunk header (RFC 9112 section 7.1), as read here:
 *
 *   [CR LF]  [SP|HT]*  HEXDIG{1..8 significant}  [(SP|HT|";") ext... ]  CR LF
 *   ^ before every chunk but the first
 *
 * Returns the chunk size (0: last chunk) or a negative code.
 */
int32_t readChunkHeader(htc_context* context) {
    char byte = 0;
    int32_t got = 0;
    auto next = [&]() { return got = nextByte(context, &byte); };
    if (context->chunk_count > 0) {
        if (next() != HTC_OK) {
            return got;
        }
        if (byte != '\r') {
            return HTC_ERR_BAD_CHUNK;
        }
        if (next() != HTC_OK) {
            return got;
        }
        if (byte != '\n') {
            return HTC_ERR_BAD_CHUNK;
        }
    }
    do {
        if (next() != HTC_OK) {
            return got;
        }
    } while (isSpaceOrTab(byte));
    uint64_t size = 0;
    int digits = 0;
    int significant = 0;
    while (hexValue(byte) >= 0) {
        ++digits;
        if (size != 0 || byte != '0') {
            if (++significant > 8) {
                return HTC_ERR_BAD_CHUNK;
            }
        }
        size = size * 16 + static_cast<uint64_t>(hexValue(byte));
        if (next() != HTC_OK) {
            return got;
        }
    }
    if (digits == 0 || size >= (uint64_t{1} << 31)) {
        return HTC_ERR_BAD_CHUNK;
    }
    if (isSpaceOrTab(byte) || byte == ';') {
        while (byte != '\r') {
            if (next() != HTC_OK) {
                return got;
            }
        }
    }
    if (byte != '\r') {
        return HTC_ERR_BAD_CHUNK;
    }
    if (next() != HTC_OK) {
        return got;
    }
    if (byte != '\n') {
        return HTC_ERR_BAD_CHUNK;
    }
    ++context->chunk_count;
    return static_cast<int32_t>(size);
}

int32_t readChunked(htc_context* context, uint8_t* buffer, int32_t size) {
    if (context->body_ended != 0) {
        return context->body_ended < 0 ? context->body_ended : 0;
    }
    int32_t delivered = 0;
    while (delivered < size) {
        if (context->body_received == context->content_length) {
            const int32_t chunk_size = readChunkHeader(context);
            if (chunk_size < 0) {
                return deliveredOrError(context, delivered, chunk_size);
            }
            if (chunk_size == 0) {
                context->body_ended = 1;
                break;
            }
            context->content_length = chunk_size;
            context->body_received = 0;
            continue;
        }
        const int32_t want = std::min(size - delivered, context->content_length - context->body_received);
        int32_t got = 0;
        if (context->recv_read_pos < context->recv_end) {
            got = takeBuffered(context, buffer + delivered, want);
        } else {
            got = ioRecv(context, buffer + delivered, want);
            if (got <= 0) {
                return deliveredOrError(context, delivered, got < 0 ? got : HTC_ERR_CLOSED);
            }
        }
        delivered += got;
        context->body_received += got;
    }
    return delivered;
}

// What one exchange carries from request to request while it follows redirects and answers a 401.
struct Exchange {
    uint32_t method = 0;
    const char* const* extra_headers = nullptr;
    void* body = nullptr;
    int32_t body_length = 0;
    htc_body_supplier supplier = nullptr;
    void* supplier_arg = nullptr;
    int32_t supplier_buffer_size = 0;
    const htc_credentials* credentials = nullptr;
    bool send_credentials = false;
    bool answered_challenge = false;
    std::string first_url;
    htc_release_cb release = nullptr;
    int32_t redirects = 0;
};

void releaseExtraHeaders(htc_context* context, Exchange& exchange) {
    if (exchange.release != nullptr) {
        htc_release_cb release = exchange.release;
        exchange.release = nullptr;
        release(context->options.user_data);
    }
}

int32_t addAuthorization(HeaderWriter& writer, const htc_credentials& credentials) {
    std::string pair = credentials.user != nullptr ? credentials.user : "";
    pair += ':';
    pair += credentials.password != nullptr ? credentials.password : "";
    if (pair.size() > HTC_HEADER_AREA_BYTES) {
        return HTC_ERR_HEADER_TOO_LONG;
    }
    std::vector<char> encoded((pair.size() + 2) / 3 * 4 + 4);
    const int32_t length =
        htc_base64_encode(encoded.data(), static_cast<int32_t>(encoded.size()),
                          reinterpret_cast<const uint8_t*>(pair.data()), static_cast<int32_t>(pair.size()));
    if (length < 0) {
        return HTC_ERR_FAILED;
    }
    writer.add("Authorization: Basic ");
    writer.add(std::string_view(encoded.data(), static_cast<size_t>(length)));
    writer.add("\r\n");
    return HTC_OK;
}

int32_t buildRequestHeader(htc_context* context, Exchange& exchange, const htc_url& url) {
    HeaderWriter writer(context);
    static const char* const kMethodTexts[] = {"", "GET ", "HEAD ", "POST "};
    writer.add(kMethodTexts[exchange.method]);
    const std::string_view path(url.path_start, static_cast<size_t>(url.text_end - url.path_start));
    if (context->connection_state == kStateHttpProxy) {
        writer.add(context->url);
        if (url.path_start == url.text_end) {
            writer.add("/");
        }
    } else {
        writer.add(path.empty() ? "/" : path);
    }
    writer.add(" HTTP/1.1\r\nHost: ");
    writer.add(lowerCopy(hostOf(url)));
    if (url.port != defaultPort(url.scheme)) {
        writer.add(":" + std::to_string(url.port));
    }
    writer.add("\r\n");
    if (exchange.send_credentials) {
        const int32_t added = addAuthorization(writer, *exchange.credentials);
        if (added != HTC_OK) {
            return added;
        }
    }
    if (context->options.user_agent != nullptr) {
        writer.add("User-Agent: ");
        writer.add(context->options.user_agent);
        writer.add("\r\n");
    }
    if (exchange.extra_headers != nullptr) {
        for (const char* const* text = exchange.extra_headers; *text != nullptr; ++text) {
            addExtraHeaderText(writer, *text);
        }
    }
    releaseExtraHeaders(context, exchange);
    if (exchange.method == HTC_METHOD_POST) {
        if (exchange.body_length >= 0) {
            writer.add("Content-Length: " + std::to_string(exchange.body_length) + "\r\n");
        } else {
            writer.add("Transfer-Encoding: chunked\r\n");
        }
    }
    writer.add("Accept-Encoding: \r\nConnection: close\r\n\r\n");
    return writer.overflow() ? HTC_ERR_HEADER_TOO_LONG : HTC_OK;
}

int32_t sendSuppliedPieces(htc_context* context, const Exchange& exchange) {
    const bool chunked = exchange.body_length < 0;
    int64_t total = 0;
    int32_t chunks = 0;
    for (;;) {
        const int32_t piece = exchange.supplier(HTC_SUPPLIER_FILL, exchange.supplier_arg, exchange.body,
                                                exchange.supplier_buffer_size);
        if (piece < 0) {
            return piece;
        }
        if (piece > exchange.supplier_buffer_size) {
            return HTC_ERR_UNSUPPORTED;
        }
        if (piece == 0) {
            break;
        }
        if (chunked) {
            char size_line[16];
            std::snprintf(size_line, sizeof(size_line), "%s%X\r\n", chunks > 0 ? "\r\n" : "",
                          static_cast<unsigned>(piece));
            const int32_t sent = ioSendText(context, size_line);
            if (sent != HTC_OK) {
                return sent;
            }
            ++chunks;
        } else if (total + piece > exchange.body_length) {
            return HTC_ERR_BODY_LENGTH;
        }
        const int32_t sent = ioSend(context, exchange.body, piece);
        if (sent != HTC_OK) {
            return sent;
        }
        total += piece;
    }
    if (chunked) {
        return ioSendText(context, chunks > 0 ? "\r\n0\r\n\r\n" : "0\r\n\r\n");
    }
    return total == exchange.body_length ? HTC_OK : HTC_ERR_BODY_LENGTH;
}

int32_t sendBody(htc_context* context, const Exchange& exchange) {
    if (exchange.method != HTC_METHOD_POST || exchange.body_length == 0) {
        return HTC_OK;
    }
    if (exchange.supplier == nullptr) {
        return ioSend(context, exchange.body, exchange.body_length);
    }
    const int32_t opened = exchange.supplier(HTC_SUPPLIER_OPEN, exchange.supplier_arg, exchange.body,
                                             exchange.supplier_buffer_size);
    if (opened < 0) {
        return opened;
    }
    const int32_t result = sendSuppliedPieces(context, exchange);
    exchange.supplier(HTC_SUPPLIER_CLOSE, exchange.supplier_arg, exchange.body,
                      exchange.supplier_buffer_size);
    return result;
}

// Sends CONNECT to the proxy and reads its answer up to the empty line; 0 for a 200 answer.
int32_t openProxyTunnel(htc_context* context, const htc_url& url) {
    const std::string authority = lowerCopy(hostOf(url)) + ":" + std::to_string(url.port);
    const std::string text = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    const int32_t sent = ioSendText(context, text);
    if (sent != HTC_OK) {
        return sent;
    }
    std::string status_line;
    bool in_first_line = true;
    int32_t line_length = 0;
    for (;;) {
        char byte = 0;
        const int32_t got = nextByte(context, &byte);
        if (got != HTC_OK) {
            return got;
        }
        if (byte == '\n') {
            if (line_length == 0) {
                break;
            }
            in_first_line = false;
            line_length = 0;
            continue;
        }
        if (byte == '\r') {
            continue;
        }
        if (in_first_line && status_line.size() < HTC_RECV_BUFFER_BYTES) {
            status_line += byte;
        }
        ++line_length;
    }
    // Whatever follows belongs to the tunnel.
    context->recv_read_pos = context->recv_end;
    const int32_t status = checkStatusLine(status_line.c_str());
    if (status < 0) {
        return status;
    }
    return status == 200 ? HTC_OK : -status;
}

// The address of the host to reach: the cached one, a literal, or the resolver's.
int32_t addressFor(htc_context* context, const std::string& host, uint16_t port) {
    if (context->connection_host[0] != '\0' && host == context->connection_host) {
        context->addr = context->connection_addr;
        context->addr.port = port;
        return HTC_OK;
    }
    context->connection_host[0] = '\0';
    htc_md_addr addr{};
    in_addr v4{};
    int parts = 0;
    bool dotted = !host.empty();
    uint32_t part = 0;
    int part_digits = 0;
    for (char c : host) {
        if (isDigit(c) && part_digits < 3) {
            part = part * 10 + static_cast<uint32_t>(c - '0');
            ++part_digits;
        } else if (c == '.' && part_digits > 0 && parts < 3) {
            dotted = dotted && part < 256;
            ++parts;
            part = 0;
            part_digits = 0;
        } else {
            dotted = false;
        }
    }
    dotted = dotted && parts == 3 && part_digits > 0 && part < 256;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner = host.substr(1, host.size() - 2);
        if (inet_pton(AF_INET6, inner.c_str(), addr.ipv6) != 1) {
            return HTC_ERR_BAD_URL;
        }
        addr.flags = HTC_MD_ADDR_HAS_IPV6;
    } else if (dotted && inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        std::memcpy(addr.ipv4, &v4, sizeof(addr.ipv4));
        addr.flags = HTC_MD_ADDR_HAS_IPV4;
    } else {
        const int32_t resolved = htc_md_resolv_addr(host.c_str(), &addr);
        if (resolved != HTC_OK) {
            return resolved;
        }
    }
    addr.port = port;
    context->addr = addr;
    context->connection_addr = addr;
    std::memcpy(context->connection_host, host.c_str(), host.size() + 1);
    return HTC_OK;
}

int32_t applyContentFraming(htc_context* context, const Exchange& exchange, int32_t* content_length) {
    const char* transfer_encoding = findHeader(context, "Transfer-Encoding");
    const char* length_line = findHeader(context, "Content-Length");
    const int32_t length = length_line != nullptr ? parseContentLength(length_line) : -1;
    if (transfer_encoding != nullptr) {
        if (!equalsNoCase(headerValue(transfer_encoding), "chunked") || length >= 0) {
            return HTC_ERR_BAD_HEADER;
        }
        context->body_reader = readChunked;
        context->content_length = 0;
        context->body_received = 0;
    } else {
        context->body_reader = readLengthOrClose;
        context->content_length = length;
    }
    if (content_length != nullptr) {
        *content_length = transfer_encoding != nullptr ? -1 : length;
    }
    if (exchange.method == HTC_METHOD_HEAD) {
        closeConnection(context);
    }
    context->credentials_used = exchange.send_credentials ? 1 : 0;
    return HTC_OK;
}

// Turns a 3xx answer into the next request of the exchange; 0 to go on, else the code to end with.
int32_t followRedirect(htc_context* context, Exchange& exchange, int32_t status) {
    switch (status) {
        case 301:
        case 302:
        case 303:
            if (exchange.method == HTC_METHOD_POST) {
                exchange.method = HTC_METHOD_GET;
                exchange.body = nullptr;
                exchange.body_length = 0;
                exchange.supplier = nullptr;
            }
            break;
        case 307:
            if (exchange.method == HTC_METHOD_POST &&
                (context->options.flags & HTC_FLAG_REPOST_ON_307) == 0) {
                return HTC_ERR_REPOST_REFUSED;
            }
            break;
        case 300:
        case 304:
        case 305:
            return -status;
        default:
            return HTC_ERR_UNSUPPORTED;
    }
    const char* location = findHeader(context, "Location");
    if (location == nullptr) {
        return HTC_ERR_BAD_HEADER;
    }
    std::string_view value = headerValue(location);
    // A folded value ends at its first line break too: no CR or LF may reach the next request line.
    value = value.substr(0, std::min(value.find_first_of(" \t\r\n"), value.size()));
    std::memcpy(context->previous_url, context->url, sizeof(context->url));
    const int32_t resolved = resolveLocation(context->previous_url, value, context->url);
    if (resolved != HTC_OK) {
        context->url[0] = '\0';
        return resolved;
    }
    exchange.send_credentials = false;
    if (context->options.redirect != nullptr) {
        const char* const* extra_headers = nullptr;
        htc_release_cb release = nullptr;
        if (context->options.redirect(context->options.user_data, context->previous_url, context->url,
                                      context->header_lines, &extra_headers, &release)) {
            exchange.extra_headers = extra_headers;
            exchange.release = release;
        }
    }
    return HTC_OK;
}

int32_t validateRequest(const htc_request* request) {
    if (request == nullptr || request->url == nullptr) {
        return HTC_ERR_ARGUMENT;
    }
    switch (request->method) {
        case HTC_METHOD_GET:
        case HTC_METHOD_HEAD:
            return request->body_length == 0 ? HTC_OK : HTC_ERR_ARGUMENT;
        case HTC_METHOD_POST:
            if (request->body_length == 0) {
                return HTC_OK;
            }
            if (request->body == nullptr || request->body_length < -1) {
                return HTC_ERR_ARGUMENT;
            }
            if (request->supplier == nullptr) {
                return request->body_length > 0 ? HTC_OK : HTC_ERR_ARGUMENT;
            }
            return request->supplier_buffer_size > 0 ? HTC_OK : HTC_ERR_ARGUMENT;
        default:
            return HTC_ERR_ARGUMENT;
    }
}

// One request of the exchange on a fresh connection, up to the end of the final answer's header.
// Returns the status (100 already skipped) or a negative code.
int32_t performOnce(htc_context* context, Exchange& exchange, const ProxyEntry* proxies) {
    htc_url url{};
    const int32_t decoded = decodeUrl(context->url, &url);
    if (decoded != HTC_OK) {
        return decoded;
    }
    if (url.scheme != HTC_SCHEME_HTTP && url.scheme != HTC_SCHEME_HTTPS) {
        return HTC_ERR_UNSUPPORTED;
    }
    if (hostOf(url).size() > HTC_HOST_MAX_CHARS) {
        return HTC_ERR_HOST_TOO_LONG;
    }
    const std::string host = lowerCopy(hostOf(url));
    const ProxyEntry& proxy = proxies[url.scheme == HTC_SCHEME_HTTPS ? 1 : 0];
    bool use_proxy = proxy.port != 0 && proxy.host[0] != '\0';
    if (use_proxy && context->options.proxy_exempt != nullptr &&
        context->options.proxy_exempt(url.scheme, host.c_str())) {
        use_proxy = false;
    }
    if (url.scheme == HTC_SCHEME_HTTP) {
        context->connection_state = use_proxy ? kStateHttpProxy : kStateHttpDirect;
    } else {
        context->connection_state = use_proxy ? kStateHttpsProxy : kStateHttpsDirect;
    }
    const int32_t addressed = use_proxy ? addressFor(context, proxy.host, proxy.port)
                                        : addressFor(context, std::string(hostOf(url)), url.port);
    if (addressed != HTC_OK) {
        return addressed;
    }
    const int32_t built = buildRequestHeader(context, exchange, url);
    if (built != HTC_OK) {
        return built;
    }
    const int32_t state = context->connection_state;
    int32_t result = htc_md_tcp_connect(&context->tcp, &context->addr);
    if (result != HTC_OK) {
        return result;
    }
    context->recv_read_pos = 0;
    context->recv_end = 0;
    if (state == kStateHttpsProxy) {
        // The tunnel is plain TCP until TLS starts over it.
        context->connection_state = kStateHttpProxy;
        result = openProxyTunnel(context, url);
        context->connection_state = state;
        if (result != HTC_OK) {
            return result;
        }
    }
    if (state == kStateHttpsDirect || state == kStateHttpsProxy) {
        result = htc_md_ssl_make_session(&context->ssl, &context->tcp, url.port, host.c_str());
        if (result != HTC_OK) {
            return result;
        }
    }
    result = ioSend(context, context->header_area, context->header_write_pos);
    if (result == HTC_OK) {
        result = sendBody(context, exchange);
    }
    if (result != HTC_OK) {
        return result;
    }
    for (;;) {
        const int32_t lines = readAnswerHeader(context);
        if (lines < 0) {
            return lines;
        }
        const int32_t status = checkStatusLine(lines > 0 ? context->header_lines[0] : nullptr);
        if (status != 100) {
            return status;
        }
    }
}

int32_t runExchange(htc_context* context, Exchange& exchange, int32_t* content_length) {
    ProxyEntry proxies[2];
    if (htc_md_lock(nullptr) != HTC_MD_OK) {
        return HTC_ERR_FAILED;
    }
    std::memcpy(proxies, g_proxies, sizeof(proxies));
    htc_md_unlock(nullptr);
    if (context->options.redirect_limit < 0) {
        return HTC_ERR_TOO_MANY_REDIRECTS;
    }
    for (;;) {
        const int32_t status = performOnce(context, exchange, proxies);
        if (status < 0) {
            return status;
        }
        if (status >= 200 && status < 300) {
            return applyContentFraming(context, exchange, content_length);
        }
        closeConnection(context);
        if (status == 401 && exchange.credentials != nullptr && !exchange.send_credentials &&
            !exchange.answered_challenge && sameOrigin(exchange.first_url.c_str(), context->url)) {
            // Credentials go only to the origin the caller asked for, never to one a redirect chose.
            exchange.send_credentials = true;
            exchange.answered_challenge = true;
            continue;
        }
        if (status >= 300 && status < 400) {
            if (exchange.redirects >= context->options.redirect_limit) {
                return HTC_ERR_TOO_MANY_REDIRECTS;
            }
            const int32_t followed = followRedirect(context, exchange, status);
            if (followed != HTC_OK) {
                return followed;
            }
            ++exchange.redirects;
            continue;
        }
        return -status;
    }
}

}  // namespace

int32_t htc_InitModule(void) {
    int32_t result = htc_md_os_init_module();
    if (result == HTC_OK) {
        result = htc_md_tcp_init_module();
    }
    if (result == HTC_OK) {
        result = htc_md_ssl_init_module();
    }
    if (result == HTC_OK) {
        result = htc_md_lock_setup(nullptr);
    }
    if (result == HTC_OK && htc_md_lock(nullptr) == HTC_MD_OK) {
        std::memset(g_proxies, 0, sizeof(g_proxies));
        htc_md_unlock(nullptr);
    }
    return result;
}

int32_t htc_SetProxy(int32_t index, const char* host, uint16_t port) {
    if (index != 0 && index != 1) {
        return HTC_ERR_ARGUMENT;
    }
    const size_t length = host != nullptr ? std::strlen(host) : 0;
    if (length > HTC_HOST_MAX_CHARS) {
        return HTC_ERR_HOST_TOO_LONG;
    }
    if (htc_md_lock(nullptr) != HTC_MD_OK) {
        return HTC_ERR_FAILED;
    }
    ProxyEntry& entry = g_proxies[index];
    if (length == 0 || port == 0) {
        entry.port = 0;
        entry.host[0] = '\0';
    } else {
        entry.port = port;
        for (size_t i = 0; i <= length; ++i) {
            entry.host[i] = lowerAscii(host[i]);
        }
    }
    htc_md_unlock(nullptr);
    return HTC_OK;
}

int32_t htc_SetupContext(htc_context* context, const htc_options* options) {
    if (context == nullptr) {
        return HTC_ERR_ARGUMENT;
    }
    if (isSetUp(context)) {
        return HTC_ERR_STATE;
    }
    context->options = options != nullptr ? *options : htc_options{};
    htc_options& own = context->options;
    own.connect_timeout_ms = own.connect_timeout_ms > 0 ? own.connect_timeout_ms : kDefaultConnectTimeoutMs;
    own.send_timeout_ms = own.send_timeout_ms > 0 ? own.send_timeout_ms : kDefaultSendTimeoutMs;
    own.recv_timeout_ms = own.recv_timeout_ms > 0 ? own.recv_timeout_ms : kDefaultRecvTimeoutMs;
    own.redirect_limit = own.redirect_limit > 0 ? own.redirect_limit : kDefaultRedirectLimit;
    int32_t result = htc_md_tcp_setup(&context->tcp, &context->options);
    if (result == HTC_OK) {
        result = htc_md_ssl_setup(&context->ssl, &context->options);
    }
    if (result != HTC_OK) {
        return result;
    }
    context->credentials_used = 0;
    context->connection_state = kStateNone;
    context->connection_host[0] = '\0';
    context->connection_addr = htc_md_addr{};
    context->url[0] = '\0';
    context->previous_url[0] = '\0';
    context->addr = htc_md_addr{};
    resetRequestState(context);
    std::atomic_ref<uint32_t>(context->magic).store(HTC_MAGIC);
    return HTC_OK;
}

int32_t htc_CleanContext(htc_context* context) {
    if (context == nullptr) {
        return HTC_ERR_ARGUMENT;
    }
    if (!isSetUp(context)) {
        return HTC_ERR_NOT_SET_UP;
    }
    std::atomic_ref<uint32_t>(context->magic).store(0);
    closeConnection(context);
    htc_md_tcp_cleanup(&context->tcp);
    htc_md_ssl_cleanup(&context->ssl);
    resetRequestState(context);
    context->credentials_used = 0;
    context->connection_host[0] = '\0';
    return HTC_OK;
}

int32_t htc_ForceDisconnect(htc_context* context) {
    if (context == nullptr) {
        return HTC_ERR_ARGUMENT;
    }
    if (!isSetUp(context)) {
        return HTC_ERR_NOT_SET_UP;
    }
    // Without a connection there is nothing to wake; the cancel then reports -50, which is no error here.
    htc_md_tcp_cancel(&context->tcp);
    return HTC_OK;
}

int32_t htc_SendRequestInfo(htc_context* context, const htc_request* request,
                            const htc_credentials* credentials, int32_t* content_length) {
    if (context == nullptr) {
        return HTC_ERR_ARGUMENT;
    }
    if (!isSetUp(context)) {
        return HTC_ERR_NOT_SET_UP;
    }
    closeConnection(context);
    resetRequestState(context);
    const bool had_sent_credentials = context->credentials_used != 0;
    context->credentials_used = 0;
    const int32_t valid = validateRequest(request);
    if (valid != HTC_OK) {
        return valid;
    }
    std::memcpy(context->previous_url, context->url, sizeof(context->url));
    std::string full_url = request->url;
    if (request->url_suffix != nullptr) {
        full_url += request->url_suffix;
    }
    if (!setUrl(context->url, full_url)) {
        return HTC_ERR_URL_TOO_LONG;
    }
    Exchange exchange;
    exchange.method = request->method;
    exchange.extra_headers = request->extra_headers;
    exchange.body = request->body;
    exchange.body_length = request->method == HTC_METHOD_POST ? request->body_length : 0;
    exchange.supplier = request->supplier;
    exchange.supplier_arg = request->supplier_arg;
    exchange.supplier_buffer_size = request->supplier_buffer_size;
    exchange.credentials = credentials;
    exchange.first_url = full_url;
    exchange.send_credentials =
        credentials != nullptr && had_sent_credentials && sameDirectory(context->previous_url, context->url);
    const int32_t result = runExchange(context, exchange, content_length);
    releaseExtraHeaders(context, exchange);
    if (result != HTC_OK) {
        closeConnection(context);
    }
    return result;
}

int32_t htc_SendRequestUrl(htc_context* context, const char* url, const htc_credentials* credentials,
                           int32_t* content_length) {
    htc_request request{};
    request.method = HTC_METHOD_GET;
    request.url = url;
    return htc_SendRequestInfo(context, &request, credentials, content_length);
}

int32_t htc_QueryContentSize(htc_context* context, const char* url, const htc_credentials* credentials,
                             int32_t* content_length) {
    htc_request request{};
    request.method = HTC_METHOD_HEAD;
    request.url = url;
    return htc_SendRequestInfo(context, &request, credentials, content_length);
}

int32_t htc_RecvResponse(htc_context* context, void* buffer, int32_t size) {
    if (context == nullptr || buffer == nullptr || size < 1) {
        return HTC_ERR_ARGUMENT;
    }
    if (!isSetUp(context)) {
        return HTC_ERR_NOT_SET_UP;
    }
    if (context->body_reader == nullptr) {
        return HTC_ERR_STATE;
    }
    const int32_t result = context->body_reader(context, static_cast<uint8_t*>(buffer), size);
    if (result <= 0) {
        closeConnection(context);
    }
    return result;
}

int32_t htc_GetHttpHeaderAll(htc_context* context, const char* const** lines) {
    if (context == nullptr || lines == nullptr) {
        return HTC_ERR_ARGUMENT;
    }
    if (!isSetUp(context)) {
        return HTC_ERR_NOT_SET_UP;
    }
    if (context->header_lines == nullptr || context->header_lines[0] == nullptr) {
        return HTC_ERR_STATE;
    }
    *lines = context->header_lines;
    return HTC_OK;
}

int32_t htc_GetHttpHeaderOne(htc_context* context, const char* name, const char** line) {
    if (context == nullptr || line == nullptr || !isValidHeaderName(name)) {
        return HTC_ERR_ARGUMENT;
    }
    if (!isSetUp(context)) {
        return HTC_ERR_NOT_SET_UP;
    }
    if (context->header_lines == nullptr || context->header_lines[0] == nullptr) {
        return HTC_ERR_STATE;
    }
    *line = findHeader(context, name);
    return HTC_OK;
}

int32_t htc_DecodeUrl(const char* text, htc_url* url) {
    if (text == nullptr || url == nullptr) {
        return HTC_ERR_ARGUMENT;
    }
    return decodeUrl(text, url);
}
