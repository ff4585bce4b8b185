/*
 * Runs a WebSocket session over TLS on an io thread owned by the client. The public methods pick
 * up the current connection under `m_connectionMutex` and post the work to that thread, where a
 * connection's state is used once it has been built. A connection goes through resolve, TCP
 * connect, TLS and upgrade, then keeps reading while a queue sends one frame after another. What
 * the network brings is reported through the session's callback on the io thread; a return value
 * of 0 from a public method only says that the work was posted.
 */
#include "VTWebSocketClientBeast.h"

#include "websocket_log_internal.h"

#include <DeploymentParams.h>
#include <ThreadReaper.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace VELTRANO::AppSync {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

// Given once to the time up to the TCP connection and once more to the TLS handshake.
constexpr std::chrono::seconds kConnectTimeout{30};

// Parts of a "wss://authority/path" URL that the connection needs.
struct WssUrl {
    std::string host;       // without brackets
    std::string port;       // decimal, "443" when the URL names none
    std::string hostField;  // the authority as written, for the Host header
    std::string path;       // "/" when the URL names none
    bool isAddressLiteral = false;
};

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char a = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (a != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool parseWssUrl(const std::string& url, WssUrl& out) {
    static const std::string kScheme = "wss://";
    if (!startsWithNoCase(url, kScheme)) {
        return false;
    }
    const std::string rest = url.substr(kScheme.size());
    const size_t authorityEnd = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, authorityEnd);
    WssUrl parsed;
    parsed.hostField = authority;
    std::string portText;
    // An IPv6 address contains colons itself, so the port is looked for only after the closing
    // bracket.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        parsed.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return false;
            }
            portText = after.substr(1);
        }
    } else {
        // Splitting at the first colon refuses an IPv6 address without brackets: "fe80::1" leaves
        // ":1" as the port, which is not all digits.
        const size_t colon = authority.find(':');
        parsed.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    // User information is not accepted. "user@host" is caught here, and "user:pw@host" fails below
    // because its port text is "pw@host".
    if (parsed.host.empty() || parsed.host.find('@') != std::string::npos) {
        return false;
    }
    // A colon with nothing after it counts as no port, so "host:" also gives 443.
    if (portText.empty()) {
        parsed.port = "443";
    } else {
        // The length limit comes before `std::stoul`, so the conversion cannot overflow and throw.
        // "99999" gets through here and fails the range check; "00443" ends up as "443".
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const unsigned long value = std::stoul(portText);
        if (value == 0 || value > 65535) {
            return false;
        }
        parsed.port = std::to_string(value);
    }
    if (authorityEnd != std::string::npos && rest[authorityEnd] == '/') {
        const size_t pathEnd = rest.find_first_of("?#", authorityEnd);
        // Without a query or fragment `pathEnd` is `npos`; the difference is then a very large
        // count, which `substr` cuts at the end of the text.
        parsed.path = rest.substr(authorityEnd, pathEnd - authorityEnd);
    } else {
        parsed.path = "/";
    }
    boost::system::error_code ec;
    net::ip::make_address(parsed.host, ec);
    // Decides later whether the certificate is checked against an address or a name, and whether
    // SNI is sent.
    parsed.isAddressLiteral = !ec;
    out = parsed;
    return true;
}

// An empty callback takes the same quiet path as one that throws. An exception not derived from
// `std::exception` passes through; on the io thread the loop around `io.run()` catches it.
void deliverEvent(const WebSocketSession::Callback& callback, WebSocketSession::CallbackType kind,
                  uint64_t instanceId, const std::string& data) {
    WebSocketSession::CallbackData callbackData{instanceId, data};
    try {
        if (!callback) {
            throw std::bad_function_call();
        }
        callback(kind, callbackData);
    } catch (const std::exception&) {
        // A receiver's failure must not stop the connection's loop.
    }
}

// What a log line shows of a text: the mask's making, or only the size when no mask was given.
std::string textForLog(const WebSocketLogMask& mask, const std::string& text) {
    if (!mask) {
        return "(" + std::to_string(text.size()) + " bytes)";
    }
    // If the mask itself fails, the line falls back to the size, so the unmasked text does not get
    // into the log.
    try {
        return mask(text);
    } catch (const std::exception&) {
        return "(" + std::to_string(text.size()) + " bytes)";
    }
}

