#pragma once
// A bare DTLS 1.2 client for the stand-in's own tests (Botan TLS::Client in datagram mode on a loopback UDP
// socket, its own receive thread), and a member built on it that speaks the group protocol byte by byte.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrano::standin::test {

class DtlsTestClient {
public:
    /** Binds `local_address`:`local_port` (0: any), connects to the server and waits for the handshake;
     *  throws when it fails. Destroyed, it sends no close_notify, like a process that was killed. */
    DtlsTestClient(const std::string& server_address, uint16_t server_port, const std::string& ca_path,
                   const std::string& server_name, const std::string& local_address = "127.0.0.1",
                   uint16_t local_port = 0);
    ~DtlsTestClient();
    DtlsTestClient(const DtlsTestClient&) = delete;
    DtlsTestClient& operator=(const DtlsTestClient&) = delete;

    uint16_t localPort() const { return m_local_port; }
    void send(const std::vector<uint8_t>& record);
    /** Every record received so far. */
    std::vector<std::vector<uint8_t>> records() const;
    /** The first record (after `skip` matching ones) for which `match` holds, waiting up to `deadline`;
     *  empty when none came. */
    std::vector<uint8_t> waitRecord(const std::function<bool(const std::vector<uint8_t>&)>& match,
                                    size_t skip = 0,
                                    std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /** The first record of `type`. */
    std::vector<uint8_t> waitType(uint8_t type, size_t skip = 0,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

    struct Impl;

private:
    void run();

    std::unique_ptr<Impl> m_impl;
    int m_fd = -1;
    uint16_t m_local_port = 0;
    std::thread m_thread;
};

/** What a member says about itself. */
struct MemberSpec {
    uint32_t realm = 7;
    std::string group = "room";
    std::string text = "member";
    std::vector<uint8_t> attributes;  // at most 64 bytes
    int attribute_length = -1;        // sent as the length; -1: the size of `attributes`
    uint32_t asked_id = 0;            // the member id it asks for (a rejoin), 0: a new member
};

/** A member of a group over its main connection (its own, or shared with another member). */
class TestMember {
public:
    TestMember(std::shared_ptr<DtlsTestClient> main, MemberSpec spec);

    /** Enter and port registration; returns the member id (0 when an answer did not come). */
    uint32_t join();
    uint32_t id() const { return m_id; }
    const MemberSpec& spec() const { return m_spec; }
    DtlsTestClient& main() { return *m_main; }

    /** A 200-byte header with this member's realm, group and text. */
    std::vector<uint8_t> header(uint8_t type, uint8_t param, uint16_t value) const;
    /** Join (8) for `other` at `index` over a fresh join connection, which is returned. */
    std::shared_ptr<DtlsTestClient> openJoin(uint16_t server_port, const std::string& ca_path, uint32_t other,
                                             uint8_t param);
    std::vector<uint8_t> joinRecord(uint32_t other, uint8_t param, uint16_t value) const;
    /** Join with the IPv6 extension (136). */
    std::vector<uint8_t> joinRecordV6(uint32_t other, uint8_t param, uint16_t value,
                                      const uint8_t address[16], uint16_t port) const;
    std::vector<uint8_t> terminateRecord(uint32_t other, uint8_t param) const;
    std::vector<uint8_t> dataPortRecord(uint32_t other, uint16_t port, uint16_t index) const;

    /** The first record of `type` addressed to this member (offset 200 is its id). */
    std::vector<uint8_t> waitFor(uint8_t type, size_t skip = 0,
                                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

private:
    std::shared_ptr<DtlsTestClient> m_main;
    MemberSpec m_spec;
    uint32_t m_id = 0;
    uint32_t m_session = 0;
};

uint16_t get16(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t get32(const std::vector<uint8_t>& bytes, size_t offset);

}  // namespace veltrano::standin::test
