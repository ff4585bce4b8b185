/*
 * Plays the client side in tests: a DTLS connection with its own worker thread, and on top of it a
 * member that builds fixed-layout binary records and waits for the answers. The connection's
 * constructor returns only after the handshake, so a caller can send at once. The worker feeds
 * datagrams to Botan, whose callbacks append to a list that the wait methods search without
 * removing anything. One mutex guards the Botan client and another the results; callbacks take the
 * second while the first is held, so the two must never be locked in the opposite order.
 */
#include "RendezvousTestClient.h"

#include <botan/auto_rng.h>
#include <botan/certstor.h>
#include <botan/credentials_manager.h>
#include <botan/tls_callbacks.h>
#include <botan/tls_client.h>
#include <botan/tls_policy.h>
#include <botan/tls_session_manager.h>
#include <botan/x509cert.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace veltrano::standin::test {

namespace {

// Trusts the one CA certificate loaded from ca_path. Botan gets a pointer to the store, so this
// object must outlive the client.
class ClientCredentials final : public Botan::Credentials_Manager {
public:
    explicit ClientCredentials(const std::string& ca_path) {
        m_store.add_certificate(Botan::X509_Certificate(ca_path));
    }
    std::vector<Botan::Certificate_Store*> trusted_certificate_authorities(const std::string&,
                                                                           const std::string&) override {
        return {&m_store};
    }

private:
    Botan::Certificate_Store_In_Memory m_store;
};

// Leaves DTLS 1.2 as the only version the client accepts.
class ClientPolicy final : public Botan::TLS::Policy {
public:
    bool allow_tls10() const override { return false; }
    bool allow_tls11() const override { return false; }
    bool allow_tls12() const override { return false; }
    bool allow_dtls10() const override { return false; }
    bool allow_dtls12() const override { return true; }
    // The test CA publishes no revocation lists; the chain and the name are still verified.
    bool require_cert_revocation_info() const override { return false; }
};

// Writes big-endian, so 0x01020304 at offset 4 puts 1, 2, 3, 4 into bytes 4 to 7. The index is not
// checked: the caller must have sized the vector first.
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    bytes[offset] = static_cast<uint8_t>(value >> 24);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 16);
    bytes[offset + 2] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 3] = static_cast<uint8_t>(value);
}

void put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<uint8_t>(value);
}

}  // namespace

// Big-endian like put16: bytes 0x12, 0x34 give 0x1234. at() throws std::out_of_range on a record
// that is too short.
uint16_t get16(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>((bytes.at(offset) << 8) | bytes.at(offset + 1));
}

uint32_t get32(const std::vector<uint8_t>& bytes, size_t offset) {
    return (static_cast<uint32_t>(bytes.at(offset)) << 24) |
           (static_cast<uint32_t>(bytes.at(offset + 1)) << 16) |
           (static_cast<uint32_t>(bytes.at(offset + 2)) << 8) | bytes.at(offset + 3);
}

struct DtlsTestClient::Impl final : public Botan::TLS::Callbacks {
    Impl(int fd_in, const sockaddr_in& server_in, const std::string& ca_path)
        : fd(fd_in), server(server_in), credentials(ca_path) {}

    void tls_emit_data(const uint8_t data[], size_t size) override {
        ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    }
    void tls_record_received(uint64_t, const uint8_t data[], size_t size) override {
        std::lock_guard<std::mutex> lock(records_mutex);
        records.emplace_back(data, data + size);
        changed.notify_all();
    }
    void tls_alert(Botan::TLS::Alert alert) override {
        std::lock_guard<std::mutex> lock(records_mutex);
        // Appended, so several alerts and errors stay readable in the order they came.
        failure += "alert " + alert.type_string() + "; ";
    }
    // Nothing is saved for resumption, so each connection makes a full handshake.
    bool tls_session_established(const Botan::TLS::Session&) override { return false; }
    void tls_session_activated() override {
        std::lock_guard<std::mutex> lock(records_mutex);
        // Never set back to false: it says that the handshake once completed, not that the session
        // is still open.
        active = true;
        changed.notify_all();
    }

    int fd;
    sockaddr_in server;
    Botan::AutoSeeded_RNG rng;
    Botan::TLS::Session_Manager_Noop sessions;
    ClientCredentials credentials;
    ClientPolicy policy;
    // Declared after the objects it refers to, so it is destroyed before them.
    std::unique_ptr<Botan::TLS::Client> client;
    std::mutex client_mutex;  // every use of `client`

    mutable std::mutex records_mutex;
    mutable std::condition_variable changed;
    std::vector<std::vector<uint8_t>> records;
    bool active = false;
    bool stopping = false;
    std::string failure;  // the last alert or error, for the test's message
};

