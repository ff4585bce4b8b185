#include "QLEnvUpnpGateway.h"

#include <nsgm_upnp.h>

#include <cstdint>
#include <new>

namespace qlenv {

namespace {

/** One client handle; releasing it deletes what it mapped, so it is neither copied nor moved. */
class UpnpPortMapper final : public IQLEnvPortMapper {
public:
    explicit UpnpPortMapper(nsgm_upnp_record* record) : m_record(record) {}
    ~UpnpPortMapper() override { (void)nsgm_upnp_release(m_record); }
    UpnpPortMapper(const UpnpPortMapper&) = delete;
    UpnpPortMapper& operator=(const UpnpPortMapper&) = delete;
    UpnpPortMapper(UpnpPortMapper&&) = delete;
    UpnpPortMapper& operator=(UpnpPortMapper&&) = delete;

    bool addPortMapping(std::uint16_t port) override {
        std::uint16_t external = 0;
        return nsgm_upnp_add_port_mapping(m_record, port, &external) == 0;
    }

private:
    nsgm_upnp_record* m_record;
};

}  // namespace

std::unique_ptr<IQLEnvPortMapper> QLEnvUpnpGateway::setup(const netc_addr& destination) {
    nsgm_upnp_record* record = nullptr;
    if (nsgm_upnp_setup(&destination, &record) != 0 || record == nullptr) {
        return nullptr;
    }
    try {
        return std::make_unique<UpnpPortMapper>(record);
    } catch (const std::bad_alloc&) {
        // The handle made no mapping yet; it is freed rather than lost.
        (void)nsgm_upnp_release(record);
        return nullptr;
    }
}

}  // namespace qlenv
