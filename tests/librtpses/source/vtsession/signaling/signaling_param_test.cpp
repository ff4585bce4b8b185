/*
 * Fixes the exact text of the four kinds of signalling parameter and the rules for reading it
 * back. The text tests compare getParamJsonString and the list form with the strings below, and
 * the round trips write one object and read the text into another with setParamFromJson. The
 * refusal tests show that a failed read returns false and puts the fields back to their defaults
 * instead of keeping old or half-read values. Reading never takes signalingId from the text; the
 * factory sets it when it makes an object from a kind name.
 */
#include "signaling_test_support.h"

#include <SignalingParamFactory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace VELTRANO::Signaling::Test {
namespace {

using Cipher = VTSrtpSignalingParam::CipherType;
using Auth = VTSrtpSignalingParam::AuthType;
using Rccm = VTSrtpSignalingParam::RCCmType;

// Member order, the four-space indentation and the missing newline at the end all take part in the
// comparison.
const char* const kAudioFormatText =
    "{\n"
    "    \"paramType\": \"AudioFormat\",\n"
    "    \"signalingId\": \"conn-1\",\n"
    "    \"freq\": 48000,\n"
    "    \"ch\": 2,\n"
    "    \"bit\": 16,\n"
    "    \"code\": 2,\n"
    "    \"options\": []\n"
    "}";

// renderInternal_us and renderInterval_us are separate members whose names differ in one letter,
// and so are the two capture ones. Their values differ here, 0 and 3000, so a mix-up changes the
// text.
const char* const kAudioDeviceText =
    "{\n"
    "    \"paramType\": \"AudioDevice\",\n"
    "    \"signalingId\": \"conn-1\",\n"
    "    \"renderDelay_us\": 10000,\n"
    "    \"renderInternal_us\": 0,\n"
    "    \"renderInterval_us\": 3000,\n"
    "    \"captureDelay_us\": 12000,\n"
    "    \"captureInternal_us\": 0,\n"
    "    \"captureInterval_us\": 3000,\n"
    "    \"options\": []\n"
    "}";

const char* const kFingerprintText =
    "{\n"
    "    \"paramType\": \"fingerprint\",\n"
    "    \"signalingId\": \"conn-1\",\n"
    "    \"fingerprintString\": "
    "\"3A:9F:00:C1:7E:55:12:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:FF\"\n"
    "}";

// The selectors travel as numbers, not as names, and this kind has no options member.
const char* const kSrtpText =
    "{\n"
    "    \"paramType\": \"srtp\",\n"
    "    \"signalingId\": \"conn-1\",\n"
    "    \"cipher\": 1,\n"
    "    \"auth\": 0,\n"
    "    \"rccm\": 4\n"
    "}";

// Takes the base interface, so it serves each of the four kinds. A false result is recorded as a
// failure, but the text is still returned for the comparison.
std::string textOf(const IVTSignalingParam& param) {
    std::string out;
    EXPECT_TRUE(param.getParamJsonString(out));
    return out;
}

// ---- Texts --------------------------------------------------------------------------------------------

TEST(SignalingParamText, EachKindWritesItsMembersInOrderPrettyPrinted) {
    // The indices rest on the order in which makeEngineParams builds its list: format, device,
    // fingerprint, srtp. Tests that pick params[2] or params[3] depend on it too.
    const SignalingParamList params = makeEngineParams(kSignalingId);
    EXPECT_EQ(textOf(*params[0]), kAudioFormatText);
    EXPECT_EQ(textOf(*params[1]), kAudioDeviceText);
    EXPECT_EQ(textOf(*params[2]), kFingerprintText);
    EXPECT_EQ(textOf(*params[3]), kSrtpText);
}

TEST(SignalingParamText, OptionsAreKeyValueObjectsInKeyOrderAndTextsAreEscaped) {
    VTAudioFormatSignalingParam format;
    // The quotes, the newline and the backslash in the option value must all come out escaped.
    // zeta is given first, but the map sorts by key, so alpha is written first. The numbers are
    // left unset and appear as 0 rather than being left out.
    format.signalingId = "id \"quoted\"\n";
    format.options = {{"zeta", "z"}, {"alpha", "a\\b"}};
    EXPECT_EQ(textOf(format),
              "{\n"
              "    \"paramType\": \"AudioFormat\",\n"
              "    \"signalingId\": \"id \\\"quoted\\\"\\n\",\n"
              "    \"freq\": 0,\n"
              "    \"ch\": 0,\n"
              "    \"bit\": 0,\n"
              "    \"code\": 0,\n"
              "    \"options\": [\n"
              "        {\n"
              "            \"key\": \"alpha\",\n"
              "            \"value\": \"a\\\\b\"\n"
              "        },\n"
              "        {\n"
              "            \"key\": \"zeta\",\n"
              "            \"value\": \"z\"\n"
              "        }\n"
              "    ]\n"
              "}");
}

TEST(SignalingParamText, SrtpSelectorsAreSignedOnTheWire) {
    VTSrtpSignalingParam srtp;
    // An unsigned write would turn -7 into 4294967289, which the signed form expected below rules
    // out.
    srtp.cipher = static_cast<Cipher>(-7);
    srtp.auth = static_cast<Auth>(2147483647);
    // The smallest int32 is written as a subtraction because 2147483648 does not fit an int, so
    // the plain negated literal would not have type int.
    srtp.rccm = static_cast<Rccm>(-2147483647 - 1);
    const std::string text = textOf(srtp);
    // The search text runs on to the comma and newline, so a longer number such as -70 cannot
    // match by its first digits. rccm is the last member and has no comma.
    EXPECT_NE(text.find("\"cipher\": -7,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"auth\": 2147483647,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"rccm\": -2147483648\n"), std::string::npos) << text;
}

TEST(SignalingParamText, ListFormJoinsTheObjectsWithCommasOnly) {
    // The elements keep their own pretty-printed text and only brackets and commas are added, so
    // the list is not indented as a whole.
    const SignalingParamList params = makeEngineParams(kSignalingId);
    EXPECT_EQ(getParamListJsonString(params), std::string("[") + kAudioFormatText + "," + kAudioDeviceText +
                                                  "," + kFingerprintText + "," + kSrtpText + "]");
    EXPECT_EQ(getParamListJsonString({}), "[]");
    EXPECT_EQ(getParamListJsonString({params[3]}), std::string("[") + kSrtpText + "]");
    // A missing parameter contributes the empty object, which receivers skip.
    EXPECT_EQ(getParamListJsonString({nullptr, params[3]}), std::string("[{},") + kSrtpText + "]");
}

// ---- Round trips --------------------------------------------------------------------------------------

TEST(SignalingParamRoundTrip, AudioFormatReproducesEveryField) {
    VTAudioFormatSignalingParam sent;
    sent.signalingId = kSignalingId;
    // The largest uint32. A signed 32-bit or single precision step on either side would change it.
    sent.freq = 4294967295u;
    sent.ch = 1;
    sent.bit = 24;
    sent.code = 4;
    // The non-ASCII key, the quotes and the tab must survive both the escaping and the reading.
    sent.options = {{"k1", "v1"}, {"k\u00e9", "\"v2\"\t"}};
    VTAudioFormatSignalingParam read;
    // The text carries kSignalingId, so a read that took over the id would replace this one.
    read.signalingId = "given";
    ASSERT_TRUE(read.setParamFromJson(textOf(sent)));
    EXPECT_EQ(read.freq, sent.freq);
    EXPECT_EQ(read.ch, sent.ch);
    EXPECT_EQ(read.bit, sent.bit);
    EXPECT_EQ(read.code, sent.code);
    EXPECT_EQ(read.options, sent.options);
    EXPECT_EQ(read.signalingId, "given");
    EXPECT_EQ(read.paramType, "AudioFormat");
}

TEST(SignalingParamRoundTrip, AudioDeviceReproducesEveryField) {
    VTAudioDeviceSignalingParam sent;
    // Each number is different, so fields mixed up on one side only, in writing or in reading,
    // show up here. The same mix-up on both sides would cancel out and is left to the exact text
    // tests.
    sent.renderDelay_us = 1;
    sent.renderInternal_us = 2;
    sent.renderInterval_us = 3;
    sent.captureDelay_us = 4;
    sent.captureInternal_us = 5;
    sent.captureInterval_us = 4294967295u;
    // An option with an empty value is an entry like the others and must not be dropped.
    sent.options = {{"a", ""}};
    VTAudioDeviceSignalingParam read;
    ASSERT_TRUE(read.setParamFromJson(textOf(sent)));
    EXPECT_EQ(read.renderDelay_us, 1u);
    EXPECT_EQ(read.renderInternal_us, 2u);
    EXPECT_EQ(read.renderInterval_us, 3u);
    EXPECT_EQ(read.captureDelay_us, 4u);
    EXPECT_EQ(read.captureInternal_us, 5u);
    EXPECT_EQ(read.captureInterval_us, 4294967295u);
    EXPECT_EQ(read.options, sent.options);
    EXPECT_TRUE(read.signalingId.empty());
}

TEST(SignalingParamRoundTrip, SrtpAndFingerprintReproduceEveryField) {
    VTSrtpSignalingParam srtp;
    srtp.cipher = static_cast<Cipher>(3);
    // The number is taken as it stands: a negative selector is neither clamped nor refused.
    srtp.auth = static_cast<Auth>(-1);
    srtp.rccm = static_cast<Rccm>(2);
    VTSrtpSignalingParam srtpRead;
    ASSERT_TRUE(srtpRead.setParamFromJson(textOf(srtp)));
    EXPECT_EQ(srtpRead.cipher, srtp.cipher);
    EXPECT_EQ(srtpRead.auth, srtp.auth);
    EXPECT_EQ(srtpRead.rccm, srtp.rccm);

    const VTFingerprintSignalingParam fingerprint(kFingerprint);
    VTFingerprintSignalingParam fingerprintRead;
    ASSERT_TRUE(fingerprintRead.setParamFromJson(textOf(fingerprint)));
    EXPECT_EQ(fingerprintRead.fingerprintString, kFingerprint);
}

TEST(SignalingParamRead, MembersInAnyOrderWithExtrasAndAnyWhiteSpace) {
    VTAudioFormatSignalingParam format;
    // Members are found by name. Here they come in the reverse of the written order, value stands
    // before key in the option, and the unknown member with its nested array is passed over.
    ASSERT_TRUE(format.setParamFromJson(
        "\r\n\t{\"options\":[{\"value\":\"1\",\"key\":\"a\"}],\"code\":3,\"extra\":{\"x\":[1,2]},\"bit\":16,"
        "\"ch\":2,\"freq\":44100,\"signalingId\":\"s\",\"paramType\":\"AudioFormat\"}\n "));
    EXPECT_EQ(format.freq, 44100u);
    EXPECT_EQ(format.ch, 2u);
    EXPECT_EQ(format.bit, 16u);
    EXPECT_EQ(format.code, 3u);
    EXPECT_EQ(format.options, (std::map<std::string, std::string>{{"a", "1"}}));
    EXPECT_TRUE(format.signalingId.empty()) << "signalingId of the object is never changed";
}

// ---- Refusals -----------------------------------------------------------------------------------------

/** An AudioFormat object with "freq" replaced by `freq` (or without it when empty). */
std::string audioFormatWithFreq(const std::string& freq) {
    // The value is pasted in raw, so a caller who wants a JSON string supplies the quotes: "-1"
    // gives the number -1, and "\"48000\"" gives a text.
    std::string text = R"({"paramType": "AudioFormat", "signalingId": "s", )";
    if (!freq.empty()) {
        text += R"("freq": )" + freq + ", ";
    }
    return text + R"("ch": 2, "bit": 16, "code": 2, "options": [{"key": "k", "value": "v"}]})";
}

struct FormatRefusal {
    // Serves as the suffix of the test name, so it must be unique and made of letters and digits.
    const char* name;
    // Owns its text, because many cases are put together at run time; a plain pointer into such a
    // temporary would dangle once the case was built.
    std::string json;
};

class SignalingParamAudioFormatRefusal : public ::testing::TestWithParam<FormatRefusal> {};

TEST_P(SignalingParamAudioFormatRefusal, LeavesAllFieldsReset) {
    VTAudioFormatSignalingParam format;
    // All fields start with values other than their defaults, so a field left alone by the failed
    // read is noticed. signalingId is set too, but it must survive.
    format.freq = 48000;
    format.ch = 2;
    format.bit = 16;
    format.code = 1;
    format.options = {{"old", "entry"}};
    format.signalingId = "mine";
    EXPECT_FALSE(format.setParamFromJson(GetParam().json)) << GetParam().json;
    EXPECT_EQ(format.freq, 0u);
    EXPECT_EQ(format.ch, 0u);
    EXPECT_EQ(format.bit, 0u);
    EXPECT_EQ(format.code, 0u);
    EXPECT_TRUE(format.options.empty());
    EXPECT_EQ(format.signalingId, "mine");
}

// In the freq cases the rest of the text is valid, as the test after this one shows by accepting
// the same text with 4294967295, so freq alone causes the refusal. Array and TrailingText likewise
// wrap or extend an object with an acceptable freq. OptionsAsObject holds a proper key and value
// but lacks the array around them.
INSTANTIATE_TEST_SUITE_P(
    SignalingParam, SignalingParamAudioFormatRefusal,
    ::testing::Values(
        FormatRefusal{"FreqNegative", audioFormatWithFreq("-1")},
        FormatRefusal{"FreqFraction", audioFormatWithFreq("48000.5")},
        FormatRefusal{"FreqString", audioFormatWithFreq("\"48000\"")},
        FormatRefusal{"FreqPast32Bits", audioFormatWithFreq("4294967296")},
        FormatRefusal{"FreqMissing", audioFormatWithFreq("")},
        FormatRefusal{"OptionsAsObject",
                      R"({"paramType": "AudioFormat", "signalingId": "s", "freq": 1, "ch": 2, "bit": 16,
                          "code": 2, "options": {"key": "k", "value": "v"}})"},
        FormatRefusal{
            "OptionsMissing",
            R"({"paramType": "AudioFormat", "signalingId": "s", "freq": 1, "ch": 2, "bit": 16, "code": 2})"},
        FormatRefusal{"ParamTypeMissing",
                      R"({"signalingId": "s", "freq": 1, "ch": 2, "bit": 16, "code": 2, "options": []})"},
        FormatRefusal{"SignalingIdNotText",
                      R"({"paramType": "AudioFormat", "signalingId": 5, "freq": 1, "ch": 2, "bit": 16,
                          "code": 2, "options": []})"},
        FormatRefusal{"Array", "[" + audioFormatWithFreq("1") + "]"}, FormatRefusal{"BareNumber", "48000"},
        FormatRefusal{"TrailingText", audioFormatWithFreq("1") + " x"}, FormatRefusal{"Empty", ""}),
    [](const ::testing::TestParamInfo<FormatRefusal>& param) { return std::string(param.param.name); });

