#pragma once

#include "IdSettingsDataSource.h"
#include "SettingSystem.h"
#include "SettingSystemDelegate.h"

#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The account's "id.json": country, installation id, tokens and accepted consent documents, every value
 * a text. The installation id and both tokens are encrypted value by value under their own key as label
 * ("" stays clear); a stored value that does not decrypt reads "". Before `initialize` setters do
 * nothing and getters answer "". Any thread (the store locks).
 */
class IdSettings final : public IIdSettings,
                         public SettingSystemDelegate,
                         public std::enable_shared_from_this<IdSettings> {
public:
    struct Key {
        static constexpr const char* country = "country";
        static constexpr const char* individualId = "individualId";
        static constexpr const char* accessToken = "accessToken";
        static constexpr const char* refreshToken = "refreshToken";
        static constexpr const char* acceptedPrivacyDocumentUri = "acceptedPrivacyDocumentUri";
        static constexpr const char* acceptedEulaUri = "acceptedEulaUri";
    };
    /** The labels of the encrypted values: the keys themselves. */
    using EncryptionKey = Key;

    IdSettings() = default;
    ~IdSettings() override = default;
    IdSettings(const IdSettings&) = delete;
    IdSettings& operator=(const IdSettings&) = delete;
    IdSettings(IdSettings&&) = delete;
    IdSettings& operator=(IdSettings&&) = delete;

    /** A new, unencrypted store on `path` (not read), replacing any earlier one. */
    void initialize(const std::string& path);
    void finalize() {}
    /** The store's load; whether it loaded. */
    bool load();
    /** Commit, then write; whether it was written. */
    bool save();
    /** Every key read through its getter and written back through its setter. */
    void sanitize() override;

    std::string defaultCountryCode() const override { return {}; }
    std::string defaultIndividualId() const override { return {}; }
    std::string defaultAccessToken() const override { return {}; }
    std::string defaultRefreshToken() const override { return {}; }
    std::string defaultAcceptedPrivacyDocumentUri() const override { return {}; }
    std::string defaultAcceptedEulaUri() const override { return {}; }
    std::string getCountryCode() const override { return text(Key::country); }
    std::string getIndividualId() const override { return secret(Key::individualId); }
    std::string getAccessToken() const override { return secret(Key::accessToken); }
    std::string getRefreshToken() const override { return secret(Key::refreshToken); }
    std::string getAcceptedPrivacyDocumentUri() const override {
        return text(Key::acceptedPrivacyDocumentUri);
    }
    std::string getAcceptedEulaUri() const override { return text(Key::acceptedEulaUri); }
    bool hasValue(const std::string& key) const override;

    void setCountryCode(const std::string& code) override { nominate(Key::country, code); }
    void setIndividualId(const std::string& id) override { nominateSecret(Key::individualId, id); }
    void setAccessToken(const std::string& token) override { nominateSecret(Key::accessToken, token); }
    void setRefreshToken(const std::string& token) override { nominateSecret(Key::refreshToken, token); }
    void setAcceptedPrivacyDocumentUri(const std::string& uri) override {
        nominate(Key::acceptedPrivacyDocumentUri, uri);
    }
    void setAcceptedEulaUri(const std::string& uri) override { nominate(Key::acceptedEulaUri, uri); }

private:
    std::string text(const char* key) const;
    std::string secret(const char* key) const;
    void nominate(const char* key, const std::string& text);
    void nominateSecret(const char* key, const std::string& plain);

    std::unique_ptr<SettingSystem> m_store;
};

}  // namespace VELTRANO
