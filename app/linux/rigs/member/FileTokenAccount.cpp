#include "FileTokenAccount.h"

#include <BroadcastProvider.h>
#include <Broadcaster.h>

#include <fstream>
#include <sstream>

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

FileTokenAccount::~FileTokenAccount() = default;

std::string FileTokenAccount::getAccessToken() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_token;
}

bool FileTokenAccount::reload() {
    std::ifstream in(m_tokenFile);
    std::stringstream text;
    text << in.rdbuf();
    std::string token = text.str();
    // One token on the first line; the line end and surrounding blanks are not part of it.
    token = token.substr(0, token.find_first_of("\r\n"));
    const size_t first = token.find_first_not_of(" \t");
    const size_t last = token.find_last_not_of(" \t");
    token = first == std::string::npos ? std::string() : token.substr(first, last - first + 1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_token = token;
    return !m_token.empty();
}

int FileTokenAccount::refreshCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refreshes;
}

}  // namespace VELTRANO::Member
