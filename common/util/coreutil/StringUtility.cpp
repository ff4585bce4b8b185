#include "StringUtility.h"

namespace VELTRANO {

std::vector<std::string> StringUtility::split(const std::string& text, char separator, bool skip_empty) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type end = text.find(separator, start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!skip_empty || !part.empty()) {
            parts.push_back(std::move(part));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

std::vector<std::string> StringUtility::splitFirst(const std::string& text, char separator, bool skip_empty) {
    std::vector<std::string> parts;
    const std::string::size_type end = text.find(separator);
    if (end == std::string::npos) {
        parts.push_back(text);
    } else {
        parts.push_back(text.substr(0, end));
        parts.push_back(text.substr(end + 1));
    }
    if (skip_empty) {
        std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    }
    return parts;
}

std::string StringUtility::concatenate(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += texts[i];
    }
    return joined;
}

std::string StringUtility::trimFirst(const std::string& text, char mark, bool all) {
    if (all) {
        const std::string::size_type first = text.find_first_not_of(mark);
        return first == std::string::npos ? std::string() : text.substr(first);
    }
    return !text.empty() && text.front() == mark ? text.substr(1) : text;
}

std::string StringUtility::trimLast(const std::string& text, char mark, bool all) {
    if (all) {
        const std::string::size_type last = text.find_last_not_of(mark);
        return last == std::string::npos ? std::string() : text.substr(0, last + 1);
    }
    return !text.empty() && text.back() == mark ? text.substr(0, text.size() - 1) : text;
}

std::string StringUtility::trim(const std::string& text, char mark, bool all) {
    return trimLast(trimFirst(text, mark, all), mark, all);
}

}  // namespace VELTRANO
