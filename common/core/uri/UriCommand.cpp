/*
 * Parses an application address into a command object. build checks the scheme, decodes the body
 * unless it begins with one of the plain words, cuts off the fragment and then the query, and lets
 * createCommand choose the class from the remaining path. The pairs are stored as undecoded text;
 * numbers and percent-encoding are converted only when an accessor of the command is called.
 * Failures while parsing end in an AnyUriCommand rather than an exception.
 */
#include "UriCommand.h"

#include <Base64Codec.h>
#include <StringUtility.h>
#include <uriutil.h>

#include <array>
#include <cctype>

namespace VELTRANO {

namespace {

// The words stand in the order of the UriCommandType values 0 to 3, so a new word has to be added
// at the same position in both.
constexpr std::array<const char*, 4> kWords = {"login", "joingroup", Identifier::UriCommand::twitterLinked,
                                               "vstwarn"};

std::optional<std::string> query(const UriCommand& command, const char* key) {
    const auto found = command.getQueries().find(key);
    return found == command.getQueries().end() ? std::nullopt : std::optional<std::string>(found->second);
}

/** Whether `body` is `word` followed by anything but a line break. */
bool beginsWithWord(const std::string& body, const std::string& word) {
    // Only the beginning is compared, so "loginX" also passes here; createCommand later finds no
    // such word and makes an AnyUriCommand of it. A line break anywhere in the body makes the test
    // fail.
    return body.compare(0, word.size(), word) == 0 && body.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

using UriCommandWords = KeyedEnum<UriCommandType, kWords.size()>;

std::optional<UriCommandType> UriCommandTypeUtility::value(const std::string& text) {
    return UriCommandWords::value(kWords, text);
}

std::string UriCommandTypeUtility::key(UriCommandType type) {
    return UriCommandWords::text(kWords, type);
}

const std::vector<UriCommandType>& UriCommandTypeUtility::allCases() {
    return UriCommandWords::allCases();
}

std::optional<std::string> LoginCommand::state() const {
    return query(*this, "state");
}

std::optional<std::string> LoginCommand::code() const {
    return query(*this, "code");
}

std::optional<bool> LoginCommand::isNewUser() const {
    const std::optional<std::string> text = query(*this, "new_user");
    // Any other value, such as "1" or "TRUE", gives false rather than no result.
    return text ? std::optional<bool>(*text == "true") : std::nullopt;
}

std::optional<int> JoinGroupCommand::mode() const {
    const std::optional<std::string> text = query(*this, "mode");
    if (!text) {
        return std::nullopt;
    }
    std::size_t i = 0;
    while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-')) {
        negative = (*text)[i] == '-';
        ++i;
    }
    long number = 0;
    std::size_t digits = 0;
    // Nine digits give at most 999999999, which fits even a 32-bit long, so the multiplication
    // cannot overflow.
    while (i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])) != 0 && digits < 9) {
        number = number * 10 + ((*text)[i] - '0');
        ++i;
        ++digits;
    }
    // Without a digit, as in "", "-" or "abc", there is no number, which must not be mistaken for
    // mode 0.
    if (digits == 0) {
        return std::nullopt;
    }
    if (negative) {
        number = -number;
    }
    // " 2abc" gives 2 and "+3" gives 3, while "-1" and "4" give no mode.
    return number >= 0 && number <= 3 ? std::optional<int>(static_cast<int>(number)) : std::nullopt;
}

std::optional<std::string> JoinGroupCommand::decoded(const char* key) const {
    const std::optional<std::string> text = query(*this, key);
    if (!text) {
        return std::nullopt;
    }
    // A key that is present with an empty value yields an empty text, so a caller can tell it from
    // a missing key.
    if (text->empty()) {
        return std::string();
    }
    // The buffer size limits the decoded text, not the text in the link: 128 characters written as
    // "%41" take 384 bytes there and still fit.
    std::array<char, kMaxDecodedBytes> out{};
    const uint32_t written = uriutil_percent_decode(text->data(), static_cast<uint32_t>(text->size()),
                                                    out.data(), static_cast<uint32_t>(out.size()));
    if (written == URIUTIL_ERROR) {
        return std::nullopt;
    }
    // The length comes from the decoder's return value, so the text is not cut at a NUL byte
    // within it.
    return std::string(out.data(), written);
}

