#include "FileTokenAccount.h"

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <secret_file.h>

namespace VELTRANO::Member {

std::shared_ptr<FileTokenAccount> FileTokenAccount::create(std::string userId, std::string clientId,
                                                           std::string tokenFile,
                                                           std::function<void(bool)> onRefreshed) {
    auto account =
        std::make_shared<FileTokenAccount>(std::move(userId), std::move(clientId), std::move(tokenFile));
    (void)account->reload();
    std::weak_ptr<FileTokenAccount> weak = account;
    if (auto bus = BroadcastProvider::broadcaster(BroadcastProvider::kMain)) {
        bus->subscribe(std::weak_ptr<const void>(account), Notification::Key::sessionRefreshRequest,
                       [weak, onRefreshed](const Notification&) {
                           auto self = weak.lock();
                           if (!self) {
                               return;
                           }
                           const bool has_token = self->reload();
                           {
                               std::lock_guard<std::mutex> lock(self->m_mutex);
                               ++self->m_refreshes;
                           }
                           if (onRefreshed) {
                               onRefreshed(has_token);
                           }
                           if (auto station = BroadcastProvider::broadcaster(BroadcastProvider::kMain)) {
                               station->post(Notification::Key::loginResult);
                           }
                       });
    }
    return account;
}

FileTokenAccount::FileTokenAccount(std::string userId, std::string clientId, std::string tokenFile)
    : m_userId(std::move(userId)), m_clientId(std::move(clientId)), m_tokenFile(std::move(tokenFile)) {}

FileTokenAccount::~FileTokenAccount() {
    MemberWiring::wipeSecret(m_token);
}

std::string FileTokenAccount::getAccessToken() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_token;
}

bool FileTokenAccount::reload() {
    // The token is checked as the room password is: a file of the program's own user that no one else
    // may read, one line. A file that fails leaves no token, and the reason is kept for the caller.
    std::string token;
    std::string error;
    const bool is_read = MemberWiring::readSecretFile(m_tokenFile, "access token",
                                                      MemberWiring::kAccessTokenMaxBytes, &token, &error);
    std::lock_guard<std::mutex> lock(m_mutex);
    MemberWiring::wipeSecret(m_token);
    m_token = std::move(token);
    m_error = is_read ? std::string() : error;
    return is_read;
}

std::string FileTokenAccount::lastError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

int FileTokenAccount::refreshCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refreshes;
}

}  // namespace VELTRANO::Member
