#pragma once

// The member program's account: fixed ids and an access token read from a file, which must be the
// program's user's own and readable by its owner only (mode 0600), as a password file. When the room
// client asks for a refresh (notification key 4), the file is read again and key 5 reports the login
// result.

#include <AccountDataSource.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRANO::Member {

class FileTokenAccount final : public AccountDataSource,
                               public std::enable_shared_from_this<FileTokenAccount> {
public:
    /** Reads the token once; a file that cannot be read or fails the checks leaves it empty. `onRefreshed`,
     * when given, runs after each refresh on the posting thread with whether the file held a token. */
    static std::shared_ptr<FileTokenAccount> create(std::string userId, std::string clientId,
                                                    std::string tokenFile,
                                                    std::function<void(bool)> onRefreshed = {});

    FileTokenAccount(std::string userId, std::string clientId, std::string tokenFile);
    ~FileTokenAccount() override;
    FileTokenAccount(const FileTokenAccount&) = delete;
    FileTokenAccount& operator=(const FileTokenAccount&) = delete;
    FileTokenAccount(FileTokenAccount&&) = delete;
    FileTokenAccount& operator=(FileTokenAccount&&) = delete;

    std::string getUserId() const override { return m_userId; }
    std::string getClientId() const override { return m_clientId; }
    std::string getAccessToken() const override;

    /** Reads the file again: true when it held a token. Any thread. */
    bool reload();
    /** Why the last read left no token ("" after a good read); it never holds the token. Any thread. */
    std::string lastError() const;

    /** How many refreshes the room client asked for. */
    int refreshCount() const;

private:
    const std::string m_userId;
    const std::string m_clientId;
    const std::string m_tokenFile;
    mutable std::mutex m_mutex;
    std::string m_token;  // under m_mutex
    std::string m_error;  // under m_mutex
    int m_refreshes = 0;  // under m_mutex
};

}  // namespace VELTRANO::Member
