#pragma once

#include <string>

namespace VELTRANO {

/** Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) over byte texts. Any thread. */
class Base64Codec final {
public:
    Base64Codec() = delete;

    static std::string encode(const std::string& bytes);

    /**
     * The decoded bytes. White space and "=" are skipped wherever they stand and an unpadded last group
     * is accepted; any other character outside the alphabet gives an empty text.
     */
    static std::string decode(const std::string& text);
};

}  // namespace VELTRANO
