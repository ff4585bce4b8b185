#pragma once

// Request bodies and answers of the room service's GraphQL endpoint, and dotted-path readers over any
// JSON text. Nothing here throws: every failure is a false result with the out parameter untouched.
// All functions are pure and may be called from any thread.

#include <picojson.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VELTRANO::AppSync {

/**
 * One GraphQL operation: its document, its variables template (one member `"variables": {...}` without
 * enclosing braces, naming every variable with its default) and the values to fill in. A plain value.
 */
class RequestPayload {
public:
    RequestPayload() = default;
    RequestPayload(std::string document, std::string variables_template)
        : query(std::move(document)), variablesTemplate(std::move(variables_template)) {}

    /** Sets a variable; when the name is already set in the map of its kind, the first value stays. */
    void insertVariable(const std::string& name, const std::string& value);
    void insertVariable(const std::string& name, const char* value) {
        insertVariable(name, std::string(value));
    }
    void insertVariable(const std::string& name, int32_t value);
    void insertVariable(const std::string& name, bool value);
    void insertVariable(const std::string& name, const std::vector<std::string>& value);

    /**
     * Writes the request body: {"query" : "DOCUMENT","variables":{...}} with the document's line feeds as
     * backslash-n and its tabs as blanks, the variables compact with members sorted by name. False (out
     * untouched) for an empty document, a template that does not parse or whose "variables" is no object,
     * or a variable the template does not name.
     */
    bool makePayloadString(std::string& out) const;

    std::string query;
    std::string variablesTemplate;
    std::map<std::string, std::string> stringVariables;
    std::map<std::string, int32_t> intVariables;
    std::map<std::string, std::vector<std::string>> listVariables;
    std::map<std::string, bool> boolVariables;
};

/** Reads the value at a dotted path of member names ("data.getRoom.about"); arrays are read whole. */
bool getPicoValue(const std::string& json, const std::string& path, picojson::value& out);

/** Typed reads: false unless the path exists and holds the asked kind. The list of texts holds each
 *  string element as is and any other element as compact JSON. */
bool getValueFromJson(const std::string& json, const std::string& path, std::string& out);
bool getValueFromJson(const std::string& json, const std::string& path, double& out);
bool getValueFromJson(const std::string& json, const std::string& path, bool& out);
bool getValueFromJson(const std::string& json, const std::string& path, std::vector<picojson::value>& out);
bool getValueFromJson(const std::string& json, const std::string& path, std::vector<std::string>& out);

/** The value at the path as compact JSON ("null", "\"text\"", "{...}"). */
bool getValueSerializedFromJson(const std::string& json, const std::string& path, std::string& out);

/** One answer: the transport result and the body as received. */
class ResponseParam {
public:
    /** One entry of the answer's "errors" array. */
    struct Error {
        int32_t code = 0;
        std::string errorType;
        std::string message;
    };

    /** 0 for HTTP 200, else the negated HTTP status or the transport failure code. */
    int32_t code = 0;
    std::string body;

    bool getValue(const std::string& path, std::string& out) const {
        return getValueFromJson(body, path, out);
    }
    bool getValue(const std::string& path, double& out) const { return getValueFromJson(body, path, out); }
    bool getValue(const std::string& path, std::vector<std::string>& out) const {
        return getValueFromJson(body, path, out);
    }
    bool getValueSerialized(const std::string& path, std::string& out) const {
        return getValueSerializedFromJson(body, path, out);
    }

    /**
     * The body's "errors" entries, each with its code (message table first, then type table, else -2000,
     * which is logged). True with an empty list for a body without "errors" or not a JSON object; false
     * when "errors" is there but not an array.
     */
    bool getErrors(std::vector<Error>& out) const;

    /** 0 without errors, -1983 when "errors" is unreadable, else the first entry's code. */
    int32_t getErrorCode() const;
};

namespace Util {
namespace Base64 {
/** Standard Base64 of `in` with "=" padding; empty for an empty input. */
void encodeBase64(const std::string& in, std::string& out);
}  // namespace Base64

/** Replaces every `character` of `text` by `replacement`. */
void replace(char character, const std::string& replacement, std::string& text);

/** A random version-4 UUID in lower-case hex (8-4-4-4-12), 16 bytes from the system random device. */
void makeUUID4String(std::string& out);
}  // namespace Util

}  // namespace VELTRANO::AppSync