std::map<std::string, std::string> errorFields(const boost::system::error_code& ec) {
    return {{"code", std::to_string(ec.value())}, {"domain", ec.category().name()}};
}

}  // namespace

// Kept apart from the client and held through a `shared_ptr`, so that the io context can outlive
// the client while its thread is still running.
struct VTWebSocketClientBeast::Core {
    net::io_context io{1};
    // Without this guard `io.run()` would return as soon as no handler was waiting, for instance
    // before the first session starts. The client's destructor resets it to let the thread leave.
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
    std::atomic<std::thread::id> ioThreadId{};
};

// One connection attempt and its life; it is not restarted, as a new session makes a new object.
// Each asynchronous operation's handler holds a `shared_ptr` to it, so it is freed only after the
// last of them has run. Completion handlers look at `isEnded` before they act, because a cancelled
// operation still completes, with an error.
struct VTWebSocketClientBeast::Connection : std::enable_shared_from_this<VTWebSocketClientBeast::Connection> {
    struct Outgoing {
        bool isPing = false;
        std::string text;
    };

    Connection(net::io_context& io, WssUrl wssUrl, std::string requestTarget,
               std::map<std::string, std::string> extraHeaders, Callback eventCallback, uint64_t id,
               WebSocketLogMask logMask)
        : sslContext(makeTlsContext()),
          resolver(io),
          ws(io, sslContext),
          url(std::move(wssUrl)),
          target(std::move(requestTarget)),
          headers(std::move(extraHeaders)),
          callback(std::move(eventCallback)),
          instanceId(id),
          mask(std::move(logMask)) {}

    // Everything below runs on the io thread only.

    void start() {
        // A failure here ends the attempt with a log line and no event.
        if (!configureTls()) {
            return;
        }
        // The deadline belongs to the TCP stream and starts now, so the lookup uses up part of it:
        // after 10 s of resolving, 20 s are left to connect. The lookup itself is not cut short by
        // it.
        beast::get_lowest_layer(ws).expires_after(kConnectTimeout);
        resolver.async_resolve(url.host, url.port,
                               [self = shared_from_this()](const boost::system::error_code& ec,
                                                           const tcp::resolver::results_type& results) {
                                   self->onResolved(ec, results);
                               });
    }

