// The command language and the command line of veltrano-headless, and the alarm sounds it makes.

#include <alarm_sounds.h>
#include <headless_command.h>
#include <headless_options.h>
#include <headless_program.h>
#include <secret_texts.h>

#include "../loopback/wav_analysis.h"

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <picojson.h>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using VELTRANO::Headless::Command;
using VELTRANO::Headless::Expectation;
using VELTRANO::Headless::HeadlessOptions;
using VELTRANO::Headless::parseCommand;

// One row of the parsing table. Rows with is_ok false leave the last three fields at zero or
// empty, and the loop never compares them.
struct LineCase {
    const char* line;
    bool is_ok;
    // Counts from zero although the prefix counts from one: "@2" gives 1, and a line without a
    // prefix gives 0, the same as "@1".
    std::size_t instance;
    const char* verb;
    std::vector<std::string> args;
};

TEST(HeadlessCommand, SplitsLinesIntoInstanceVerbArgumentsAndFlags) {
    // A blank line or a comment is accepted with an empty verb, so an accepted line need not hold
    // a command. Quotes keep spaces together, allow backslash escapes for a quote and a backslash,
    // and make an empty argument of "" rather than dropping it. Refused are an instance above 2, a
    // prefix with no verb, an open quote, a flag without its value, a negative timeout and a
    // transaction id that is no number.
    const LineCase cases[] = {
        {"", true, 0, "", {}},
        {"   # a comment", true, 0, "", {}},
        {"get 0 38", true, 0, "get", {"0", "38"}},
        {"@2 do 3 6 0", true, 1, "do", {"3", "6", "0"}},
        {"@1 do 0 60 \"/tmp/a b.wav\"", true, 0, "do", {"0", "60", "/tmp/a b.wav"}},
        {"do 0 2 \"say \\\"hi\\\" \\\\\"", true, 0, "do", {"0", "2", "say \"hi\" \\"}},
        {"do 0 2 \"\"", true, 0, "do", {"0", "2", ""}},
        {"@3 get 0 38", false, 0, "", {}},
        {"@2", false, 0, "", {}},
        {"do 0 2 \"open", false, 0, "", {}},
        {"expect 0 38 5 --timeout", false, 0, "", {}},
        {"expect 0 38 5 --timeout -1", false, 0, "", {}},
        {"do 0 6 1 --tx x", false, 0, "", {}},
    };
    for (const LineCase& c : cases) {
        Command command;
        std::string error;
        // Asserted rather than expected, because the comparisons below make sense only when the
        // outcome is the one the row names.
        ASSERT_EQ(parseCommand(c.line, &command, &error), c.is_ok) << c.line << ": " << error;
        if (c.is_ok) {
            EXPECT_EQ(command.instance, c.instance) << c.line;
            EXPECT_EQ(command.verb, c.verb) << c.line;
            EXPECT_EQ(command.args, c.args) << c.line;
        } else {
            // A refusal must come with a message; what it leaves in the command is not checked.
            EXPECT_FALSE(error.empty()) << c.line;
        }
    }
}

TEST(HeadlessCommand, FlagsTakeTheirValuesWhereverTheyStand) {
    Command command;
    std::string error;
    // The flag --force takes no value, so the 3 after it stays an argument, while --entity and
    // --tx each consume the next word. What remains is 3, 6 and 100, in their order on the line.
    ASSERT_TRUE(parseCommand("@2 do --force 3 6 --entity client-1 100 --tx 7", &command, &error)) << error;
    EXPECT_EQ(command.args, (std::vector<std::string>{"3", "6", "100"}));
    EXPECT_TRUE(command.force);
    EXPECT_EQ(command.entity, "client-1");
    EXPECT_EQ(command.transaction_id, 7);
    // The same Command is passed again on purpose: parsing has to clear what the previous line
    // set, or the entity "client-1" would still be there below.
    ASSERT_TRUE(parseCommand("expect 0 56 2 --timeout 90000", &command, &error));
    EXPECT_EQ(command.timeout_ms, 90000);
    EXPECT_FALSE(command.entity.has_value());
}

