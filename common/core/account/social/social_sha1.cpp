// SHA-1 and HMAC-SHA1 are Botan's; these wrappers keep the client's names and catch Botan's exceptions.

#include "social_client.h"

#include <botan/hash.h>
#include <botan/mac.h>

#include <exception>
#include <memory>

// A context from SHA1Init holds a non-null hash, so the functions below check only the context
// pointer.
struct SHA1_CTX {
    std::unique_ptr<Botan::HashFunction> hash;
};

bool hmac_sha1(const std::string& key, const std::string& message, uint8_t digest[20]) {
    try {
        auto mac = Botan::MessageAuthenticationCode::create("HMAC(SHA-1)");
        // Botan's create returns null, without throwing, when its build lacks the algorithm.
        if (!mac) {
            return false;
        }
        mac->set_key(reinterpret_cast<const uint8_t*>(key.data()), key.size());
        mac->update(reinterpret_cast<const uint8_t*>(message.data()), message.size());
        mac->final(digest);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

SHA1_CTX* SHA1Init() {
    try {
        auto hash = Botan::HashFunction::create("SHA-1");
        if (!hash) {
            return nullptr;
        }
        return new SHA1_CTX{std::move(hash)};
    } catch (const std::exception&) {
        return nullptr;
    }
}

// An empty block may come with null data; null data with a length, or a null context, leaves the
// hash as it was.
void SHA1Update(SHA1_CTX* context, const uint8_t* data, std::size_t length) {
    if (context != nullptr && (data != nullptr || length == 0)) {
        context->hash->update(data, length);
    }
}

void SHA1Final(uint8_t digest[20], SHA1_CTX* context) {
    // Ownership is taken before the checks, so the context is freed even when digest is null. The
    // caller must not use or finish it again.
    const std::unique_ptr<SHA1_CTX> owned(context);
    if (context != nullptr && digest != nullptr) {
        context->hash->final(digest);
    }
}