TEST(SignalingParamRefusal, FreqAtTheTopOf32BitsIsAccepted) {
    VTAudioFormatSignalingParam format;
    // One below the refused 4294967296, which puts the limit exactly at the end of the uint32
    // range.
    ASSERT_TRUE(format.setParamFromJson(audioFormatWithFreq("4294967295")));
    EXPECT_EQ(format.freq, 4294967295u);
}

TEST(SignalingParamRefusal, SrtpWithoutCipherHoldsTheResetSelectors) {
    VTSrtpSignalingParam srtp;
    // Set beforehand so that a reset can be told apart from selectors that were never touched.
    srtp.cipher = static_cast<Cipher>(9);
    srtp.auth = static_cast<Auth>(9);
    srtp.rccm = static_cast<Rccm>(9);
    // auth and rccm are present, but without cipher the object is refused as a whole and all three
    // selectors go back to their defaults.
    EXPECT_FALSE(srtp.setParamFromJson(R"({"paramType": "srtp", "signalingId": "s", "auth": 0, "rccm": 4})"));
    EXPECT_EQ(srtp.cipher, Cipher::aes128CounterMode);
    EXPECT_EQ(srtp.auth, Auth::none);
    EXPECT_EQ(srtp.rccm, Rccm::rocAfterPayload);
    // 2147483648 is one more than the largest int32. It is refused and does not wrap round to
    // -2147483648.
    EXPECT_FALSE(srtp.setParamFromJson(
        R"({"paramType": "srtp", "signalingId": "s", "cipher": 2147483648, "auth": 0, "rccm": 4})"));
    EXPECT_EQ(srtp.cipher, Cipher::aes128CounterMode);
}

