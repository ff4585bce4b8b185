// Navigation checkpoints by key and action key, and dictionaries as the tool pages receive them.

#include <Checkpoint.h>
#include <Dictionary.h>
#include <Translation.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO;

namespace {

struct LookupCase {
    std::string key;
    std::optional<int32_t> value;
};

TEST(CheckpointUtility, KeysAreComparedExactly) {
    const std::vector<LookupCase> cases = {
        {"openUri", 33},
        {"autoProfileEditor", 0},
        {"lobby", 1},
        {"environmentChecker", 18},
        {"Lobby", std::nullopt},
        {"", std::nullopt},
        {"lobby ", std::nullopt},
        {"checkpoint_lobby", std::nullopt},
    };
    for (const LookupCase& c : cases) {
        const std::optional<Checkpoint> found = CheckpointUtility::value(c.key);
        EXPECT_EQ(found.has_value(), c.value.has_value()) << c.key;
        EXPECT_EQ(CheckpointUtility::contains(c.key), c.value.has_value()) << c.key;
        if (found && c.value) {
            EXPECT_EQ(static_cast<int32_t>(*found), *c.value) << c.key;
        }
    }
}

TEST(CheckpointUtility, KeysAndActionKeys) {
    EXPECT_EQ(CheckpointUtility::actionKey(Checkpoint::environmentChecker), "checkpoint_environmentChecker");
    EXPECT_EQ(CheckpointUtility::actionKey(Checkpoint::tutorialRoomEditor), "checkpoint_tutorialRoomEditor");
    EXPECT_EQ(CheckpointUtility::actionKey(Checkpoint::openUri), "checkpoint_open_uri");
    EXPECT_EQ(CheckpointUtility::key(Checkpoint::xLink), "xLink");
    EXPECT_EQ(CheckpointUtility::key(static_cast<Checkpoint>(34)), "");
    EXPECT_EQ(CheckpointUtility::actionKey(static_cast<Checkpoint>(-1)), "");
}

TEST(CheckpointUtility, EveryCheckpointRoundTripsThroughItsKey) {
    std::set<std::string> keys;
    std::set<std::string> action_keys;
    int32_t expected = 0;
    for (Checkpoint checkpoint : Checkpoint{}) {
        EXPECT_EQ(static_cast<int32_t>(checkpoint), expected++);
        const std::string key = CheckpointUtility::key(checkpoint);
        EXPECT_EQ(CheckpointUtility::value(key), checkpoint) << key;
        keys.insert(key);
        action_keys.insert(CheckpointUtility::actionKey(checkpoint));
    }
    EXPECT_EQ(expected, 34);
    EXPECT_EQ(keys.size(), 34U);
    EXPECT_EQ(action_keys.size(), 34U);
}

TEST(CheckpointUtility, AllCasesIsOneSharedListAlsoAcrossThreads) {
    const std::vector<Checkpoint>* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &CheckpointUtility::allCases(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto* list : seen) {
        EXPECT_EQ(list, &CheckpointUtility::allCases());
    }
    ASSERT_EQ(CheckpointUtility::allCases().size(), 34U);
    EXPECT_EQ(CheckpointUtility::allCases().back(), Checkpoint::openUri);
}

class TaggedItem final : public DictionaryItem {
public:
    TaggedItem(std::string key, Translation translation)
        : m_key(std::move(key)), m_translation(std::move(translation)) {}
    void save(cereal::JSONOutputArchive& archive) const override {
        archive(cereal::make_nvp("key", m_key));
        archive.setNextName("translation");
        archive.startNode();
        m_translation.save(archive);
        archive.finishNode();
    }

private:
    std::string m_key;
    Translation m_translation;
};

TEST(Dictionary, CategoriesAreWrittenOnlyWhenPresent) {
    Dictionary tags("tags");
    EXPECT_EQ(tags.jsonString(), "{\n\"dictionary\": []\n}");
    tags.setCategories(Dictionary::Items{});
    EXPECT_EQ(tags.jsonString(), "{\n\"dictionary\": [],\n\"categories\": []\n}");
    EXPECT_EQ(tags.name(), "tags");  // the name is not written
}

TEST(Dictionary, EntriesAreWrittenByTheirOwnWriterInListOrder) {
    Translation rock;
    rock.texts = {{Language::korean, "rock-ko"}, {Language::english, "Rock"}};
    Dictionary genres("genres");
    genres.setEntries(
        {std::make_shared<TaggedItem>("rock", rock), std::make_shared<TaggedItem>("jazz", Translation{})});
    EXPECT_EQ(genres.jsonString(),
              "{\n\"dictionary\": [\n{\n\"key\": \"rock\",\n\"translation\": {\n\"en\": \"Rock\",\n"
              "\"ko\": \"rock-ko\"\n}\n},\n{\n\"key\": \"jazz\",\n\"translation\": {}\n}\n]\n}");
}

}  // namespace