    // Peer verification against the system roots plus the extra CA file of "trusted_CAs". Set on the
    // context before the stream exists: OpenSSL copies the verify mode into each connection when it is made.
    static ssl::context makeTlsContext() {
        ssl::context context(ssl::context::tls_client);
        boost::system::error_code ec;
        SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
        context.set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert);
        // Failing to load roots is logged but not fatal. With fewer roots a server may then be
        // refused, which shows up later as a failure of the "tls" step.
        context.set_default_verify_paths(ec);
        if (ec) {
            wsLog("websocket system roots not loaded", errorFields(ec), IVTInternalLog::ERR);
        }
        const std::string extraCa = qlconstparam::GetParam("trusted_CAs");
        if (!extraCa.empty()) {
            context.load_verify_file(extraCa, ec);
            if (ec) {
                wsLog("websocket trusted_CAs not loaded", errorFields(ec), IVTInternalLog::ERR);
            }
        }
        return context;
    }

    // The name (or address) the server's certificate must carry, and SNI for names.
    bool configureTls() {
        boost::system::error_code ec;
        ws.next_layer().set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, ec);
        if (ec) {
            return false;
        }
        SSL* handle = ws.next_layer().native_handle();
        X509_VERIFY_PARAM* verifyParam = SSL_get0_param(handle);
        // A wildcard must be a whole label: "*.example.org" can match, "w*.example.org" cannot.
        X509_VERIFY_PARAM_set_hostflags(verifyParam, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        bool isSet = false;
        // An address is compared with the address entries of the certificate. SNI carries only DNS
        // names, so none is sent in that case.
        if (url.isAddressLiteral) {
            isSet = X509_VERIFY_PARAM_set1_ip_asc(verifyParam, url.host.c_str()) == 1;
        } else {
            isSet = X509_VERIFY_PARAM_set1_host(verifyParam, url.host.c_str(), url.host.size()) == 1 &&
                    SSL_set_tlsext_host_name(handle, url.host.c_str()) == 1;
        }
        if (!isSet) {
            wsLog("websocket host check not set", {{"host", url.host}}, IVTInternalLog::ERR);
        }
        return isSet;
    }

    // `isEnded` is tested before the error, here and in the next steps, so that a lookup or
    // connection cancelled by `shutdown` is not logged as a failed handshake.
    void onResolved(const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
        if (isEnded) {
            return;
        }
        if (ec) {
            handshakeFailed("resolve", ec);
            return;
        }
        // Tries the resolved addresses in turn until one connects, all within what is left of the
        // deadline set in `start`.
        beast::get_lowest_layer(ws).async_connect(
            results, [self = shared_from_this()](const boost::system::error_code& connectError,
                                                 const tcp::endpoint&) { self->onConnected(connectError); });
    }

    void onConnected(const boost::system::error_code& ec) {
        if (isEnded) {
            return;
        }
        if (ec) {
            handshakeFailed("connect", ec);
            return;
        }
        beast::get_lowest_layer(ws).expires_after(kConnectTimeout);
        ws.next_layer().async_handshake(
            ssl::stream_base::client, [self = shared_from_this()](const boost::system::error_code& tlsError) {
                self->onTlsDone(tlsError);
            });
    }

    void onTlsDone(const boost::system::error_code& ec) {
        if (isEnded) {
            return;
        }
        if (ec) {
            handshakeFailed("tls", ec);
            return;
        }
        // From here the WebSocket stream keeps its own time-outs. The TCP stream's deadline must
        // be off, or it would cut the open connection later.
        beast::get_lowest_layer(ws).expires_never();
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        // The stream keeps the decorator and calls it when it builds the upgrade request, so it
        // holds its own copy of the headers. `set` replaces a field of the same name and does not
        // add a second one.
        ws.set_option(websocket::stream_base::decorator([extra = headers](websocket::request_type& request) {
            for (const auto& [name, value] : extra) {
                request.set(name, value);
            }
        }));
        // The host field goes out as written in the URL, with brackets and port, unlike
        // `url.host`, which is used for the lookup and the certificate.
        ws.async_handshake(url.hostField, target,
                           [self = shared_from_this()](const boost::system::error_code& wsError) {
                               self->onWsHandshakeDone(wsError);
                           });
    }

    void onWsHandshakeDone(const boost::system::error_code& ec) {
        if (isEnded) {
            return;
        }
        if (ec) {
            handshakeFailed("upgrade", ec);
            return;
        }
        // `opened` is delivered before the first read starts, so it precedes any `received`.
        // `pump` then sends the frames that were queued while the handshake was still running.
        isOpen = true;
        deliverEvent(callback, opened, instanceId, std::string());
        if (isEnded) {
            return;
        }
        readNext();
        pump();
    }

    // An opening handshake that fails is only logged: the user ends the attempt by its own time-out.
    void handshakeFailed(const char* step, const boost::system::error_code& ec) {
        auto fields = errorFields(ec);
        fields["step"] = step;
        fields["message"] = ec.message();
        wsLog("websocket handshake failed", fields, IVTInternalLog::ERR);
    }

    // The stream allows one read at a time; the next is started only when `onRead` has dealt with
    // the previous one.
    void readNext() {
        ws.async_read(buffer, [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
            self->onRead(ec);
        });
    }

    // After a close or an error no new read is started, so the reading side reports its end once.
    void onRead(const boost::system::error_code& ec) {
        if (isEnded) {
            return;
        }
        if (ec == websocket::error::closed) {
            wsLog("websocket closed by the server", IVTInternalLog::INFO);
            deliverEvent(callback, closed, instanceId, std::string());
            return;
        }
        if (ec) {
            wsLog("receiveMessage Error", errorFields(ec), IVTInternalLog::ERR);
            // The event carries only the number, for example "104"; the category that gives it a
            // meaning is in the log line alone.
            deliverEvent(callback, failed, instanceId, std::to_string(ec.value()));
            return;
        }
        // Asked before the next read begins, since the answer belongs to the message just
        // completed.
        const bool isText = ws.got_text();
        std::string text = beast::buffers_to_string(buffer.data());
        // `async_read` appends to the buffer. Without this, the next message would begin with the
        // text of this one. Binary messages are consumed as well, but not reported.
        buffer.consume(buffer.size());
        if (isText) {
            wsLog("recvData", {{"data", textForLog(mask, text)}}, IVTInternalLog::VERBOSE);
            deliverEvent(callback, received, instanceId, text);
        }
        if (!isEnded) {
            readNext();
        }
    }

    // Frames are also accepted before the connection is open; they wait in the queue until
    // `onWsHandshakeDone` calls `pump`.
    void enqueue(Outgoing frame) {
        if (isEnded) {
            return;
        }
        queue.push_back(std::move(frame));
        pump();
    }

    // Starts at most one write. With A and B queued in a row, A goes out at once and sets
    // `isWriting`, so the call for B returns here; `onWritten` then removes A and calls `pump`
    // again for B.
    void pump() {
        if (!isOpen || isWriting || queue.empty() || isEnded) {
            return;
        }
        isWriting = true;
        // The frame stays at the front while it is written, because the write refers to its text
        // without copying it. Adding to the end of a `deque` leaves references to its elements
        // valid.
        Outgoing& frame = queue.front();
        if (frame.isPing) {
            ws.async_ping({}, [self = shared_from_this()](const boost::system::error_code& ec) {
                self->onWritten(ec, true);
            });
        } else {
            ws.text(true);
            ws.async_write(net::buffer(frame.text),
                           [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                               self->onWritten(ec, false);
                           });
        }
    }

    // Removes the frame whether or not it was written, so a failed frame is reported and not tried
    // again; the queue then goes on with the next one.
    void onWritten(const boost::system::error_code& ec, bool wasPing) {
        isWriting = false;
        if (isEnded) {
            return;
        }
        queue.pop_front();
        if (ec) {
            deliverEvent(callback, failed, instanceId, std::to_string(ec.value()));
            wsLog(wasPing ? "pongrecvHandler Error" : "sendMessage Error", errorFields(ec),
                  IVTInternalLog::ERR);
            if (isEnded) {
                return;
            }
        }
        pump();
    }

    // Own end: from now on nothing of this connection is reported. The queue stays: a write in flight still
    // reads its frame until its handler has run.
    void shutdown() {
        isEnded = true;
        resolver.cancel();
        // Closes the socket directly, without a WebSocket close frame. Operations still waiting
        // complete with an error, find `isEnded` set and let go of the connection.
        beast::get_lowest_layer(ws).close();
    }

    // Must be declared before `ws`: members are built in the order of their declaration, and the
    // stream is made from this context.
    ssl::context sslContext;
    tcp::resolver resolver;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    WssUrl url;
    std::string target;
    std::map<std::string, std::string> headers;
    Callback callback;
    uint64_t instanceId = 0;
    WebSocketLogMask mask;
    std::deque<Outgoing> queue;
    // These flags need neither lock nor atomic, since they are read and written on the io thread
    // alone.
    bool isOpen = false;
    bool isWriting = false;
    bool isEnded = false;
};

