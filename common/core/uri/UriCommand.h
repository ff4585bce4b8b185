#pragma once

#include <Identifier.h>
#include <KeyedEnum.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The command words, in their fixed order. */
enum class UriCommandType : int32_t {
    login = 0,
    joingroup = 1,
    twitterLinked = 2,
    vstwarn = 3,
};

/** Range-for over every word: `for (UriCommandType t : UriCommandType{})` visits login to vstwarn. */
VELTRANO_KEYED_ENUM_ITERATION(UriCommandType, 4)

/** The command words' texts. Any thread. */
class UriCommandTypeUtility final {
public:
    UriCommandTypeUtility() = delete;

    /** The type whose word equals `text` byte for byte; none for "" and any other text. */
    static std::optional<UriCommandType> value(const std::string& text);
    /** The type's word; "" for a value outside the enumeration. */
    static std::string key(UriCommandType type);
    static bool contains(const std::string& text) { return value(text).has_value(); }
    /** Every type in order, built once. */
    static const std::vector<UriCommandType>& allCases();
};

/**
 * One parsed application address: its path (the command word), its query pairs and fragment pairs
 * (texts as given, not decoded; a later value of a key replaces an earlier one). Main thread.
 */
class UriCommand {
public:
    using Pairs = std::map<std::string, std::string>;

    virtual ~UriCommand() = default;
    UriCommand(const UriCommand&) = delete;
    UriCommand& operator=(const UriCommand&) = delete;
    UriCommand(UriCommand&&) = delete;
    UriCommand& operator=(UriCommand&&) = delete;

    /** The command word; "" in the base. */
    virtual std::string getPath() const { return std::string(); }
    const Pairs& getQueries() const { return m_queries; }
    const Pairs& getFragments() const { return m_fragments; }
    void addQuery(const std::string& key, const std::string& value) { m_queries[key] = value; }
    void addFragment(const std::string& key, const std::string& value) { m_fragments[key] = value; }

protected:
    UriCommand() = default;

private:
    Pairs m_queries;
    Pairs m_fragments;
};

/** The end of the browser login: its queries carry the login's state and code. */
class LoginCommand final : public UriCommand {
public:
    std::string getPath() const override { return "login"; }
    std::optional<std::string> state() const;
    std::optional<std::string> code() const;
    /** Present when the query "new_user" exists: true exactly for the value "true". */
    std::optional<bool> isNewUser() const;
};

/** A join link: the room's id, name and password, and the entry mode. */
class JoinGroupCommand final : public UriCommand {
public:
    /** The longest decoded text value, in bytes. */
    static constexpr std::size_t kMaxDecodedBytes = 128;

    std::string getPath() const override { return "joingroup"; }
    /** "mode" read as a decimal integer (leading blanks and a sign allowed, up to the first non-digit);
     *  present only for 0 to 3. */
    std::optional<int> mode() const;
    /** "room_id", "groupname", "password", percent-decoded ("+" a blank); absent when missing, badly
     *  encoded or longer than 128 bytes once decoded. */
    std::optional<std::string> id() const;
    std::optional<std::string> groupName() const;
    std::optional<std::string> password() const;

private:
    std::optional<std::string> decoded(const char* key) const;
};

/** The return from the social-network link. */
class TwitterLinkageCommand final : public UriCommand {
public:
    std::string getPath() const override { return Identifier::UriCommand::twitterLinked; }
};

/** The workstation plug-in's warning request. */
class VstWarningCommand final : public UriCommand {
public:
    std::string getPath() const override { return "vstwarn"; }
};

/** Any other path; the runner ignores it. */
class AnyUriCommand final : public UriCommand {
public:
    explicit AnyUriCommand(std::string path) : m_path(std::move(path)) {}
    std::string getPath() const override { return m_path; }

private:
    std::string m_path;
};

/** Turns an application address into a command. Stateless; any thread; never throws. */
class UriCommandBuilder final {
public:
    UriCommandBuilder() = delete;

    /**
     * "veltrano2:BODY", where BODY is a command word followed by "?" queries and "#" fragments as they
     * are, or the Base64 of such a text (join links). Never empty: a wrong scheme, no body or an
     * undecodable one give an `AnyUriCommand` with the empty path; a path of no command word one with
     * that path.
     */
    static std::shared_ptr<UriCommand> build(const std::string& uri);
    /** The command of `path`'s word, else an `AnyUriCommand` with `path`; empty maps. */
    static std::shared_ptr<UriCommand> createCommand(const std::string& path);
    /** The "KEY=VALUE" pieces between "&"; a piece without exactly one "=" is skipped; the last wins. */
    static UriCommand::Pairs createKeyValuePair(const std::string& text);
};

}  // namespace VELTRANO
