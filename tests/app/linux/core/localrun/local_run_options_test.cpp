// The local-run options as the window and the headless program read them: what each takes, and the
// refusals that leave the options as they were.

#include <LocalRunOptions.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

// One call of parseOption from position 0. `ours` is the expected return value, which is false
// both for a refused value and for an option that belongs to someone else; only the error text,
// empty in the second case, separates them. `next` is the position afterwards.
struct Case {
    const char* name;
    std::vector<std::string> args;
    bool ours;
    std::string error;
    std::size_t next;
};

TEST(LocalRunOptions, ReadsItsOwnOptionsAndRefusesBadValues) {
    // An accepted option with a value leaves the index on that value (1), a plain switch leaves it
    // where it was (0). A tone must be a number from end to end, so "1k" is refused, and being
    // readable as a number is not enough, as "nan" shows.
    const std::vector<Case> cases = {
        {"own address", {"--local-address", "127.0.0.11"}, true, "", 1},
        {"the shared loopback address",
         {"--local-address", "127.0.0.1"},
         false,
         "--local-address needs an IPv4 address other than 127.0.0.1",
         1},
        {"a name is no address",
         {"--local-address", "localhost"},
         false,
         "--local-address needs an IPv4 address other than 127.0.0.1",
         1},
        {"missing value", {"--local-address"}, false, "--local-address needs a value", 0},
        {"empty value", {"--resolve", ""}, false, "--resolve needs a value", 0},
        {"resolve", {"--resolve", "rdv.test=127.0.0.5"}, true, "", 1},
        {"resolve without name", {"--resolve", "=127.0.0.5"}, false, "--resolve needs NAME=IPV4", 1},
        {"resolve to a name", {"--resolve", "rdv.test=host"}, false, "--resolve needs NAME=IPV4", 1},
        {"local network only", {"--local-network-only"}, true, "", 0},
        {"tone", {"--standin-tone", "1000"}, true, "", 1},
        {"tone not a number",
         {"--standin-tone", "1k"},
         false,
         "--standin-tone needs a frequency above 0 and below 20000 Hz",
         1},
        {"tone not finite",
         {"--standin-tone", "nan"},
         false,
         "--standin-tone needs a frequency above 0 and below 20000 Hz",
         1},
        {"output", {"--standin-output", "/tmp/out.wav"}, true, "", 1},
        {"someone else's", {"--automation"}, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalRun::Options options;
        std::size_t index = 0;
        std::string error;
        EXPECT_EQ(LocalRun::parseOption(c.args, &index, &options, &error), c.ours);
        EXPECT_EQ(error, c.error);
        // The position is checked only after an accepted option.
        if (c.ours) {
            EXPECT_EQ(index, c.next);
        }
    }
}

TEST(LocalRunOptions, ValuesLandInTheirFieldsAndTheDriverOptionsImplyTheStandIn) {
    const std::vector<std::string> args = {"--local-address",  "127.0.0.12",  "--resolve",      "a=127.0.0.2",
                                           "--resolve",        "b=127.0.0.3", "--standin-tone", "440.5",
                                           "--standin-output", "out.wav"};
    LocalRun::Options options;
    std::string error;
    // parseOption stops on the value and the loop's own increment steps past it: i goes 0, 1, then
    // 2 for the next option, so the ten texts take five calls.
    for (std::size_t i = 0; i < args.size(); ++i) {
        ASSERT_TRUE(LocalRun::parseOption(args, &i, &options, &error)) << args[i];
    }
    EXPECT_EQ(options.local_address, "127.0.0.12");
    // A repeated --resolve adds to the list in the order given instead of replacing the earlier
    // entry.
    ASSERT_EQ(options.host_addresses.size(), 2U);
    EXPECT_EQ(options.host_addresses[1].first, "b");
    EXPECT_EQ(options.host_addresses[1].second, "127.0.0.3");
    EXPECT_DOUBLE_EQ(options.standin_tone_hz, 440.5);
    EXPECT_EQ(options.standin_output, "out.wav");
    EXPECT_TRUE(options.standin_audio);
    EXPECT_FALSE(options.local_network_only);
}

}  // namespace