// The word is the expectation as typed; value, text, entity and view are the observed state it is
// held against.
struct ExpectCase {
    const char* word;
    std::int64_t value;
    const char* text;
    const char* entity;
    int view;
    bool holds;
};

TEST(HeadlessCommand, ExpectationsCompareValueTextEntityOrViewState) {
    // The form of the word picks the one reading that counts. A number, with or without an
    // operator, is compared with the value; "entity:" and "view:" select those fields; anything
    // else must equal the whole text, so "joined" does not match "join". "view:0" holds although
    // the value is 7, and a bare "entity:" expects no entity.
    const ExpectCase cases[] = {
        {"5", 5, "", "", 2, true},
        {"5", 6, "", "", 2, false},
        {">=2", 2, "", "", 2, true},
        {">=2", 1, "", "", 2, false},
        {">0", 1, "", "", 2, true},
        {">0", 0, "", "", 2, false},
        {"<3", 2, "", "", 2, true},
        {"<=3", 4, "", "", 2, false},
        {"!=0", 0, "", "", 2, false},
        {"-1", -1, "", "", 2, true},
        {"joined", 0, "joined", "", 2, true},
        {"joined", 0, "join", "", 2, false},
        {"entity:client-2", 0, "", "client-2", 2, true},
        {"entity:client-2", 0, "", "client-1", 2, false},
        {"entity:", 0, "", "", 0, true},
        {"view:0", 7, "", "x", 0, true},
        {"view:>=1", 0, "", "", 0, false},
        {">=x", 0, ">=x", "", 2, true},  // not a number after the operator: a text
    };
    for (const ExpectCase& c : cases) {
        EXPECT_EQ(Expectation::parse(c.word).holds(c.value, c.text, c.entity, c.view), c.holds) << c.word;
    }
}

TEST(HeadlessOptions, ParsesPerInstanceOptionsAndFillsTheRest) {
    veltrano_test::TempFolder folder;
    // The content ends in a carriage return, which must not become part of the password compared
    // below.
    const std::string password_file = folder.secretFile("password", "from-file\r");
    // The first word stands for the program name. The digit that ends a per-instance option counts
    // from one, so --owner2 lands in options.instance[1].
    std::vector<std::string> words = {"veltrano-headless",
                                      "--instances",
                                      "2",
                                      "--rate",
                                      "44100",
                                      "--frames",
                                      "256",
                                      "--loss",
                                      "10",
                                      "--owner2",
                                      "1",
                                      "--input2",
                                      "tone:440",
                                      "--password-file1",
                                      password_file,
                                      "--room2",
                                      "elsewhere",
                                      "--muted"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers lead into the strings held by words, so words must stay alive and
        // unchanged until parsing is done. No null pointer closes the list; its length goes in as
        // the count.
        argv.push_back(word.data());
    }
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(VELTRANO::Headless::parseHeadlessOptions(static_cast<int>(argv.size()), argv.data(), &options,
                                                         &error))
        << error;
    EXPECT_EQ(options.instances, 2U);
    EXPECT_EQ(options.rate_hz, 44100U);
    EXPECT_EQ(options.frames, 256U);
    EXPECT_EQ(options.loss_percent, 10U);
    EXPECT_TRUE(options.start_muted);
    // Only --owner2 was given, so naming the second instance as owner must by itself leave the
    // first one without that role.
    EXPECT_FALSE(options.instance[0].is_owner) << "instance 2 was made the owner";
    EXPECT_TRUE(options.instance[1].is_owner);
    EXPECT_EQ(options.instance[1].input.kind, VELTRANO::Headless::InputChoice::Kind::tone);
    EXPECT_DOUBLE_EQ(options.instance[1].input.tone_hz, 440.0);
    EXPECT_EQ(options.instance[0].password, "from-file");
    // From here on come mostly defaults: names not given are built from the instance number
    // counted from one, and only the second room was set by an option.
    EXPECT_EQ(options.instance[0].client_id, "client-1");
    EXPECT_EQ(options.instance[1].nickname, "member-2");
    EXPECT_EQ(options.instance[0].room, "headless-room");
    EXPECT_EQ(options.instance[1].room, "elsewhere");
}

