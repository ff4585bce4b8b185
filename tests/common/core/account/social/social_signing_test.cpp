// The OAuth 1.0a signing step, the form-answer parser, SHA-1 and HMAC, the token scrambler and the
// room-append digest, without the network. Expected signatures and digests come from published
// vectors or from Python's hmac, never from this code.

#include <social_client.h>
#include <social_client_internal.h>

#include <DeploymentParams.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string hex(const uint8_t* bytes, std::size_t length) {
    std::string out;
    char digits[3];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

std::string hmacHex(const std::string& key, const std::string& message) {
    uint8_t digest[20];
    EXPECT_TRUE(hmac_sha1(key, message, digest));
    return hex(digest, sizeof(digest));
}

// The bytes of a Base64 text, in hexadecimal.
std::string base64Hex(const std::string& base64) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : base64) {
        if (c == '=') {
            break;
        }
        buffer = (buffer << 6) | static_cast<uint32_t>(kAlphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFFu);
        }
    }
    return hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const OAUTH_TOKENSET kConsumer{"dpf43f3p2l4k3l03", "kd94hf93k423kf44", ""};
const OAUTH_TOKENSET kToken{"nnch734d00sl2jdk", "pfkkdhi9sl3r4s00", ""};

OAUTH_SIGNED_REQUEST sign(bool is_post, const OAUTH_PARAMS& request_params, const OAUTH_TOKENSET* token,
                          int64_t timestamp_s, const std::string& nonce, OAUTH_PARAMS* oauth_out = nullptr,
                          const OAUTH_TOKENSET& consumer = kConsumer) {
    OAUTH_PARAMS oauth_params;
    OAUTH_SIGNED_REQUEST request;
    EXPECT_TRUE(oauth_sign(is_post, "https://api.social.example/1.1/x.json", consumer, token, oauth_params,
                           request_params, timestamp_s, nonce, request));
    if (oauth_out != nullptr) {
        *oauth_out = oauth_params;
    }
    return request;
}

// The example of the OAuth 1.0 protocol's appendix A (a GET with two query parameters and a token).
TEST(OauthSign, MatchesThePublishedExampleSignatureAndHeader) {
    OAUTH_PARAMS oauth_params;
    OAUTH_SIGNED_REQUEST request;
    ASSERT_TRUE(oauth_sign(false, "http://photos.example.net/photos", kConsumer, &kToken, oauth_params,
                           {{"size", "original"}, {"file", "vacation.jpg"}}, 1191242096, "kllo9940pd9333jh",
                           request));
    EXPECT_EQ(oauth_params["oauth_signature"], "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    EXPECT_EQ(request.base_text,
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
              "3Ddpf43f3p2l4k3l03"
              "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%"
              "3D1191242096"
              "%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3Doriginal");
    EXPECT_EQ(
        request.authorization,
        "Authorization: OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_nonce=\"kllo9940pd9333jh\", "
        "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", oauth_signature_method=\"HMAC-SHA1\", "
        "oauth_timestamp=\"1191242096\", oauth_token=\"nnch734d00sl2jdk\", oauth_version=\"1.0\"");
    // A GET carries its parameters after "?" and has no body.
    EXPECT_EQ(request.url, "http://photos.example.net/photos?file=vacation.jpg&size=original");
    EXPECT_TRUE(request.body.empty());
    EXPECT_FALSE(request.has_form_body);
}

