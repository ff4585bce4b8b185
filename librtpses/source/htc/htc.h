#pragma once
/*
 * htc: a small blocking HTTP/1.1 client of plain functions over a caller-owned context. One request at
 * a time per context, a fresh TCP connection per request ("Connection: close"), optional proxies,
 * Basic authentication on demand, redirects, and bodies framed by length, by connection end or in
 * chunks. There is no TLS layer: an "https" request fails with -1 after the TCP connection was made.
 *
 * Every function returns a signed 32-bit result: 0 or a count on success, a negative code on failure:
 *   -1   Base64 failure; TLS requested; socket could not be created
 *   -2   missing argument or invalid request
 *   -3   context not set up
 *   -4   context already set up; no answer pending; no header lines
 *   -5   unsupported scheme; more data than asked; redirect not possible (method, 306, current URL)
 *   -6   body supplier delivered a total other than the announced length
 *   -7   proxy host, or a host to reach, longer than 127 characters
 *   -8   URL (or redirected URL) longer than 255 characters
 *   -20  malformed URL
 *   -21  malformed or unknown status line
 *   -22  redirect without Location; unsupported transfer coding or both transfer coding and length
 *   -23  malformed chunk header
 *   -24  request or answer header does not fit the header area
 *   -25  too many redirects (or a negative redirect limit)
 *   -40  cancelled by htc_ForceDisconnect
 *   -41  connection closed before the answer's header ended or before the announced end of the body
 *   -42, -43, -50, -51, -52  time-out, name not resolved, no socket, socket error, connection failed
 *   -307 307 answer to a POST without HTC_FLAG_REPOST_ON_307
 *   -status  a final answer outside 2xx that is not followed (e.g. -404)
 * A negative result of a body supplier (htc_request.supplier) is passed on as it is.
 */

#include "htc_md.h"

#include <cstdint>

enum : int32_t {
    HTC_OK = 0,
    HTC_ERR_FAILED = -1,
    HTC_ERR_ARGUMENT = -2,
    HTC_ERR_NOT_SET_UP = -3,
    HTC_ERR_STATE = -4,
    HTC_ERR_UNSUPPORTED = -5,
    HTC_ERR_BODY_LENGTH = -6,
    HTC_ERR_HOST_TOO_LONG = -7,
    HTC_ERR_URL_TOO_LONG = -8,
    HTC_ERR_BAD_URL = -20,
    HTC_ERR_BAD_STATUS = -21,
    HTC_ERR_BAD_HEADER = -22,
    HTC_ERR_BAD_CHUNK = -23,
    HTC_ERR_HEADER_TOO_LONG = -24,
    HTC_ERR_TOO_MANY_REDIRECTS = -25,
    HTC_ERR_CANCELLED = HTC_MD_ERR_CANCELLED,
    HTC_ERR_CLOSED = -41,
    HTC_ERR_REPOST_REFUSED = -307,
};

enum : uint32_t {
    HTC_MAGIC = 0xEE687463u,
    HTC_SCHEME_HTTP = 1,
    HTC_SCHEME_HTTPS = 2,
    HTC_METHOD_GET = 1,
    HTC_METHOD_HEAD = 2,
    HTC_METHOD_POST = 3,
    HTC_FLAG_REPOST_ON_307 = 0x1, /* htc_options.flags: a 307 answer to a POST repeats the POST */
};

enum : int32_t {
    HTC_URL_MAX_CHARS = 255,
    HTC_HOST_MAX_CHARS = 127,
    HTC_HEADER_AREA_BYTES = 2048,
    HTC_HEADER_MAX_LINES = 96, /* answer header lines, status line included */
    HTC_RECV_BUFFER_BYTES = 512,
};

enum : int32_t {
    HTC_SUPPLIER_OPEN = 0,
    HTC_SUPPLIER_FILL = 1, /* returns the length placed in the buffer, 0 at the end */
    HTC_SUPPLIER_CLOSE = 2,
};

/* What htc_DecodeUrl fills: positions point into the caller's text. */
struct htc_url {
    uint16_t scheme;        /* HTC_SCHEME_HTTP or HTC_SCHEME_HTTPS */
    uint16_t port;          /* explicit, or 80 / 443 */
    const char* host_start; /* an IPv6 literal keeps its brackets */
    const char* host_end;
    const char* path_start;         /* after host and port: "/" or the end of the text */
    const char* last_segment_start; /* after the last "/" before the first "?" or "#" */
    const char* path_end;           /* the first "?" or "#", or the end of the text */
    const char* text_end;
};

/* Called with the scheme and the lower-cased host; true: connect directly although a proxy is set. */
typedef bool (*htc_proxy_exempt_cb)(uint16_t scheme, const char* host);
typedef void (*htc_release_cb)(void* user_data);
/*
 * Called before a redirect is followed, with the previous and the new URL and the answer's header
 * lines (status line first, null-terminated). Returning true with *extra_headers set replaces the
 * extra header lines of the redirected request; *release (when set) is called with the user data
 * once that list was written into the request, or when the request failed before.
 */
typedef bool (*htc_redirect_cb)(void* user_data, const char* previous_url, const char* new_url,
                                const char* const* header_lines, const char* const** extra_headers,
                                htc_release_cb* release);