// Each refusal has its reason; a password on the command line is pointed at the file option, and a
// password file that others may read is refused before anything starts.
TEST(HeadlessOptions, RefusesWhatItCannotRun) {
    veltrano_test::TempFolder folder;
    const std::string shared = folder.secretFile("shared", "Never-Shown-4471");
    // Group read permission is what the last row needs. If chmod failed, the file would keep its
    // old mode and that row would test something else.
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    const struct {
        std::vector<std::string> words;
        // Compared as a whole string, so for the shared password file it also proves that the
        // message gives path and mode but nothing of the content.
        std::string reason;  // the whole error; empty: any
    } refused[] = {
        {{"--instances", "3"}, ""},
        {{"--rate", "32000"}, ""},
        {{"--frames", "100"}, ""},
        {{"--loss", "51"}, ""},
        {{"--input1", "noise"}, ""},
        {{"--input1", "tone:5"}, ""},
        {{"--owner1", "yes"}, ""},
        {{"--client-id3", "x"}, ""},
        {{"--room1"}, ""},
        {{"--instances", "2", "--client-id1", "same", "--client-id2", "same"}, ""},
        {{"--password-file1", "/nonexistent/password"}, ""},
        {{"--instances", "2", "--password2", "p"},
         "--password2 puts the password where every user can read it: use --password-file2 FILE (or - for "
         "standard input)"},
        {{"--password-file1", shared},
         "the password file " + shared + " must be readable by its owner only (mode 0600), not 0640"},
    };
    for (const auto& c : refused) {
        // A copy, since the table is const and argv needs writable characters. The program name
        // goes in before any pointer is taken, because inserting moves the strings.
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "veltrano-headless");
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        HeadlessOptions options;
        std::string error;
        // Expected rather than asserted, so one wrongly accepted row does not hide the others. The
        // row is named by words[1], its first option.
        EXPECT_FALSE(VELTRANO::Headless::parseHeadlessOptions(static_cast<int>(argv.size()), argv.data(),
                                                              &options, &error))
            << words[1];
        EXPECT_FALSE(error.empty()) << words[1];
        if (!c.reason.empty()) {
            EXPECT_EQ(error, c.reason);
        }
    }
}

TEST(HeadlessOutput, SecretWidgetsNeverShowTheirText) {
    VELTRANO::Headless::WidgetReading reading;
    reading.text = "room-secret";
    // The panel is still at its default here; the masking depends on panel and widget together, as
    // the last check shows.
    for (const int widget : {22, 44}) {
        reading.widget = widget;
        const std::string line = VELTRANO::Headless::readingJson("get", reading, 1, 2);
        EXPECT_EQ(line.find("room-secret"), std::string::npos) << line;
    }
    // The counter-check: a neighbouring widget does print the text, so the loop above cannot pass
    // merely because readings never carry it.
    reading.widget = 21;
    EXPECT_NE(VELTRANO::Headless::readingJson("get", reading, 1, 2).find("room-secret"), std::string::npos);
    reading.panel = 3;  // a console's widget 22 is no password
    reading.widget = 22;
    EXPECT_NE(VELTRANO::Headless::readingJson("get", reading, 1, 2).find("room-secret"), std::string::npos);
}

