#include "platform_midi_internal.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform_midi_detail {

namespace {

constexpr const char* kSeqDevice = "/dev/snd/seq";

std::string clientId(snd_seq_t* seq) {
    return std::to_string(snd_seq_client_id(seq));
}

/** Opens the sequencer only when its device node opens: alsa-lib would otherwise complain on stderr. */
snd_seq_t* openSeq(int mode) {
    const int fd = ::open(kSeqDevice, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    ::close(fd);
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", mode, 0) < 0) {
        return nullptr;
    }
    return seq;
}

/** Whether `address` ("client:port") names an existing port with the capabilities `caps`. */
bool portExists(snd_seq_t* seq, const std::string& address, unsigned int caps, snd_seq_addr_t* out) {
    snd_seq_addr_t addr{};
    if (snd_seq_parse_address(seq, &addr, address.c_str()) < 0) {
        return false;
    }
    snd_seq_port_info_t* info = nullptr;
    if (snd_seq_port_info_malloc(&info) < 0) {
        return false;
    }
    const bool found = snd_seq_get_any_port_info(seq, addr.client, addr.port, info) >= 0 &&
                       (snd_seq_port_info_get_capability(info) & caps) == caps;
    snd_seq_port_info_free(info);
    if (found) {
        *out = addr;
    }
    return found;
}

/** The sequencer client and its one port, common to both directions. */
class SeqEnd {
public:
    SeqEnd() = default;
    SeqEnd(const SeqEnd&) = delete;
    SeqEnd& operator=(const SeqEnd&) = delete;
    SeqEnd(SeqEnd&&) = delete;
    SeqEnd& operator=(SeqEnd&&) = delete;
    ~SeqEnd() { close(); }

