#pragma once

// A reversible stand-in for the local encryption: a prefix naming the label, then the text reversed, so a
// clear text never reaches a file and a text stored under another label reads as nothing.

#include <SettingSystem.h>

#include <cstddef>
#include <string>

namespace veltrano_test {

class ReversingEncryption final : public VELTRANO::SettingEncryption {
public:
    std::string encrypt(const std::string& label, const std::string& text) const override {
        return "ENC:" + label + ":" + std::string(text.rbegin(), text.rend());
    }
    std::string decrypt(const std::string& label, const std::string& text) const override {
        const std::string prefix = "ENC:" + label + ":";
        if (text.compare(0, prefix.size(), prefix) != 0) {
            return std::string();
        }
        return std::string(text.rbegin(), text.rend() - static_cast<std::ptrdiff_t>(prefix.size()));
    }
};

}  // namespace veltrano_test