TEST(SignalingParamRefusal, AudioDeviceAndFingerprintResetOnFailure) {
    VTAudioDeviceSignalingParam device;
    device.captureDelay_us = 7;
    device.options = {{"a", "b"}};
    // Only captureInterval_us is missing. The five valid times in the text must not stay behind:
    // captureDelay_us ends at 0, neither the earlier 7 nor the 4 read here.
    EXPECT_FALSE(device.setParamFromJson(
        R"({"paramType": "AudioDevice", "signalingId": "s", "renderDelay_us": 1, "renderInternal_us": 2,
            "renderInterval_us": 3, "captureDelay_us": 4, "captureInternal_us": 5, "options": []})"));
    EXPECT_EQ(device.renderDelay_us, 0u);
    EXPECT_EQ(device.captureDelay_us, 0u);
    EXPECT_TRUE(device.options.empty());

    // Starts with a fingerprint in place, so the check shows that a failed read clears the old
    // one. The number 12 is not converted to text.
    VTFingerprintSignalingParam fingerprint(kFingerprint);
    EXPECT_FALSE(fingerprint.setParamFromJson(
        R"({"paramType": "fingerprint", "signalingId": "s", "fingerprintString": 12})"));
    EXPECT_TRUE(fingerprint.fingerprintString.empty());
}