TEST(OauthSign, TheSameInputSignsAlikeAndAnyChangedInputOtherwise) {
    OAUTH_PARAMS first;
    OAUTH_PARAMS again;
    sign(true, {{"status", "hi"}}, &kToken, 1700000000, "nonce1", &first);
    sign(true, {{"status", "hi"}}, &kToken, 1700000000, "nonce1", &again);
    EXPECT_EQ(first["oauth_signature"], again["oauth_signature"]);

    std::set<std::string> signatures{first["oauth_signature"]};
    OAUTH_PARAMS other;
    sign(true, {{"status", "hi"}}, &kToken, 1700000000, "nonce2", &other);
    signatures.insert(other["oauth_signature"]);
    sign(true, {{"status", "hi"}}, &kToken, 1700000001, "nonce1", &other);
    signatures.insert(other["oauth_signature"]);
    sign(true, {{"status", "ho"}}, &kToken, 1700000000, "nonce1", &other);
    signatures.insert(other["oauth_signature"]);
    sign(false, {{"status", "hi"}}, &kToken, 1700000000, "nonce1", &other);
    signatures.insert(other["oauth_signature"]);
    EXPECT_EQ(signatures.size(), 5u);
}

TEST(OauthSign, ABlankIsEncodedInTheParametersAndOnceMoreInTheBaseText) {
    const OAUTH_SIGNED_REQUEST request = sign(true, {{"status", "a b"}}, &kToken, 1700000000, "n");
    EXPECT_NE(request.parameter_text.find("&status=a%20b"), std::string::npos) << request.parameter_text;
    EXPECT_NE(request.base_text.find("%26status%3Da%2520b"), std::string::npos) << request.base_text;
    // A POST sends its parameters as a form body.
    EXPECT_EQ(request.body, "status=a%20b");
    EXPECT_TRUE(request.has_form_body);
    EXPECT_EQ(request.url, "https://api.social.example/1.1/x.json");
}

TEST(OauthSign, APostWithoutParametersHasNoFormBody) {
    const OAUTH_SIGNED_REQUEST request = sign(true, {}, nullptr, 1700000000, "n");
    EXPECT_TRUE(request.body.empty());
    EXPECT_FALSE(request.has_form_body);
}

TEST(OauthSign, TheKeyIsTheEncodedConsumerSecretAndTheEncodedTokenSecret) {
    const OAUTH_TOKENSET consumer{"ck", "c&s", ""};
    const OAUTH_TOKENSET token{"tk", "t s", ""};
    OAUTH_PARAMS with_token;
    const OAUTH_SIGNED_REQUEST signed_with = sign(true, {}, &token, 1700000000, "n", &with_token, consumer);
    OAUTH_PARAMS without_token;
    const OAUTH_SIGNED_REQUEST signed_without =
        sign(true, {}, nullptr, 1700000000, "n", &without_token, consumer);
    EXPECT_EQ(without_token.count("oauth_token"), 0u);
    EXPECT_EQ(base64Hex(with_token["oauth_signature"]), hmacHex("c%26s&t%20s", signed_with.base_text));
    EXPECT_EQ(base64Hex(without_token["oauth_signature"]), hmacHex("c%26s&", signed_without.base_text));
}

// Sorting the joined "name=value" texts puts "a-b=2" before "a=1" ("-" sorts before "="); RFC 5849
// sorts by name first, which is what a verifier rebuilds.
TEST(OauthSign, ParametersSortByNameThenValue) {
    const OAUTH_SIGNED_REQUEST request =
        sign(true, {{"a", "1"}, {"a-b", "2"}, {"a.c", "3"}}, nullptr, 1, "n");
    EXPECT_EQ(request.parameter_text.rfind("a=1&a-b=2&a.c=3&oauth_consumer_key=", 0), 0u)
        << request.parameter_text;
}

TEST(OauthNonce, Has32CharactersOfTheAlphabetAndDiffersEachTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string nonce = oauth_make_nonce();
        ASSERT_EQ(nonce.size(), 32u);
        EXPECT_EQ(nonce.find_first_not_of("0123456789_abcdefghijklmnopqrstuvwxyz"), std::string::npos)
            << nonce;
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 20u);
}

struct CrackCase {
    const char* name;
    const char* answer;
    OAUTH_PARAMS expected;
};

