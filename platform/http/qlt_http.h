#pragma once

// The application's synchronous HTTPS request function, over libcurl. Peer and host verification are
// always on; the trusted roots are the system's plus the optional extra CA file named by the deployment
// parameter "trusted_CAs", read at every request.

#include <cstdint>
#include <string>
#include <vector>

/**
 * Sends `body` as an HTTP POST to `url` and waits for the answer. Any thread; blocks up to the time-out.
 *
 * `headers`: lines "Name:value" sent in order, each split at its first colon, leading blanks and tabs of
 * the value dropped. A "Content-Length" with the body length is added ("0" for an empty body); no
 * content type is added: callers that send one name it among their lines. `timeout_ms` is applied in
 * whole seconds (timeout_ms / 1000, at least 1 second: libcurl reads 0 as "no limit"). Nothing is cached
 * and redirects are not followed (a 3xx gives its negated status). `response` is emptied first.
 * `response_headers`, when not null, keeps its lines and gets the answer's header lines appended for
 * every status (no status line, no line ends; the lines of an interim 1xx answer are not kept).
 *
 * Returns 0 for HTTP status 200, and only then appends the answer's body to `response`; the negated
 * status for any other status (-204, -401, -500 ...); -1 for a header line without a colon or holding a
 * carriage return or line feed (nothing is sent), a URL that is not https, or a transport failure (no
 * connection, time-out, TLS failure, an extra CA file that cannot be read).
 *
 * Transport failures are written to the internal log ("qlt_http_mac", facility OTHER, level ERR, with the
 * fields "ec", "method", "os_err" and "url") once per run of failures on one URL, whatever succeeds in
 * between; statuses, headers and bodies are never logged.
 */
int32_t qlt_http_post(const std::string& url, const std::vector<std::string>& headers,
                      const std::string& body, std::string& response,
                      std::vector<std::string>* response_headers, uint32_t timeout_ms);

/**
 * Fetches `url` with an HTTP GET and waits for the answer. Any thread; blocks up to the time-out.
 *
 * The same exchange as `qlt_http_post` without a body, a method or a length: the same header splitting,
 * whole-second time-out, https-only rule, trust ("trusted_CAs" beside the system's roots, verification
 * always on), response header lines, failure log and result codes. `response` is emptied first and
 * receives the body only for HTTP 200.
 */
int32_t qlt_http_get(const std::string& url, const std::vector<std::string>& headers, std::string& response,
                     std::vector<std::string>* response_headers, uint32_t timeout_ms);

/**
 * Whether each thread keeps its connection to a server open for its next request (default true). A
 * kept connection is dropped when the extra CA file setting changes. Any thread; takes effect at the
 * next request of each thread.
 */
void qlt_http_setConnectionReuse(bool reuse);