// ---- Factory ------------------------------------------------------------------------------------------

TEST(SignalingParamFactory, MakesTheFourKindsWithTheSignalingId) {
    const auto format = createSignalingParamFromParamType("AudioFormat", "id-1");
    const auto device = createSignalingParamFromParamType("AudioDevice", "id-2");
    const auto srtp = createSignalingParamFromParamType("srtp", "id-3");
    const auto fingerprint = createSignalingParamFromParamType("fingerprint", "id-4");
    // Fatal checks, because the pointers are dereferenced below and a kind that was not made would
    // be null.
    ASSERT_TRUE(as<VTAudioFormatSignalingParam>(format));
    ASSERT_TRUE(as<VTAudioDeviceSignalingParam>(device));
    ASSERT_TRUE(as<VTSrtpSignalingParam>(srtp));
    ASSERT_TRUE(as<VTFingerprintSignalingParam>(fingerprint));
    EXPECT_EQ(format->signalingId, "id-1");
    EXPECT_EQ(device->signalingId, "id-2");
    EXPECT_EQ(srtp->signalingId, "id-3");
    EXPECT_EQ(fingerprint->signalingId, "id-4");
    EXPECT_EQ(fingerprint->paramType, "fingerprint");
    // Held by shared owners, a parameter hands out further owners of itself.
    const auto* shared = dynamic_cast<std::enable_shared_from_this<IVTSignalingParam>*>(format.get());
    // The cast gives null if the class does not derive from enable_shared_from_this of the
    // interface type.
    ASSERT_NE(shared, nullptr);
    // shared_from_this works only on an object that already has a shared owner, and the comparison
    // shows that the new owner points to the same object.
    EXPECT_EQ(shared->shared_from_this(), format);
}

TEST(SignalingParamFactory, OtherKindNamesIncludingOtherLetterCaseGiveNothing) {
    // Kind names must match exactly: a trailing space or a mere beginning such as "Audio" is
    // refused like a different letter case. The result is then a null pointer, which a caller has
    // to check for.
    for (const char* kind : {"audioformat", "AUDIOFORMAT", "Audioformat", "audioDevice", "SRTP", "Srtp",
                             "Fingerprint", "FINGERPRINT", "AudioFormat ", "", "Audio"}) {
        EXPECT_EQ(createSignalingParamFromParamType(kind, "id"), nullptr) << kind;
    }
}

}  // namespace
}  // namespace VELTRANO::Signaling::Test
