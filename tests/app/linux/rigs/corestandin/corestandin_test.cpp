// The journal the core's stand-ins write: what they were asked, in order, from any thread.

#include <StandinJournal.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using VELTRANO::CoreStandin::StandinJournal;

namespace {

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
