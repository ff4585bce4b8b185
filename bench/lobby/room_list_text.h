#pragma once

// The web service's room list as the lobby benchmarks feed it: rooms of 0 to 10 members, a third
// locked, one in twenty a test room, each with one tag of `tags`.

#include <random>
#include <string>

namespace bench_lobby {

inline std::string user(int index, std::mt19937& random) {
    const char* provider = (random() % 2 == 0) ? "hvid-jp" : "hvid-kr";
    return R"({"userId":"u)" + std::to_string(index) + R"(","nickname":"player )" + std::to_string(index) +
           R"(","avatar":{"type":"preset","preset":{"shapeKey":"s","colorCode":"c"}},"lastPlayedPart":{"part":"bass"},)"
           R"("isBeginner":false,"idProvider":")" +
           provider + R"(","favorite":)" + (random() % 7 == 0 ? "true" : "false") + "}";
}

/** A room list of `rooms` rooms with 0 to 10 members each, tags drawn from `tags` keys. */
inline std::string roomList(int rooms, int tags, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string text = R"({"rooms":[)";
    for (int i = 0; i < rooms; ++i) {
        if (i > 0) {
            text += ',';
        }
        std::string members;
        const int count = static_cast<int>(random() % 11);
        for (int m = 0; m < count; ++m) {
            members += (m > 0 ? "," : "") + user(i * 11 + m, random);
        }
        text +=
            R"({"roomId":"room-)" + std::to_string(i) + R"(","name":"Session )" + std::to_string(i) +
            R"( Night","description":"an evening of music","roomPurpose":"normal","roomPublishType":"public",)"
            R"("needPasswd":)" +
            (random() % 3 == 0 ? "true" : "false") + R"(,"roomStatus":"online","isTestRoom":)" +
            (random() % 20 == 0 ? "true" : "false") + R"(,"tags":["tag-)" +
            std::to_string(random() % static_cast<unsigned>(tags)) +
            R"("],"customTags":["mine"],"ownerUser":)" + user(i, random) + R"(,"members":[)" + members +
            R"(],"maxMemberCount":8,"onlinedAt":1700000000,"onlineDurationSecs":21600})";
    }
    return text + "]}";
}

}  // namespace bench_lobby
