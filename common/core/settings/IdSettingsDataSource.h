#pragma once

#include <string>

namespace VELTRANO {

/** The id settings' read side: every value a text, "" by default. Any thread. */
class IdSettingsDataSource {
public:
    virtual ~IdSettingsDataSource() = default;

    virtual std::string defaultCountryCode() const = 0;
    virtual std::string defaultIndividualId() const = 0;
    virtual std::string defaultAccessToken() const = 0;
    virtual std::string defaultRefreshToken() const = 0;
    virtual std::string defaultAcceptedPrivacyDocumentUri() const = 0;
    virtual std::string defaultAcceptedEulaUri() const = 0;
    virtual std::string getCountryCode() const = 0;
    /** Decrypted; "" when absent or when it does not decrypt. Likewise both tokens. */
    virtual std::string getIndividualId() const = 0;
    virtual std::string getAccessToken() const = 0;
    virtual std::string getRefreshToken() const = 0;
    virtual std::string getAcceptedPrivacyDocumentUri() const = 0;
    virtual std::string getAcceptedEulaUri() const = 0;
    /** Whether the store holds a value of any type for `key`. */
    virtual bool hasValue(const std::string& key) const = 0;

protected:
    IdSettingsDataSource() = default;
    IdSettingsDataSource(const IdSettingsDataSource&) = default;
    IdSettingsDataSource& operator=(const IdSettingsDataSource&) = default;
    IdSettingsDataSource(IdSettingsDataSource&&) = default;
    IdSettingsDataSource& operator=(IdSettingsDataSource&&) = default;
};

/** The id settings' write side: pending values until `save`. Any thread. */
class IdSettingsDelegate {
public:
    virtual ~IdSettingsDelegate() = default;

    virtual void setCountryCode(const std::string& code) = 0;
    /** Encrypted under the key's own label; "" is stored clear. Likewise both tokens. */
    virtual void setIndividualId(const std::string& id) = 0;
    virtual void setAccessToken(const std::string& token) = 0;
    virtual void setRefreshToken(const std::string& token) = 0;
    virtual void setAcceptedPrivacyDocumentUri(const std::string& uri) = 0;
    virtual void setAcceptedEulaUri(const std::string& uri) = 0;

protected:
    IdSettingsDelegate() = default;
    IdSettingsDelegate(const IdSettingsDelegate&) = default;
    IdSettingsDelegate& operator=(const IdSettingsDelegate&) = default;
    IdSettingsDelegate(IdSettingsDelegate&&) = default;
    IdSettingsDelegate& operator=(IdSettingsDelegate&&) = default;
};

/** Both sides of the id settings. */
class IIdSettings : public IdSettingsDataSource, public IdSettingsDelegate {
protected:
    IIdSettings() = default;
};

}  // namespace VELTRANO
