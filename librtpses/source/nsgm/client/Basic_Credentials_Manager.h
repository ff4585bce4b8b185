#pragma once

#include <botan/certstor.h>
#include <botan/credentials_manager.h>
#include <botan/pk_keys.h>
#include <botan/x509cert.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Nsgm {

/**
 * Trust of the rendezvous client: the operating system's roots and, when a path is given, the
 * certificates of that file (PEM, several allowed) or directory. It holds no certificate of its own, so
 * the client never presents one. Immutable after construction: any thread may use it.
 */
class Basic_Credentials_Manager final : public Botan::Credentials_Manager {
public:
    struct Certificate_Info {
        std::vector<Botan::X509_Certificate> certs;
        std::shared_ptr<Botan::Private_Key> key;
    };

    /** Loads the stores; a store that fails to load is logged ("Basic_Credentials_Manager constructor:
     *  exception") and left out, the others stay. */
    Basic_Credentials_Manager(bool use_system_store, const std::string& extra_ca_path);
    ~Basic_Credentials_Manager() override;
    Basic_Credentials_Manager(const Basic_Credentials_Manager&) = delete;
    Basic_Credentials_Manager& operator=(const Basic_Credentials_Manager&) = delete;
    Basic_Credentials_Manager(Basic_Credentials_Manager&&) = delete;
    Basic_Credentials_Manager& operator=(Basic_Credentials_Manager&&) = delete;

    /** No stores for a server's question ("tls-server"); every store for the client's. */
    std::vector<Botan::Certificate_Store*> trusted_certificate_authorities(
        const std::string& type, const std::string& context) override;
    std::vector<Botan::X509_Certificate> cert_chain(const std::vector<std::string>& cert_key_types,
                                                    const std::string& type,
                                                    const std::string& context) override;
    Botan::Private_Key* private_key_for(const Botan::X509_Certificate& cert, const std::string& type,
                                        const std::string& context) override;

    /** How many stores were loaded (the system store counts as one). */
    size_t storeCount() const { return m_stores.size(); }

private:
    std::vector<Certificate_Info> m_creds;
    std::vector<std::shared_ptr<Botan::Certificate_Store>> m_stores;
};

/**
 * The process-wide credentials manager, built once (on the set-up thread that dtls_init starts) from the
 * system roots and the deployment parameter "trusted_CAs", and never destroyed.
 */
class BasicCredentialManagerCreator final {
public:
    /** Builds the instance unless it exists; true when an instance exists afterwards. Any thread. */
    static bool initInstance();
    /** The instance, empty while none was built. Any thread; does not block on the set-up. */
    static std::shared_ptr<Basic_Credentials_Manager> getInstance();
    /** Marks a set-up as running, so waitForInstance waits for it; called before its thread starts. */
    static void markSetUpStarted();
    /** Ends a running set-up mark: its thread is done, or could not be started. */
    static void markSetUpFinished();
    /** Waits while a set-up is running; then the instance, empty when none was built. Blocks. */
    static std::shared_ptr<Basic_Credentials_Manager> waitForInstance();
};

}  // namespace Nsgm
