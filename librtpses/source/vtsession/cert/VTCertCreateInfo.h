#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO::Cert {

/** RSA modulus size of the certificates the system makes. */
inline constexpr uint32_t kCertRsaKeyBits = 4096;

/** What one certificate is made of. */
struct VTCertCreateInfo {
    std::string entropy;     // extra generator input
    std::string commonName;  // subject CN
    std::string country;     // subject C
    // Only tests choose a smaller key (generation of 4096 bits takes seconds).
    uint32_t keyBits = kCertRsaKeyBits;
};

}  // namespace VELTRANO::Cert
