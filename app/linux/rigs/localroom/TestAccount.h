#pragma once

#include <AccountDataSource.h>

#include <mutex>
#include <string>
#include <utility>

namespace VELTRANO::TestRoom {

/** An account with fixed identity for tests: give the same object to the engine and to its test room
 *  client, so that both see the same client id. Any thread. */
class TestAccount final : public AccountDataSource {
public:
    TestAccount(std::string clientId, std::string userId)
        : m_clientId(std::move(clientId)), m_userId(std::move(userId)) {}
    ~TestAccount() override = default;
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;
    TestAccount(TestAccount&&) = delete;
    TestAccount& operator=(TestAccount&&) = delete;

    std::string getUserId() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_userId;
    }
    std::string getClientId() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_clientId;
    }
    std::string getAccessToken() const override { return "test-access-token"; }

    /** A new client id, as after another login. */
    void setClientId(std::string clientId) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clientId = std::move(clientId);
    }

private:
    mutable std::mutex m_mutex;
    std::string m_clientId;
    std::string m_userId;
};

}  // namespace VELTRANO::TestRoom
