#pragma once

#include <string>

namespace veltrano_secret {

/** What a look-up found. */
enum class LookupResult {
    /** The service answered with the secret. */
    found,
    /** The service answered: it holds no such secret. */
    absent,
    /** No service answered (no session bus, no keyring, a locked keyring that refused). */
    silent,
};

/**
 * Secrets in the Secret Service of the session bus (libsecret's synchronous calls), each kept under one
 * attribute value of a schema of our own and labelled for the keyring's user. The secret text is passed
 * through libsecret only; it is never logged. Blocks on the session bus; any thread.
 */
class SecretServiceStore final {
public:
    /** `schema_name` names the schema ("org.example.App.Seed"), `attribute` its one text attribute. */
    SecretServiceStore(std::string schema_name, std::string attribute);

    /** The secret kept under `attribute_value` into `secret` (written only when found). */
    LookupResult lookup(const std::string& attribute_value, std::string& secret) const;
    /** Keeps `secret` under `attribute_value` in the default collection; false when no service took it. */
    bool store(const std::string& attribute_value, const std::string& label, const std::string& secret) const;

private:
    std::string m_schema_name;
    std::string m_attribute;
};

}  // namespace veltrano_secret