    uint32_t open(const char* client_name, const char* port_name, bool input, const std::string& other) {
        m_seq = openSeq(input ? SND_SEQ_OPEN_INPUT : SND_SEQ_OPEN_OUTPUT);
        if (m_seq == nullptr) {
            return PLATFORM_MIDI_ERR_NOSERVER;
        }
        if (snd_seq_set_client_name(m_seq, client_name) < 0) {
            return PLATFORM_MIDI_ERR_FAIL;
        }
        m_id = clientId(m_seq);
        registerOwnClient(PLATFORM_MIDI_BACKEND_SEQ, m_id);
        const unsigned int own_caps = input ? (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)
                                            : (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
        m_port = snd_seq_create_simple_port(m_seq, port_name, own_caps,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (m_port < 0) {
            return PLATFORM_MIDI_ERR_FAIL;
        }
        const unsigned int other_caps = input ? (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                                              : (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
        snd_seq_addr_t addr{};
        if (!portExists(m_seq, other, other_caps, &addr)) {
            return PLATFORM_MIDI_ERR_NOENDPOINT;
        }
        const int connected = input ? snd_seq_connect_from(m_seq, m_port, addr.client, addr.port)
                                    : snd_seq_connect_to(m_seq, m_port, addr.client, addr.port);
        return connected < 0 ? PLATFORM_MIDI_ERR_FAIL : PLATFORM_MIDI_OK;
    }

    void close() {
        if (m_seq == nullptr) {
            return;
        }
        snd_seq_close(m_seq);
        m_seq = nullptr;
        unregisterOwnClient(PLATFORM_MIDI_BACKEND_SEQ, m_id);
    }

    snd_seq_t* seq() const { return m_seq; }
    int port() const { return m_port; }
    std::string displayName() const {
        snd_seq_client_info_t* info = nullptr;
        std::string name;
        if (m_seq != nullptr && snd_seq_client_info_malloc(&info) >= 0) {
            if (snd_seq_get_client_info(m_seq, info) >= 0) {
                name = snd_seq_client_info_get_name(info);
            }
            snd_seq_client_info_free(info);
        }
        return name;
    }

private:
    snd_seq_t* m_seq = nullptr;
    int m_port = -1;
    std::string m_id;
};

class SeqInput final : public PLATFORM_MIDI_INPUT {
public:
    SeqInput(PLATFORM_MIDI_MESSAGE_FUNC on_message, void* arg) : m_on_message(on_message), m_arg(arg) {}
    SeqInput(const SeqInput&) = delete;
    SeqInput& operator=(const SeqInput&) = delete;
    SeqInput(SeqInput&&) = delete;
    SeqInput& operator=(SeqInput&&) = delete;

    ~SeqInput() override {
        if (m_reader.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_stop_fd, &one, sizeof one);
            m_reader.join();
        }
        m_end.close();
        if (m_decoder != nullptr) {
            snd_midi_event_free(m_decoder);
        }
        if (m_stop_fd >= 0) {
            ::close(m_stop_fd);
        }
    }

    uint32_t open(const PLATFORM_MIDI_INPUT_PRM& prm) {
        uint32_t result = m_end.open(prm.client_name, prm.port_name, true, prm.source.address);
        if (result != PLATFORM_MIDI_OK) {
            return result;
        }
        client_name = m_end.displayName();
        if (snd_midi_event_new(PLATFORM_MIDI_MAX_MESSAGE_BYTES, &m_decoder) < 0) {
            return PLATFORM_MIDI_ERR_FAIL;
        }
        snd_midi_event_no_status(m_decoder, 1);  // every message with its own status byte
        m_stop_fd = eventfd(0, EFD_CLOEXEC);
        if (m_stop_fd < 0 || snd_seq_nonblock(m_end.seq(), 1) < 0) {
            return PLATFORM_MIDI_ERR_FAIL;
        }
        m_reader = std::thread([this] { read(); });
        pthread_setname_np(m_reader.native_handle(), "vt-midi-read");
        return PLATFORM_MIDI_OK;
    }

private:
    void read() {
        const int count = snd_seq_poll_descriptors_count(m_end.seq(), POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(count > 0 ? count : 0) + 1);
        fds[0] = pollfd{m_stop_fd, POLLIN, 0};
        snd_seq_poll_descriptors(m_end.seq(), fds.data() + 1, static_cast<unsigned int>(fds.size() - 1),
                                 POLLIN);
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                return;
            }
            drain();
        }
    }

    void drain() {
        snd_seq_event_t* event = nullptr;
        while (snd_seq_event_input(m_end.seq(), &event) >= 0 && event != nullptr) {
            uint8_t bytes[PLATFORM_MIDI_MAX_MESSAGE_BYTES];
            snd_midi_event_reset_decode(m_decoder);
            const long length = snd_midi_event_decode(m_decoder, bytes, sizeof bytes, event);
            if (length > 0) {
                m_on_message(m_arg, bytes, static_cast<uint32_t>(length));
            } else if (length == -ENOMEM) {
                dropped.fetch_add(1, std::memory_order_relaxed);
            }
            // Other events (subscriptions, clients coming and going) carry no MIDI bytes.
        }
    }

    PLATFORM_MIDI_MESSAGE_FUNC m_on_message;
    void* m_arg;
    SeqEnd m_end;
    snd_midi_event_t* m_decoder = nullptr;
    int m_stop_fd = -1;
    std::thread m_reader;
};

class SeqOutput final : public PLATFORM_MIDI_OUTPUT {
public:
    SeqOutput() = default;
    SeqOutput(const SeqOutput&) = delete;
    SeqOutput& operator=(const SeqOutput&) = delete;
    SeqOutput(SeqOutput&&) = delete;
    SeqOutput& operator=(SeqOutput&&) = delete;
    ~SeqOutput() override {
        m_end.close();
        if (m_encoder != nullptr) {
            snd_midi_event_free(m_encoder);
        }
    }