struct htc_options {
    const char* user_agent;     /* null: no User-Agent line; must outlive the context */
    int32_t connect_timeout_ms; /* 0 or less: 30000 */
    int32_t send_timeout_ms;    /* 0 or less: 3000 */
    int32_t recv_timeout_ms;    /* 0 or less: 10000 */
    int32_t redirect_limit;     /* 0 or less: 16 */
    uint32_t flags;             /* HTC_FLAG_... */
    htc_proxy_exempt_cb proxy_exempt;
    htc_redirect_cb redirect;
    void* user_data; /* for the callbacks */
};

/* Body supplier: operation HTC_SUPPLIER_..., its argument, the buffer and its size. Negative: fail. */
typedef int32_t (*htc_body_supplier)(int32_t operation, void* arg, void* buffer, int32_t buffer_size);

struct htc_request {
    uint32_t method;                  /* HTC_METHOD_... */
    const char* url;                  /* required */
    const char* url_suffix;           /* optional, appended to url */
    const char* const* extra_headers; /* optional, null-terminated; a text may hold several lines */
    void* body;                       /* the body bytes, or the buffer the supplier fills (POST only) */
    int32_t body_length; /* 0 none, > 0 the length, -1 unknown: sent in chunks (needs a supplier) */
    htc_body_supplier supplier;
    void* supplier_arg;
    int32_t supplier_buffer_size;
};

struct htc_credentials {
    const char* user;     /* null: empty */
    const char* password; /* null: empty */
};

struct htc_context;
typedef int32_t (*htc_body_reader)(htc_context* context, uint8_t* buffer, int32_t size);

/* Caller-owned; zero-filled means not set up. Must not move while set up. Fields are private. */
struct htc_context {
    uint32_t magic;
    htc_options options;
    int32_t credentials_used;
    int32_t connection_state; /* 0 none, 1 HTTP direct, 2 HTTP via proxy, 3 HTTPS, 4 HTTPS via proxy */
    int32_t content_length;   /* -1 unknown; while reading chunks the size of the current chunk */
    htc_body_reader body_reader;
    const char** header_lines;
    int32_t header_write_pos;
    int32_t recv_read_pos;
    int32_t recv_end;
    int32_t body_received;
    int32_t chunk_count; /* chunk headers read so far */
    int32_t body_ended;
    char connection_host[HTC_HOST_MAX_CHARS + 1];
    htc_md_addr connection_addr;
    char header_area[HTC_HEADER_AREA_BYTES];
    const char* header_line_table[HTC_HEADER_MAX_LINES + 1];
    uint8_t recv_buffer[HTC_RECV_BUFFER_BYTES];
    char url[HTC_URL_MAX_CHARS + 1];
    char previous_url[HTC_URL_MAX_CHARS + 1];
    htc_md_addr addr;
    htc_md_tcp tcp;
    htc_md_ssl ssl;
};

/** Any thread, before other use. Clears both proxies; the first failing layer's code, else 0. */
int32_t htc_InitModule(void);
/**
 * Any thread. index 0 http, 1 https. -2 for another index, -7 for a host over 127 characters; a null
 * or empty host or port 0 clears the entry, else the lower-cased host and the port are kept. 0.
 */
int32_t htc_SetProxy(int32_t index, const char* host, uint16_t port);
/** Owner thread. options may be null (all defaults; copied). 0, -2, -4 already set up. */
int32_t htc_SetupContext(htc_context* context, const htc_options* options);
/** Owner thread. Closes any connection. 0, -2, -3. */
int32_t htc_CleanContext(htc_context* context);
/** Any thread: wakes a call blocked on the context's connection with -40. 0, -2, -3. */
int32_t htc_ForceDisconnect(htc_context* context);
/**
 * Owner thread; blocks for the whole exchange up to the end of the final answer's header. 0 when a
 * 2xx answer arrived: read its body with htc_RecvResponse. *content_length (optional) gets the
 * announced length or -1. Any code of the table on failure, the connection then being closed. The
 * request and credentials are only read during the call.
 */
int32_t htc_SendRequestInfo(htc_context* context, const htc_request* request,
                            const htc_credentials* credentials, int32_t* content_length);
/** A GET of url without body or extra headers; as htc_SendRequestInfo. */
int32_t htc_SendRequestUrl(htc_context* context, const char* url, const htc_credentials* credentials,
                           int32_t* content_length);
/** A HEAD of url; the connection is closed after the header. As htc_SendRequestInfo. */
int32_t htc_QueryContentSize(htc_context* context, const char* url, const htc_credentials* credentials,
                             int32_t* content_length);
/**
 * Owner thread; blocks up to the receive time-out per read. Fills buffer with the next body bytes
 * unless the body ends first: the count, 0 at the end of the body, or a negative code (-2 missing
 * context or buffer or size below 1, -3, -4 no answer pending, -23, -40, -41 body ended before its
 * announced length, -42, -51). On 0 or an error the connection is closed.
 */
int32_t htc_RecvResponse(htc_context* context, void* buffer, int32_t size);
/** Owner thread. The answer's header lines (status line first, null-terminated, each with its line
 *  end), valid until the next request or clean-up. 0, -2, -3, -4 none. */
int32_t htc_GetHttpHeaderAll(htc_context* context, const char* const** lines);
/** Owner thread. *line is the first header line named name (without case), or null. 0, -2 (also for a
 *  name with characters other than printable ASCII or with ":"), -3, -4. */
int32_t htc_GetHttpHeaderOne(htc_context* context, const char* name, const char** line);
/** Any thread. 0 or -20 (also -2 for a null argument); *url written only on success. */
int32_t htc_DecodeUrl(const char* text, htc_url* url);
