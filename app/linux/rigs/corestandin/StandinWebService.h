#pragma once

#include <NullWebApi.h>

#include <atomic>

namespace VELTRANO::CoreStandin {

/**
 * A web client without a service that takes account deletions (and only those) and counts them; every
 * other request is refused as `NullWebApi` refuses it. Any thread.
 */
class StandinWebService final : public qlwebapi::NullWebApi {
public:
    bool deleteProfile(qlwebapi::Callback /*callback*/) override {
        m_deletions.fetch_add(1);
        return true;
    }
    int deletions() const { return m_deletions.load(); }

private:
    std::atomic<int> m_deletions{0};
};

}  // namespace VELTRANO::CoreStandin
