#pragma once

#include <string>

namespace VELTRANO {

/** The local encryption as its callers use it: the process's `CryptoPref`. Any thread. */
class Encrypter final {
public:
    Encrypter() = delete;

    /** The stored form of `plain` under `label`; "" for "" and when it cannot be encrypted. */
    static std::string encrypt(const std::string& label, const std::string& plain);
    /** The plain text of `stored` under `label`; "" for "" and when it does not decrypt. */
    static std::string decrypt(const std::string& label, const std::string& stored);
};

}  // namespace VELTRANO