// Gives one entry per address, so an interface with an IPv4 and an IPv6 address appears twice.
// `out` is left as it was when the system call fails.
bool listNetworkInterfaces(std::vector<NetworkInterfaceEntry>& out) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    out.clear();
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        NetworkInterfaceEntry item;
        item.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        item.isUp = (entry->ifa_flags & IFF_UP) != 0;
        item.isLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // An interface may have no address; its entry is still listed, with the default family and
        // address.
        if (entry->ifa_addr != nullptr) {
            item.family = entry->ifa_addr->sa_family;
            if (item.family == AF_INET) {
                sockaddr_in address{};
                std::memcpy(&address, entry->ifa_addr, sizeof(address));
                // An IPv4 address fills only the first four bytes of the array. Copying the
                // structure avoids reading it through a pointer of another type.
                std::memcpy(item.address.data(), &address.sin_addr, 4);
            } else if (item.family == AF_INET6) {
                sockaddr_in6 address{};
                std::memcpy(&address, entry->ifa_addr, sizeof(address));
                std::memcpy(item.address.data(), &address.sin6_addr, 16);
            }
        }
        out.push_back(item);
    }
    freeifaddrs(list);
    return true;
}

// One suitable address is enough. The interface must be up and not a loopback; an IPv4 address
// then counts whatever its value, while an IPv6 address must be neither link-local nor "::1".
bool hasUsableNetworkInterface(const std::vector<NetworkInterfaceEntry>& entries) {
    static constexpr std::array<uint8_t, 16> kLoopbackV6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const NetworkInterfaceEntry& entry : entries) {
        if (!entry.isUp || entry.isLoopback) {
            continue;
        }
        if (entry.family == AF_INET) {
            return true;
        }
        if (entry.family == AF_INET6) {
            // Tests the ten-bit prefix fe80::/10. For fe80 and febf the second byte masked with
            // 0xC0 gives 0x80, so both are link-local; for fec0 it gives 0xC0, so that one is not.
            const bool isLinkLocal = entry.address[0] == 0xFE && (entry.address[1] & 0xC0) == 0x80;
            if (!isLinkLocal && entry.address != kLoopbackV6) {
                return true;
            }
        }
    }
    return false;
}