DtlsTestClient::DtlsTestClient(const std::string& server_address, uint16_t server_port,
                               const std::string& ca_path, const std::string& server_name,
                               const std::string& local_address, uint16_t local_port) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(local_port);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(server_port);
    // Short-circuits from left to right, so bind runs only with a valid socket and two parsed IPv4
    // addresses.
    if (m_fd < 0 || inet_pton(AF_INET, local_address.c_str(), &local.sin_addr) != 1 ||
        inet_pton(AF_INET, server_address.c_str(), &server.sin_addr) != 1 ||
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        throw std::runtime_error("test client: cannot bind");
    }
    // Reads the address back because a local_port of 0 lets the system choose the port.
    socklen_t length = sizeof local;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_local_port = ntohs(local.sin_port);
    m_impl = std::make_unique<Impl>(m_fd, server, ca_path);
    {
        std::lock_guard<std::mutex> lock(m_impl->client_mutex);
        // Constructing the client already sends the first hello through tls_emit_data, so Impl
        // must be complete with its socket and server address by now.
        m_impl->client = std::make_unique<Botan::TLS::Client>(
            *m_impl, m_impl->sessions, m_impl->credentials, m_impl->policy, m_impl->rng,
            Botan::TLS::Server_Information(server_name, server_port),
            Botan::TLS::Protocol_Version::latest_dtls_version());
    }
    m_thread = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(m_impl->records_mutex);
    if (!m_impl->changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_impl->active; })) {
        m_impl->stopping = true;
        const std::string failure = m_impl->failure;
        // The worker takes records_mutex on each pass, so joining with it held would deadlock. The
        // join and the close are done here because the destructor does not run when the
        // constructor throws.
        lock.unlock();
        m_thread.join();
        ::close(m_fd);
        throw std::runtime_error("test client: no handshake: " + failure);
    }
}

// Ends without calling close on the Botan client, so the server gets no close notification, as
// after a crash. The worker is joined before the client and the socket it uses go away.
DtlsTestClient::~DtlsTestClient() {
    {
        std::lock_guard<std::mutex> lock(m_impl->records_mutex);
        m_impl->stopping = true;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_impl->client.reset();
    ::close(m_fd);
}

void DtlsTestClient::run() {
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_impl->records_mutex);
            if (m_impl->stopping) {
                return;
            }
        }
        // Waits without client_mutex, so send() is not held up by an idle socket. The 10 ms limit
        // also bounds how long a stop request goes unnoticed.
        pollfd fds{m_fd, POLLIN, 0};
        ::poll(&fds, 1, 10);
        std::lock_guard<std::mutex> lock(m_impl->client_mutex);
        try {
            if ((fds.revents & POLLIN) != 0) {
                const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got > 0) {
                    m_impl->client->received_data(buffer.data(), static_cast<size_t>(got));
                }
            }
            // Runs on each pass, with or without a datagram, to resend lost handshake messages.
            m_impl->client->timeout_check();
        } catch (const std::exception& e) {
            // a broken datagram or a failed handshake: the waits then time out and the test says so
            std::lock_guard<std::mutex> records_lock(m_impl->records_mutex);
            m_impl->failure += std::string(e.what()) + "; ";
        }
    }
}

// Runs on the caller's thread. Botan throws if the session is no longer active, and the exception
// reaches the test.
void DtlsTestClient::send(const std::vector<uint8_t>& record) {
    std::lock_guard<std::mutex> lock(m_impl->client_mutex);
    m_impl->client->send(record.data(), record.size());
}

std::vector<std::vector<uint8_t>> DtlsTestClient::records() const {
    std::lock_guard<std::mutex> lock(m_impl->records_mutex);
    return m_impl->records;
}