std::optional<std::string> JoinGroupCommand::id() const {
    return decoded("room_id");
}

std::optional<std::string> JoinGroupCommand::groupName() const {
    return decoded("groupname");
}

std::optional<std::string> JoinGroupCommand::password() const {
    return decoded("password");
}

std::shared_ptr<UriCommand> UriCommandBuilder::createCommand(const std::string& path) {
    const std::optional<UriCommandType> type = UriCommandTypeUtility::value(path);
    if (!type) {
        return std::make_shared<AnyUriCommand>(path);
    }
    switch (*type) {
        case UriCommandType::login:
            return std::make_shared<LoginCommand>();
        case UriCommandType::joingroup:
            return std::make_shared<JoinGroupCommand>();
        case UriCommandType::twitterLinked:
            return std::make_shared<TwitterLinkageCommand>();
        case UriCommandType::vstwarn:
            return std::make_shared<VstWarningCommand>();
    }
    // Reached only if the type holds none of the four values; it gives the function a result on
    // that path too.
    return std::make_shared<AnyUriCommand>(path);
}

UriCommand::Pairs UriCommandBuilder::createKeyValuePair(const std::string& text) {
    UriCommand::Pairs pairs;
    for (const std::string& piece : StringUtility::split(text, '&', false)) {
        const std::vector<std::string> parts = StringUtility::split(piece, '=', false);
        // "mode=2" has two parts and is stored; "mode" has one and "a=b=c" has three, so both are
        // skipped. A value that contains "=" therefore has to be percent-encoded.
        if (parts.size() == 2) {
            pairs[parts[0]] = parts[1];
        }
    }
    return pairs;
}

std::shared_ptr<UriCommand> UriCommandBuilder::build(const std::string& uri) {
    try {
        const std::vector<std::string> pieces = StringUtility::split(uri, ':', false);
        // The size is tested first, as pieces[1] is read below. Only the text between the first
        // and the second colon becomes the body: "login?code=a:b" after the scheme is read as
        // "login?code=a".
        if (pieces.size() < 2 || pieces[0] != Identifier::UriCommand::scheme) {
            return std::make_shared<AnyUriCommand>(std::string());
        }
        std::string body = pieces[1];
        // "joingroup" is not among these words, so the body of a join link goes through
        // Base64Codec::decode.
        const bool plain = beginsWithWord(body, "login") ||
                           beginsWithWord(body, Identifier::UriCommand::twitterLinked) ||
                           beginsWithWord(body, "vstwarn");
        if (!plain) {
            body = Base64Codec::decode(body);
        }
        // The fragment is cut off before the query, so a "?" after the "#" belongs to the
        // fragment: "login?code=a#x=b?c" gives the query code = "a" and the fragment x = "b?c".
        const std::vector<std::string> at_fragment = StringUtility::split(body, '#', false);
        UriCommand::Pairs fragments;
        if (at_fragment.size() > 1) {
            fragments = createKeyValuePair(at_fragment[1]);
        }
        const std::vector<std::string> at_query = StringUtility::split(at_fragment[0], '?', false);
        UriCommand::Pairs queries;
        if (at_query.size() > 1) {
            queries = createKeyValuePair(at_query[1]);
        }
        // The class depends on the path alone. The pairs are added afterwards, so an AnyUriCommand
        // for an unknown word carries them as well.
        std::shared_ptr<UriCommand> command = createCommand(at_query[0]);
        for (const auto& [key, value] : fragments) {
            command->addFragment(key, value);
        }
        for (const auto& [key, value] : queries) {
            command->addQuery(key, value);
        }
        return command;
    } catch (...) {
        // The same result as for a wrong scheme, so a caller cannot tell the two cases apart.
        return std::make_shared<AnyUriCommand>(std::string());
    }
}

}  // namespace VELTRANO
