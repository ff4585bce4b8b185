#include "LogMask.h"

#include <array>
#include <cctype>
#include <string_view>

namespace VELTRANO::AppSync {

namespace {

constexpr std::array<std::string_view, 3> kSecretNames = {"Authorization", "authorization", "password"};

size_t skipBlanks(const std::string& text, size_t at) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
        ++at;
    }
    return at;
}

// End (one past the closing quote) of a string starting at `at` with `quote` ("\"" or "\\\""), or npos.
// In the plain form a backslash escapes the next character. In the escaped form (a JSON text inside a
// JSON string) the closing quote is backslash-quote, and a doubled backslash starts an escape of the inner
// text, whose escaped character itself takes one or two characters here.
size_t stringEnd(const std::string& text, size_t at, std::string_view quote) {
    size_t i = at + quote.size();
    if (quote.size() == 1) {
        while (i < text.size()) {
            if (text[i] == '\\') {
                i += 2;
            } else if (text[i] == '"') {
                return i + 1;
            } else {
                ++i;
            }
        }
        return std::string::npos;
    }
    while (i < text.size()) {
        if (text[i] != '\\') {
            if (text[i] == '"') {
                return std::string::npos;  // a bare quote ends the outer string: not well formed
            }
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) {
            return std::string::npos;
        }
        if (text[i + 1] == '"') {
            return i + 2;
        }
        if (text[i + 1] == '\\') {
            // Inner escape: backslash-backslash, then the escaped character as the outer text writes it.
            i += 2;
            if (i < text.size() && text[i] == '\\') {
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        i += 2;  // an escape of the outer text (\n, \t, \u...)
    }
    return std::string::npos;
}

}  // namespace

std::string maskSecretsInJson(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    size_t i = 0;
    while (i < json.size()) {
        bool masked = false;
        for (std::string_view quote : {std::string_view("\\\""), std::string_view("\"")}) {
            if (json.compare(i, quote.size(), quote) != 0) {
                continue;
            }
            for (std::string_view name : kSecretNames) {
                const size_t name_at = i + quote.size();
                if (json.compare(name_at, name.size(), name) != 0 ||
                    json.compare(name_at + name.size(), quote.size(), quote) != 0) {
                    continue;
                }
                size_t after = skipBlanks(json, name_at + name.size() + quote.size());
                if (after >= json.size() || json[after] != ':') {
                    continue;
                }
                after = skipBlanks(json, after + 1);
                if (json.compare(after, quote.size(), quote) != 0) {
                    continue;
                }
                const size_t end = stringEnd(json, after, quote);
                if (end == std::string::npos) {
                    continue;
                }
                out.append(json, i, after - i);
                out.append(quote);
                out.append(kLogMask);
                out.append(quote);
                i = end;
                masked = true;
                break;
            }
            if (masked) {
                break;
            }
        }
        if (!masked) {
            out.push_back(json[i]);
            ++i;
        }
    }
    return out;
}

std::string maskHeaderLine(const std::string& line) {
    static constexpr std::string_view kName = "authorization:";
    if (line.size() < kName.size()) {
        return line;
    }
    for (size_t i = 0; i < kName.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i]) {
            return line;
        }
    }
    return "Authorization:" + std::string(kLogMask);
}

}  // namespace VELTRANO::AppSync
