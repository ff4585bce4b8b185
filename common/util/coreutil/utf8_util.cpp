#include "utf8_util.h"

#include <cstring>

namespace VELTRANO {

namespace {

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// The size a lead byte announces; 0 for a byte that cannot begin a character.
std::size_t leadSize(unsigned char byte) {
    if (byte < 0x80U) {
        return 1;
    }
    if (byte >= 0xC2U && byte <= 0xDFU) {
        return 2;
    }
    if (byte >= 0xE0U && byte <= 0xEFU) {
        return 3;
    }
    if (byte >= 0xF0U && byte <= 0xF4U) {
        return 4;
    }
    return 0;
}

}  // namespace

std::size_t utf8_truncated_size(const char* bytes, std::size_t length, std::size_t limit) {
    if (bytes == nullptr || length == 0 || limit == 0) {
        return 0;
    }
    if (length <= limit) {
        return length;
    }
    for (std::size_t count = limit; count > 0; --count) {
        if (!isContinuation(bytes[count])) {
            return count;
        }
    }
    return 0;
}

void utf8_safe_strcpy(char* destination, std::size_t destination_size, const char* source,
                      std::size_t source_length) {
    if (destination == nullptr || destination_size == 0 || source == nullptr) {
        return;
    }
    const std::size_t copied = utf8_truncated_size(source, source_length, destination_size - 1);
    if (copied > 0) {
        std::memcpy(destination, source, copied);
    }
    destination[copied] = '\0';
}

void utf8_truncate(std::string& text, std::size_t limit) {
    text.resize(utf8_truncated_size(text.data(), text.size(), limit));
}

void utf8_truncate(std::string& text, std::size_t limit, const std::string& suffix) {
    if (text.size() > limit && limit >= suffix.size() + 4) {
        utf8_truncate(text, limit - suffix.size());
        text += suffix;
        return;
    }
    utf8_truncate(text, limit);
}

std::string utf8_truncated_string(const std::string& text, std::size_t limit) {
    std::string copy = text;
    utf8_truncate(copy, limit);
    return copy;
}

std::string utf8_truncated_string(const std::string& text, std::size_t limit, const std::string& suffix) {
    std::string copy = text;
    utf8_truncate(copy, limit, suffix);
    return copy;
}

std::size_t utf8_strlen(const std::string& text, std::vector<std::size_t>* sizes) {
    if (sizes != nullptr) {
        sizes->clear();
    }
    std::size_t count = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto lead = static_cast<unsigned char>(text[position]);
        const std::size_t size = leadSize(lead);
        if (lead == 0 || size == 0 || size > text.size() - position) {
            break;
        }
        if (sizes != nullptr) {
            sizes->push_back(size);
        }
        ++count;
        position += size;
    }
    return count;
}

std::size_t utf8_bsize_from_utflen(std::size_t count, const std::vector<std::size_t>& sizes) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count && i < sizes.size(); ++i) {
        total += sizes[i];
    }
    return total;
}

}  // namespace VELTRANO