TEST(HeadlessOutput, CoreNotificationsShowARoomPasswordOnlyAsItsMask) {
    const std::string lobby = "97B4E1E2-7C17-418B-A381-176F204E8DB2";
    const std::string editor = "53206180-4F08-45BF-AA04-98220F33A30C";
    // The value goes through the picojson serializer, which quotes and escapes it. A JSON text
    // such as the draft therefore travels as a string inside the outer JSON, and masking has to
    // parse twice to reach its password.
    const auto notification = [](const std::string& service, int widget, const std::string& value) {
        return R"({"serviceId": ")" + service + R"(","widgetId": )" + std::to_string(widget) +
               R"(,"entityId": "","transactionId": -1,"error": {"code": 0,"message": ""},"state": 2,"value": )" +
               picojson::value(value).serialize() + "}";
    };
    const std::string draft = R"({"name":"Jam","password":"room-secret","description":"Evening"})";
    struct Case {
        std::string json;
        std::string value;  // the printed value; empty: the line printed as it came
    };
    // A masked JSON text is written anew by picojson, whose objects keep their keys sorted: name,
    // password, description comes back as description, name, password. Lines with nothing to mask
    // must come back byte for byte, spacing included. Service and widget decide together, so
    // widget 18 of another service stays readable.
    const std::vector<Case> cases = {
        {notification(lobby, 18, "room-secret"), "********"},
        // The passwords inside a JSON text, at any depth: the room draft, the entry history.
        {notification(editor, 3, draft), R"({"description":"Evening","name":"Jam","password":"********"})"},
        {notification(lobby, 20, R"({"entries":[{"roomId":"r1","password":"room-secret"},{"roomId":"r2"}]})"),
         R"({"entries":[{"password":"********","roomId":"r1"},{"roomId":"r2"}]})"},
        // An empty password says "none set": it stays empty.
        {notification(lobby, 18, ""), ""},
        {notification(editor, 3, R"({"name":"Jam","password":""})"), ""},
        // A plain text of another widget or service, a JSON text without a password, a line that is no JSON.
        {notification(lobby, 17, "room-secret"), ""},
        {notification("DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5", 18, "room-secret"), ""},
        {notification(lobby, 16, R"({"name": "Jam"})"), ""},
        {notification(editor, 3, "not json"), ""},
        {"{\"serviceId\": \"" + lobby + "\", \"password\"", ""},
    };
    for (const Case& c : cases) {
        const std::string printed = VELTRANO::Headless::maskedCoreNotification(c.json);
        if (c.value.empty()) {
            EXPECT_EQ(printed, c.json);
            continue;
        }
        // Searches the whole line and not just the value, so a copy of the password left anywhere
        // else in it fails too.
        EXPECT_EQ(printed.find("room-secret"), std::string::npos) << printed;
        picojson::value parsed;
        // The picojson parser returns its error text, empty on success. Reading a member below
        // needs an object, so a bad parse ends the test here.
        ASSERT_EQ(picojson::parse(parsed, printed), "") << printed;
        EXPECT_EQ(parsed.get("value").to_str(), c.value) << c.json;
    }
}

TEST(HeadlessAlarms, EachAlarmIsItsOwnSineInAWaveFile) {
    veltrano_test::TempFolder folder;
    for (const std::uint32_t rate : {44100U, 48000U}) {
        for (const double hz : {VELTRANO::Headless::kErrorAlarmHz, VELTRANO::Headless::kJoinAlarmHz,
                                VELTRANO::Headless::kLossAlarmHz}) {
            // One 0.5 is the length in seconds and the other the amplitude; the checks below
            // expect half a second of frames, 22050 or 24000, and a fitted amplitude of 0.5.
            const auto bytes = VELTRANO::Headless::sineWaveFile(rate, hz, 0.5, 0.5);
            const std::string path = folder.file("alarm.wav");
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before it is read. Each pass overwrites the previous one.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            veltrano_test::WavData wav;
            std::string error;
            ASSERT_TRUE(veltrano_test::readWav(path, &wav, &error)) << error;
            EXPECT_EQ(wav.rate, static_cast<int>(rate));
            EXPECT_EQ(wav.channels, 2);
            EXPECT_EQ(wav.frames, static_cast<std::int64_t>(rate / 2));
            // The window leaves out the first and last 50 ms, so the edges of the sound do not
            // disturb the fit.
            const auto part = veltrano_test::channelPart(wav, 1, 0.05, 0.45);
            const auto fit = veltrano_test::fitTone(part, rate, hz);
            EXPECT_NEAR(fit.amplitude, 0.5, 0.01) << hz;
            // The amplitude alone would also pass with overtones or noise added. A ratio of 60 dB
            // means that everything besides the tone is at least a thousand times smaller in
            // amplitude.
            EXPECT_GT(fit.tone_to_rest_db(), 60.0) << hz;
        }
    }
}

}  // namespace