// Works byte by byte, so a UTF-8 character becomes several escapes: "a b&ü" gives
// "a%20b%26%C3%BC". A space becomes "%20", not "+".
std::string percentEncodeQueryComponent(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where `char` is signed, a byte above 0x7F would be negative and the shift below would
        // give an index outside `kHex`.
        const auto byte = static_cast<unsigned char>(c);
        const bool isUnreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                  (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                  byte == '~';
        if (isUnreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::shared_ptr<VTWebSocketClientBeast> VTWebSocketClientBeast::create(NetworkInterfaceLister lister,
                                                                       WebSocketLogMask mask) {
    return std::shared_ptr<VTWebSocketClientBeast>(
        new VTWebSocketClientBeast(std::move(lister), std::move(mask)));
}

VTWebSocketClientBeast::VTWebSocketClientBeast(NetworkInterfaceLister lister, WebSocketLogMask mask)
    : m_lister(std::move(lister)), m_mask(std::move(mask)), m_core(std::make_shared<Core>()) {
    // The thread owns the core too: should the client end on its own io thread, the thread is handed to the
    // reaper and the io context lives until the thread has left it.
    m_core->thread = std::thread([core = m_core] {
        core->ioThreadId.store(std::this_thread::get_id());
        // An exception thrown by a handler leaves `run()`, but the context is not stopped. Calling
        // `run()` again goes on with the remaining handlers; a normal return means that the work
        // guard is gone and nothing is left to do.
        for (;;) {
            try {
                core->io.run();
                break;
            } catch (...) {
                wsLog("websocket io thread: exception in a callback", IVTInternalLog::ERR);
            }
        }
    });
}

VTWebSocketClientBeast::~VTWebSocketClientBeast() {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        connection = std::move(m_connection);
    }
    std::shared_ptr<Core> core = m_core;
    // The handler captures the connection and the core, never `this`, because it may run after the
    // client has been destroyed. Ending the connection and dropping the guard together let `run()`
    // return once the cancelled operations have completed.
    net::post(core->io, [connection, core] {
        if (connection) {
            connection->shutdown();
        }
        core->work.reset();
    });
    // A thread cannot join itself, so the destructor must not wait when it runs on the io thread.
    if (core->thread.get_id() == std::this_thread::get_id()) {
        // Released by one of its own callbacks: the thread finishes the shut-down above and leaves; it is
        // joined at the latest when the process ends, so no TLS stream is still being freed then.
        ThreadReaper::adopt(std::move(core->thread));
    } else if (core->thread.joinable()) {
        core->thread.join();
    }
}

// Starts a connection attempt and replaces a running one. When the interfaces, the parameters or
// the URL are refused, -1 is returned and the running session goes on untouched. The mutex is held
// throughout, also while `m_lister` runs, so the lister must not call back into this client.
int32_t VTWebSocketClientBeast::startSession(const SessionParam& param) {
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    std::vector<NetworkInterfaceEntry> interfaces;
    if (!m_lister || !m_lister(interfaces) || !hasUsableNetworkInterface(interfaces)) {
        wsLog("start Session Interfaces are down.", IVTInternalLog::ERR);
        return -1;
    }
    if (param.url.empty() || !param.callback) {
        return -1;
    }
    WssUrl url;
    if (!parseWssUrl(param.url, url)) {
        wsLog("startSession: not a wss URL", {{"url", param.url}}, IVTInternalLog::ERR);
        return -1;
    }
    m_url = param.url;
    m_callback = param.callback;
    m_headers = param.headers;
    m_queryItems = param.queryItems;
    m_instanceId = param.instanceId;

    // Built from the path alone, so a query inside `param.url` is not sent. The path "/chat" with
    // a=1 and then b="x y" gives "/chat?a=1&b=x%20y".
    std::string target = url.path;
    char separator = '?';
    for (const auto& [name, value] : m_queryItems) {
        target += separator;
        target += percentEncodeQueryComponent(name) + "=" + percentEncodeQueryComponent(value);
        separator = '&';
    }
    std::shared_ptr<Connection> previous = std::move(m_connection);
    try {
        // The connection is built on the caller's thread, which includes loading the root
        // certificates; network work begins only in the handler posted below.
        m_connection = std::make_shared<Connection>(m_core->io, url, target, m_headers, m_callback,
                                                    m_instanceId, m_mask);
    } catch (const std::exception& error) {
        wsLog("startSession failed", {{"what", error.what()}}, IVTInternalLog::ERR);
        // The previous session is still ended below, and the caller gets -1.
        m_connection.reset();
    }
    // One handler does both steps, so the old connection has stopped reporting before the new one
    // starts.
    net::post(m_core->io, [previous, next = m_connection] {
        if (previous) {
            previous->shutdown();
        }
        if (next) {
            next->start();
        }
    });
    return m_connection ? 0 : -1;
}

// Returns before the connection has ended, so an event already on its way can still reach the
// callback afterwards. A second call finds no connection and returns -1.
int32_t VTWebSocketClientBeast::endSession() {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        connection = std::move(m_connection);
    }
    if (!connection) {
        return -1;
    }
    net::post(m_core->io, [connection] { connection->shutdown(); });
    return 0;
}

// A result of 0 means queued, not sent; an error while writing comes later as a `failed` event.
// The lock covers only the copy of the pointer, so neither the mask nor the logging runs under it.
int32_t VTWebSocketClientBeast::sendMessage(const std::string& text) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        connection = m_connection;
    }
    if (!connection) {
        return -1;
    }
    wsLog("sendMessage", {{"data", textForLog(m_mask, text)}}, IVTInternalLog::VERBOSE);
    net::post(m_core->io, [connection, text] { connection->enqueue({false, text}); });
    return 0;
}

int32_t VTWebSocketClientBeast::sendPing() {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        connection = m_connection;
    }
    if (!connection) {
        return -1;
    }
    // Pings go through the same queue as messages, so one asked for after a message also leaves
    // after it.
    net::post(m_core->io, [connection] { connection->enqueue({true, std::string()}); });
    return 0;
}

// Delivers on the caller's thread. Callback and id are copied together under the lock and used
// outside it, so the callback may call `startSession` or `endSession` without a deadlock.
void VTWebSocketClientBeast::onEvent(CallbackType kind, const std::string& data) {
    Callback current;
    uint64_t instanceId = 0;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        current = m_callback;
        instanceId = m_instanceId;
    }
    deliverEvent(current, kind, instanceId, data);
}

}  // namespace VELTRANO::AppSync