    uint32_t open(const PLATFORM_MIDI_OUTPUT_PRM& prm) {
        const uint32_t result = m_end.open(prm.client_name, prm.port_name, false, prm.destination.address);
        if (result != PLATFORM_MIDI_OK) {
            return result;
        }
        client_name = m_end.displayName();
        return snd_midi_event_new(PLATFORM_MIDI_MAX_MESSAGE_BYTES, &m_encoder) < 0 ? PLATFORM_MIDI_ERR_FAIL
                                                                                   : PLATFORM_MIDI_OK;
    }

    uint32_t send(const uint8_t* bytes, uint32_t length) override {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_midi_event_reset_encode(m_encoder);
        const long used = snd_midi_event_encode(m_encoder, bytes, length, &event);
        if (used <= 0 || event.type == SND_SEQ_EVENT_NONE) {
            return PLATFORM_MIDI_ERR_FAIL;
        }
        snd_seq_ev_set_source(&event, static_cast<unsigned char>(m_end.port()));
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        return snd_seq_event_output_direct(m_end.seq(), &event) < 0 ? PLATFORM_MIDI_ERR_FAIL
                                                                    : PLATFORM_MIDI_OK;
    }

private:
    SeqEnd m_end;
    snd_midi_event_t* m_encoder = nullptr;
};

}  // namespace

bool seqOpens() {
    snd_seq_t* seq = openSeq(SND_SEQ_OPEN_DUPLEX);
    if (seq == nullptr) {
        return false;
    }
    snd_seq_close(seq);
    return true;
}

void seqEnsurePlaceholderClient() {
    static std::mutex mutex;
    static snd_seq_t* placeholder = nullptr;  // kept until the process ends
    const std::lock_guard<std::mutex> lock(mutex);
    if (placeholder != nullptr) {
        return;
    }
    placeholder = openSeq(SND_SEQ_OPEN_DUPLEX);
    if (placeholder != nullptr) {
        snd_seq_set_client_name(placeholder, "VELTRANO MIDI Dummy Client");
        registerOwnClient(PLATFORM_MIDI_BACKEND_SEQ, clientId(placeholder));
    }
}

uint32_t seqListEndpoints(bool sources, std::vector<PLATFORM_MIDI_ENDPOINT>* out) {
    snd_seq_t* seq = openSeq(SND_SEQ_OPEN_DUPLEX);
    if (seq == nullptr) {
        return PLATFORM_MIDI_ERR_NOSERVER;
    }
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    if (snd_seq_client_info_malloc(&client) < 0 || snd_seq_port_info_malloc(&port) < 0) {
        snd_seq_client_info_free(client);
        snd_seq_close(seq);
        return PLATFORM_MIDI_ERR_FAIL;
    }
    const int self = snd_seq_client_id(seq);
    const unsigned int wanted = sources ? (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                                        : (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    std::vector<PLATFORM_MIDI_ENDPOINT> found;
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int number = snd_seq_client_info_get_client(client);
        if (number == SND_SEQ_CLIENT_SYSTEM || number == self ||
            isOwnClient(PLATFORM_MIDI_BACKEND_SEQ, std::to_string(number))) {
            continue;
        }
        snd_seq_port_info_set_client(port, number);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            const unsigned int caps = snd_seq_port_info_get_capability(port);
            if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) {
                continue;
            }
            found.push_back(PLATFORM_MIDI_ENDPOINT{
                std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port),
                std::to_string(number) + ":" + std::to_string(snd_seq_port_info_get_port(port))});
        }
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
    snd_seq_close(seq);
    *out = std::move(found);
    return PLATFORM_MIDI_OK;
}

uint32_t seqOpenInput(const PLATFORM_MIDI_INPUT_PRM& prm, PLATFORM_MIDI_INPUT** out) {
    return openHandle<SeqInput>(prm, out, prm.on_message, prm.arg);
}

uint32_t seqOpenOutput(const PLATFORM_MIDI_OUTPUT_PRM& prm, PLATFORM_MIDI_OUTPUT** out) {
    return openHandle<SeqOutput>(prm, out);
}

}  // namespace platform_midi_detail
