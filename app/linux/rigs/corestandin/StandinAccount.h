#pragma once

#include <AccountAccessDelegate.h>
#include <AccountDataSource.h>
#include <AccountDelegate.h>

#include <memory>
#include <string>

namespace qlwebapi {
class QLWebApi;
}

namespace VELTRANO::CoreStandin {

class StandinJournal;

/**
 * The identity system until it is part of the core: fixed ids and one access token, made by the core
 * with its web access and web client. Each login and refresh hands the token to the web client as its
 * session, as the real sign-in does; the token itself is never journaled. Main thread.
 */
class StandinAccount final : public AccountDataSource, public AccountDelegate {
public:
    struct Ids {
        std::string user_id;
        std::string client_id;
        std::string access_token;
    };

    StandinAccount(Ids ids, std::shared_ptr<AccountAccessDelegate> access, qlwebapi::QLWebApi* web_api,
                   std::shared_ptr<StandinJournal> journal = nullptr);

    std::string getUserId() const override { return m_ids.user_id; }
    std::string getClientId() const override { return m_ids.client_id; }
    std::string getAccessToken() const override { return m_ids.access_token; }
    std::string generateLoginUri() override;

    /** Signs in: the web client's session becomes the token. */
    void logIn();
    /** Renews the session: the web client gets the token again, marked as a refresh. */
    void refresh() override;
    /** Asks the web service, through the access interface, to delete the account. */
    bool deleteAccount();

private:
    void giveSession(bool is_refresh);

    const Ids m_ids;
    const std::shared_ptr<AccountAccessDelegate> m_access;
    qlwebapi::QLWebApi* const m_web_api;
    const std::shared_ptr<StandinJournal> m_journal;
};

}  // namespace VELTRANO::CoreStandin
