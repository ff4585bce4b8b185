/*
 * Plays an account whose login and refresh succeed at once, by handing the fixed access token to
 * the web API. Calls are noted in the journal if there is one, before they take effect.
 */
#include "StandinAccount.h"

#include "StandinJournal.h"

#include <IQLWebApi.h>

#include <utility>

namespace VELTRANO::CoreStandin {

StandinAccount::StandinAccount(Ids ids, std::shared_ptr<AccountAccessDelegate> access,
                               qlwebapi::QLWebApi* web_api, std::shared_ptr<StandinJournal> journal)
    : m_ids(std::move(ids)), m_access(std::move(access)), m_web_api(web_api), m_journal(std::move(journal)) {}

std::string StandinAccount::generateLoginUri() {
    return "https://login.standin.invalid/?client=" + m_ids.client_id;
}

void StandinAccount::logIn() {
    giveSession(false);
}

void StandinAccount::refresh() {
    giveSession(true);
}

bool StandinAccount::deleteAccount() {
    if (m_journal) {
        m_journal->write("account deleteProfile");
    }
    // Without an access delegate this reports false; the journal line is written either way.
    return m_access && m_access->deleteProfile({});
}

void StandinAccount::giveSession(bool is_refresh) {
    if (m_journal) {
        m_journal->write(is_refresh ? "account refresh" : "account login");
    }
    // The web API is a plain pointer that is not owned here; when set, it must outlive this
    // account.
    if (m_web_api != nullptr) {
        m_web_api->setSessionObj(m_ids.access_token, is_refresh);
    }
}

}  // namespace VELTRANO::CoreStandin