const CrackCase kCrackCases[] = {
    {"Tokens",
     "oauth_token=t1&oauth_token_secret=s1&oauth_callback_confirmed=true",
     {{"oauth_token", "t1"}, {"oauth_token_secret", "s1"}, {"oauth_callback_confirmed", "true"}}},
    {"PlusAndEscapesDecode", "screen_name=a+b%21&user_id=12", {{"screen_name", "a b!"}, {"user_id", "12"}}},
    {"SegmentWithoutEqualsEnds", "a=1&junk&b=2", {{"a", "1"}}},
    {"NoEqualsAtAll", "oauth_token", {}},
    {"Empty", "", {}},
    {"MalformedEscapeLeavesItsValueEmpty", "a=%zz&b=%4", {{"a", ""}, {"b", ""}}},
    {"EmptyValues", "a=&b=2&", {{"a", ""}, {"b", "2"}}},
};

class OauthCrackResponse : public ::testing::TestWithParam<CrackCase> {};

TEST_P(OauthCrackResponse, ParsesTheSegments) {
    OAUTH_PARAMS parsed;
    oauth_crack_response(GetParam().answer, parsed);
    EXPECT_EQ(parsed, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OauthCrackResponse, ::testing::ValuesIn(kCrackCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PutEncodedKeyValue, QuotesTheEncodedValueOnlyWithAQuote) {
    std::string out;
    put_encoded_key_value(out, {"oauth_callback", "oob x"}, '"');
    out += ' ';
    put_encoded_key_value(out, {"status", "a&b"}, '\0');
    out += ' ';
    put_encoded_key_value(out, {"empty", ""}, '"');
    EXPECT_EQ(out, "oauth_callback=\"oob%20x\" status=a%26b empty=\"\"");
}

// RFC 2202's HMAC-SHA1 cases (the 80-byte key is hashed first), an empty key (Python's hmac) and the
// FIPS 180 SHA-1 examples.
TEST(Sha1AndHmac, MatchTheStandardVectors) {
    EXPECT_EQ(hmacHex(std::string(20, '\x0b'), "Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(hmacHex("Jefe", "what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(hmacHex(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(hmacHex("", ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");

    const struct {
        std::string text;
        int repeat;
        const char* digest;
    } cases[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000, 'a'), 1000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const auto& c : cases) {
        SHA1_CTX* context = SHA1Init();
        ASSERT_NE(context, nullptr);
        for (int i = 0; i < c.repeat; ++i) {
            SHA1Update(context, reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
        }
        uint8_t digest[20];
        SHA1Final(digest, context);
        EXPECT_EQ(hex(digest, 20), c.digest) << c.text.substr(0, 10);
    }
}

class Deployment : public ::testing::Test {
protected:
    void TearDown() override { qlconstparam::setDeploymentFile(""); }
    void write(const std::string& json) {
        const std::string path = m_folder.file("deployment.json");
        std::ofstream(path, std::ios::trunc) << json;
        qlconstparam::setDeploymentFile(path);
    }
    static std::string table() {
        std::string text;
        char digits[3];
        for (int i = 0; i < 256; ++i) {
            std::snprintf(digits, sizeof(digits), "%02x", (i * 167 + 91) & 0xFF);
            text += digits;
        }
        return text;
    }
    veltrano_test::TempFolder m_folder{"social-signing"};
};

using TokenScrambler = Deployment;

TEST_F(TokenScrambler, RoundTripsUnderItsLabelOnly) {
    write("{\"social_scramble_table\":\"" + table() + "\"}");
    const OAUTH_TOKENSET tokens{"12-abc", "s3cr\xC3\xA9t", "4711"};
    for (const std::string& label : {std::string(), std::string("label"), std::string(300, 'L')}) {
        std::string scrambled;
        twitter_scramble_token(tokens, label, scrambled);
        ASSERT_EQ(scrambled.size(), 1 + 1 + std::min<std::size_t>(label.size(), 255) + 6 + 7 + 4 + 3);
        EXPECT_EQ(scrambled.find("12-abc"), std::string::npos);
        OAUTH_TOKENSET back{"x", "y", "z"};
        twitter_descramble_token(scrambled, label, back);
        EXPECT_EQ(back.token, tokens.token);
        EXPECT_EQ(back.secret, tokens.secret);
        EXPECT_EQ(back.user_id, tokens.user_id);

        twitter_descramble_token(scrambled, "x" + label, back);
        EXPECT_EQ(back.token + back.secret + back.user_id, "") << "another label, " << label.size();
    }
    // Empty texts survive too: the three NULs alone.
    std::string scrambled;
    twitter_scramble_token(OAUTH_TOKENSET(), "", scrambled);
    OAUTH_TOKENSET back{"x", "y", "z"};
    twitter_descramble_token(scrambled, "", back);
    EXPECT_EQ(back.token + back.secret + back.user_id, "");
    EXPECT_EQ(scrambled.size(), 5u);
}

TEST_F(TokenScrambler, RefusesTextsThatAreShortOrNotThreeTerminatedTexts) {
    write("{\"social_scramble_table\":\"" + table() + "\"}");
    std::string scrambled;
    twitter_scramble_token({"t", "s", "u"}, "label", scrambled);
    const std::string damaged[] = {
        scrambled.substr(0, scrambled.size() - 1),  // the last NUL cut off
        scrambled.substr(0, 4),                     // shorter than 5 bytes
        scrambled.substr(0, 1 + 1 + 5 + 2),         // shorter than label + 5
        scrambled + scrambled.substr(3, 1),         // a byte after the third text
        std::string(),
    };
    for (const std::string& text : damaged) {
        OAUTH_TOKENSET back{"x", "y", "z"};
        twitter_descramble_token(text, "label", back);
        EXPECT_EQ(back.token + back.secret + back.user_id, "") << text.size();
    }
    // Two texts only (a scrambled set of two NULs is one byte short): made by dropping the user id.
    std::string two;
    twitter_scramble_token({"t", "s", ""}, "label", two);
    OAUTH_TOKENSET back;
    twitter_descramble_token(two.substr(0, two.size() - 1), "label", back);
    EXPECT_EQ(back.token + back.secret, "");
}

TEST_F(TokenScrambler, GivesNothingWithoutAWellFormedTable) {
    const OAUTH_TOKENSET tokens{"t", "s", "u"};
    for (const std::string& json :
         {std::string("{}"), "{\"social_scramble_table\":\"" + table().substr(2) + "\"}",
          "{\"social_scramble_table\":\"" + table().substr(2) + "zz\"}"}) {
        write(json);
        std::string scrambled = "old";
        twitter_scramble_token(tokens, "l", scrambled);
        EXPECT_EQ(scrambled, "");
    }
    // A NUL inside a text would read back as another split: refused.
    write("{\"social_scramble_table\":\"" + table() + "\"}");
    std::string scrambled = "old";
    twitter_scramble_token({std::string("t\0u", 3), "s", "u"}, "l", scrambled);
    EXPECT_EQ(scrambled, "");
}

// Made with: python3 -c "import hmac,hashlib,base64; print(base64.b64encode(hmac.new(b'room-key-7',
// ('Jam night'+'3'+'4711'+'Hello, room! \u00e9'+'5669411').encode(), hashlib.sha1).digest()).decode())"
TEST(RoomAppendDigest, MatchesPythonsHmacOverTheSameBytes) {
    ROOM_APPEND_PARAM param;
    param.room = "Jam night";
    param.realm = 3;
    param.mid = 4711;
    param.message = "Hello, room! \xC3\xA9";
    param.tag_mask = 9;  // not part of the digest
    EXPECT_EQ(room_append_digest("room-key-7", param, 5669411), "hwQwJ54CL0Btp7Lg2/qUnAOiISc=");
    EXPECT_EQ(room_append_digest("", param, 5669411), "");
}

}  // namespace
