#include "SecretServiceStore.h"

#include <libsecret/secret.h>

#include <utility>

namespace veltrano_secret {

namespace {

/** A schema of one text attribute; the names live in the store, which outlives every call. */
SecretSchema schemaOf(const std::string& name, const std::string& attribute) {
    SecretSchema schema{};
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0].name = attribute.c_str();
    schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return schema;
}

GHashTable* attributesOf(const std::string& attribute, const std::string& value) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // The table only borrows the texts; both outlive it.
    g_hash_table_insert(attributes, const_cast<char*>(attribute.c_str()), const_cast<char*>(value.c_str()));
    return attributes;
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string schema_name, std::string attribute)
    : m_schema_name(std::move(schema_name)), m_attribute(std::move(attribute)) {}

LookupResult SecretServiceStore::lookup(const std::string& attribute_value, std::string& secret) const {
    const SecretSchema schema = schemaOf(m_schema_name, m_attribute);
    GHashTable* attributes = attributesOf(m_attribute, attribute_value);
    GError* error = nullptr;
    gchar* found = secret_password_lookupv_sync(&schema, attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) {
        g_error_free(error);
        return LookupResult::silent;
    }
    if (found == nullptr) {
        return LookupResult::absent;
    }
    secret = found;
    secret_password_free(found);
    return LookupResult::found;
}

bool SecretServiceStore::store(const std::string& attribute_value, const std::string& label,
                               const std::string& secret) const {
    const SecretSchema schema = schemaOf(m_schema_name, m_attribute);
    GHashTable* attributes = attributesOf(m_attribute, attribute_value);
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_sync(&schema, attributes, SECRET_COLLECTION_DEFAULT,
                                                        label.c_str(), secret.c_str(), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return stored != FALSE;
}

}  // namespace veltrano_secret
