// The token scrambler: an obfuscated text form of a token set, not encryption (anyone with the table
// reads it back), which is why nothing stores tokens with it.
//
//   scrambled:  seed | (length | label | token 0 secret 0 user_id 0) XOR table[seed], table[seed+1], ...
//
// The seed byte stands in the clear; every later byte is XORed with the table entry at an index that
// starts at the seed and advances by one, wrapping at 256. "length" is the label's length (255 for 255
// bytes or more), followed by the label's first 255 bytes at most.

#include "social_client.h"

#include <DeploymentParams.h>
#include <rtp_md.h>

#include <botan/hex.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace {

using ScrambleTable = std::array<uint8_t, 256>;

std::optional<ScrambleTable> scrambleTable() {
    const std::string text = qlconstparam::GetParam("social_scramble_table");
    if (text.size() != 512) {
        return std::nullopt;
    }
    try {
        const std::vector<uint8_t> bytes = Botan::hex_decode(text, false);
        ScrambleTable table{};
        if (bytes.size() != table.size()) {
            return std::nullopt;
        }
        std::copy(bytes.begin(), bytes.end(), table.begin());
        return table;
    } catch (const std::exception&) {
        return std::nullopt;  // not hexadecimal digits
    }
}

std::string labelField(const std::string& label) {
    const std::size_t length = label.size() < 255 ? label.size() : 255;
    return std::string(1, static_cast<char>(length)) + label.substr(0, length);
}

void applyTable(const ScrambleTable& table, uint8_t seed, std::string& bytes, std::size_t from) {
    uint8_t index = seed;
    for (std::size_t i = from; i < bytes.size(); ++i, ++index) {
        bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ table[index]);
    }
}

}  // namespace

void twitter_scramble_token(const OAUTH_TOKENSET& tokens, const std::string& label, std::string& out) {
    out.clear();
    const std::optional<ScrambleTable> table = scrambleTable();
    // A NUL inside a text would end it early when read back.
    for (const std::string* text : {&tokens.token, &tokens.secret, &tokens.user_id}) {
        if (text->find('\0') != std::string::npos) {
            return;
        }
    }
    if (!table) {
        return;
    }
    const auto seed = static_cast<uint8_t>(rtp_md_get_tick() & 0xFFu);
    std::string bytes(1, static_cast<char>(seed));
    bytes += labelField(label);
    bytes += tokens.token + '\0' + tokens.secret + '\0' + tokens.user_id + '\0';
    applyTable(*table, seed, bytes, 1);
    out = std::move(bytes);
}

void twitter_descramble_token(const std::string& scrambled, const std::string& label, OAUTH_TOKENSET& out) {
    out = OAUTH_TOKENSET();
    const std::optional<ScrambleTable> table = scrambleTable();
    const std::string field = labelField(label);
    // Seed, label field and three NULs at the least.
    if (!table || scrambled.size() < 5 || scrambled.size() < 1 + field.size() + 3) {
        return;
    }
    std::string plain = scrambled;
    applyTable(*table, static_cast<uint8_t>(plain[0]), plain, 1);
    if (plain.compare(1, field.size(), field) != 0) {
        return;
    }
    const std::string rest = plain.substr(1 + field.size());
    if (rest.empty() || rest.back() != '\0') {
        return;
    }
    std::array<std::string, 3> texts;
    std::size_t start = 0;
    for (std::string& text : texts) {
        const std::size_t end = rest.find('\0', start);
        if (end == std::string::npos) {
            return;
        }
        text = rest.substr(start, end - start);
        start = end + 1;
    }
    if (start != rest.size()) {
        return;
    }
    out.token = std::move(texts[0]);
    out.secret = std::move(texts[1]);
    out.user_id = std::move(texts[2]);
}