// Returns the match that follows `skip` earlier ones: with skip 1, the second. Every wake-up
// counts again from the first record, so records that came before the call count too. `match` runs
// under records_mutex and must not call records(). The result is empty when the deadline passes.
std::vector<uint8_t> DtlsTestClient::waitRecord(const std::function<bool(const std::vector<uint8_t>&)>& match,
                                                size_t skip, std::chrono::milliseconds deadline) const {
    std::vector<uint8_t> found;
    std::unique_lock<std::mutex> lock(m_impl->records_mutex);
    m_impl->changed.wait_for(lock, deadline, [&] {
        size_t seen = 0;
        for (const auto& record : m_impl->records) {
            if (match(record) && seen++ == skip) {
                found = record;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<uint8_t> DtlsTestClient::waitType(uint8_t type, size_t skip,
                                              std::chrono::milliseconds deadline) const {
    return waitRecord([type](const std::vector<uint8_t>& r) { return !r.empty() && r[0] == type; }, skip,
                      deadline);
}

// Members made in one process get consecutive session numbers, 0x5E550001 and then 0x5E550002, by
// which join() tells its own answer from another member's.
TestMember::TestMember(std::shared_ptr<DtlsTestClient> main, MemberSpec spec)
    : m_main(std::move(main)), m_spec(std::move(spec)) {
    static uint32_t next_session = 0x5E550001;
    m_session = next_session++;
}

// Lays out the 200 bytes that start each record: type, param, value at 2, realm at 4, group at 8
// and text at 136. The group field has 128 bytes and the text field 64, but at most 127 and 63 are
// copied, so both end in a zero byte: a group of 130 bytes is cut to 127 and byte 135 stays 0.
std::vector<uint8_t> TestMember::header(uint8_t type, uint8_t param, uint16_t value) const {
    std::vector<uint8_t> bytes(200, 0);
    bytes[0] = type;
    bytes[1] = param;
    put16(bytes, 2, value);
    put32(bytes, 4, m_spec.realm);
    std::memcpy(bytes.data() + 8, m_spec.group.data(), std::min<size_t>(m_spec.group.size(), 127));
    std::memcpy(bytes.data() + 136, m_spec.text.data(), std::min<size_t>(m_spec.text.size(), 63));
    return bytes;
}

// Sends the enter record, takes the id from the answer, then registers with that id. Returns 0 if
// either answer is missing or the first does not fit; m_id is already set when only the
// registration goes unanswered.
uint32_t TestMember::join() {
    auto enter = header(3, 0, m_main->localPort());
    enter.resize(428, 0);
    put32(enter, 200, m_session);
    enter[204] = 1;  // port count
    put32(enter, 208, m_spec.asked_id);
    // A non-negative attribute_length replaces the real size, so a test can announce 40 bytes
    // while supplying 10.
    enter[206] = static_cast<uint8_t>(
        m_spec.attribute_length >= 0 ? m_spec.attribute_length : static_cast<int>(m_spec.attributes.size()));
    // The attributes start at 364 of 428 bytes, so there must be no more than 64 of them; the copy
    // does not check.
    std::copy(m_spec.attributes.begin(), m_spec.attributes.end(), enter.begin() + 364);
    m_main->send(enter);
    const auto answer = waitFor(5);
    // The size is tested first because get32 throws on the empty vector that a timeout returns.
    if (answer.size() != 212 || get32(answer, 200) != m_session) {
        return 0;
    }
    m_id = get32(answer, 204);
    auto registration = header(6, 0, m_main->localPort());
    registration.resize(204, 0);
    put32(registration, 200, m_id);
    m_main->send(registration);
    if (waitFor(6).empty()) {
        return 0;
    }
    return m_id;
}

// Puts the member's own id at 200 and the other's at 204, right behind the header. The id comes
// from join(), which has to succeed first.
std::vector<uint8_t> TestMember::joinRecord(uint32_t other, uint8_t param, uint16_t value) const {
    auto bytes = header(8, param, value);
    bytes.resize(208, 0);
    put32(bytes, 200, m_id);
    put32(bytes, 204, other);
    return bytes;
}

// Extends joinRecord and changes its type from 8 to 136. The address takes bytes 208 to 223, so
// the caller must pass 16 bytes, and the port follows at 224; the last two bytes stay 0.
std::vector<uint8_t> TestMember::joinRecordV6(uint32_t other, uint8_t param, uint16_t value,
                                              const uint8_t address[16], uint16_t port) const {
    auto bytes = joinRecord(other, param, value);
    bytes[0] = 136;
    bytes.resize(228, 0);
    std::copy(address, address + 16, bytes.begin() + 208);
    put16(bytes, 224, port);
    return bytes;
}

// Uses a connection of its own instead of m_main and puts that connection's local port in the
// record. The caller receives the only reference, so letting go of it ends the connection.
std::shared_ptr<DtlsTestClient> TestMember::openJoin(uint16_t server_port, const std::string& ca_path,
                                                     uint32_t other, uint8_t param) {
    auto connection = std::make_shared<DtlsTestClient>("127.0.0.1", server_port, ca_path, "rendezvous.test");
    connection->send(joinRecord(other, param, connection->localPort()));
    return connection;
}

std::vector<uint8_t> TestMember::terminateRecord(uint32_t other, uint8_t param) const {
    auto bytes = header(11, param, 0);
    bytes.resize(208, 0);
    put32(bytes, 200, m_id);
    put32(bytes, 204, other);
    return bytes;
}

// Adds two 16-bit fields behind the ids, port at 208 and index at 210, for 212 bytes in all.
std::vector<uint8_t> TestMember::dataPortRecord(uint32_t other, uint16_t port, uint16_t index) const {
    auto bytes = header(12, 16, 4);
    bytes.resize(212, 0);
    put32(bytes, 200, m_id);
    put32(bytes, 204, other);
    put16(bytes, 208, port);
    put16(bytes, 210, index);
    return bytes;
}

// Compares bytes 4 to 135, the realm and group, with this member's own header, so answers meant
// for another group on a shared connection are passed over and do not count towards `skip`. The
// size test comes first because the comparison reads that far.
std::vector<uint8_t> TestMember::waitFor(uint8_t type, size_t skip,
                                         std::chrono::milliseconds deadline) const {
    const auto mine = header(0, 0, 0);
    return m_main->waitRecord(
        [&](const std::vector<uint8_t>& r) {
            return r.size() >= 200 && r[0] == type &&
                   std::equal(r.begin() + 4, r.begin() + 136, mine.begin() + 4);
        },
        skip, deadline);
}

}  // namespace veltrano::standin::test
