/*
 * Passes both calls to the shared `CryptoPref`, so results depend on the seed and machine id last
 * configured there.
 */
#include "Encrypter.h"

#include "CryptoPref.h"

namespace VELTRANO {

std::string Encrypter::encrypt(const std::string& label, const std::string& plain) {
    return CryptoPref::getInstance().encrypt(label, plain);
}

std::string Encrypter::decrypt(const std::string& label, const std::string& stored) {
    return CryptoPref::getInstance().decrypt(label, stored);
}

}  // namespace VELTRANO
