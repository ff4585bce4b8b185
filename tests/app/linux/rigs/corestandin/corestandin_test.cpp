// The account stand-in as the core makes it: over the real web access, it hands its token to the web
// client at each login and refresh and reaches the web service through its access interface; the one
// journal records what it was asked in order, never the token.

#include <QLWebApi_.h>
#include <StandinAccount.h>
#include <StandinJournal.h>
#include <StandinWebService.h>
#include <WebAccess.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace VELTRANO;
using VELTRANO::CoreStandin::StandinAccount;
using VELTRANO::CoreStandin::StandinJournal;

namespace {

TEST(StandinAccount, EachLoginAndRefreshGivesTheWebClientTheTokenAndTheJournalKeepsTheOrder) {
    CoreStandin::StandinWebService service;
    // The real client keeps the session token it is given; it is never started here.
    const std::shared_ptr<qlwebapi::QLWebApi> session_client = qlwebapi::QLWebApiNew();
    const auto journal = std::make_shared<StandinJournal>();
    const auto access = std::make_shared<WebAccess>();
    const auto account = std::make_shared<StandinAccount>(
        StandinAccount::Ids{"user-1", "client-1", "tok-secret"}, access, session_client.get(), journal);
    access->initialize(account, &service);
    EXPECT_EQ(access->accessToken(), "tok-secret");
    EXPECT_EQ(account->generateLoginUri(), "https://login.standin.invalid/?client=client-1");
    EXPECT_EQ(session_client->getSessionObj(), "");

    account->logIn();
    EXPECT_EQ(session_client->getSessionObj(), "tok-secret");
    session_client->setSessionObj("", true);  // a failed refresh elsewhere
    account->refresh();
    EXPECT_EQ(session_client->getSessionObj(), "tok-secret");
    EXPECT_TRUE(account->deleteAccount());
    EXPECT_EQ(service.deletions(), 1);
    const std::vector<std::string> expected_entries{"account login", "account refresh",
                                                    "account deleteProfile"};
    EXPECT_EQ(journal->entries(), expected_entries);
    for (const std::string& entry : journal->entries()) {
        EXPECT_EQ(entry.find("tok-secret"), std::string::npos) << entry;
    }
    EXPECT_EQ(journal->entriesStartingWith("account re"), std::vector<std::string>{"account refresh"});
}

TEST(StandinAccount, BeforeTheWebAccessIsInitialisedADeletionIsRefused) {
    CoreStandin::StandinWebService service;
    const auto access = std::make_shared<WebAccess>();
    StandinAccount account(StandinAccount::Ids{"u", "c", "t"}, access, nullptr);
    EXPECT_FALSE(account.deleteAccount());
    account.logIn();  // no session client: nothing to give the token to
    EXPECT_EQ(service.deletions(), 0);
}

TEST(StandinJournal, EntriesFromManyThreadsAreAllKept) {
    StandinJournal journal;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&journal, t] {
            for (int i = 0; i < 100; ++i) {
                journal.write("w" + std::to_string(t));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(journal.entries().size(), 400U);
    EXPECT_EQ(journal.entriesStartingWith("w2").size(), 100U);
    journal.clear();
    EXPECT_TRUE(journal.entries().empty());
}

}  // namespace
