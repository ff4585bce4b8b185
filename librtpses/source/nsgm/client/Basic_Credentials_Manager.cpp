/*
 * Gives the TLS library the certificate stores that a server's chain is checked against, and
 * builds the one manager that the process shares. A set-up is bracketed by markSetUpStarted and
 * markSetUpFinished, with initInstance called in between. waitForInstance blocks until no set-up
 * is running and then hands out the shared pointer, while getInstance returns whatever exists at
 * that moment. These functions meet in a single CreatorState, whose mutex guards the pointer and
 * the count of running set-ups.
 */
#include "Basic_Credentials_Manager.h"

#include "dtls_log_internal.h"

#include <DeploymentParams.h>

#include <botan/certstor_system.h>
#include <botan/data_src.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>

namespace Nsgm {

namespace {

// Every certificate of a PEM or DER file; a file without any is an error.
std::shared_ptr<Botan::Certificate_Store> loadExtraStore(const std::string& path) {
    // A path that does not exist is not a directory either, so it goes on to the stream below,
    // which throws when it cannot open the file.
    if (std::filesystem::is_directory(path)) {
        return std::make_shared<Botan::Certificate_Store_In_Memory>(path);
    }
    auto store = std::make_shared<Botan::Certificate_Store_In_Memory>();
    // Binary mode keeps the bytes of a DER file unchanged.
    Botan::DataSource_Stream source(path, true);
    size_t loaded = 0;
    while (!source.end_of_data()) {
        try {
            // Each construction consumes one certificate from the stream, so a PEM bundle of three
            // goes round three times. A decoding error ends the loop but keeps what was added
            // before it; if it comes at the first certificate, loaded is still 0 and the file is
            // rejected below.
            store->add_certificate(Botan::X509_Certificate(source));
            ++loaded;
        } catch (const Botan::Decoding_Error&) {
            break;  // trailing text after the last certificate
        }
    }
    if (loaded == 0) {
        throw Botan::Invalid_Argument("no certificate in " + path);
    }
    return store;
}

// The mutex guards instance and running_set_ups. has_instance repeats "instance is not null" as an
// atomic, so that initInstance can answer without the lock once the manager exists; it changes
// from false to true once and never back.
struct CreatorState {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<Basic_Credentials_Manager> instance;
    std::atomic<bool> has_instance{false};
    int running_set_ups = 0;
};

CreatorState& creator() {
    // Never destroyed: the instance outlives every client, also at process exit.
    static CreatorState* state = new CreatorState();
    return *state;
}

}  // namespace

Basic_Credentials_Manager::Basic_Credentials_Manager(bool use_system_store,
                                                     const std::string& extra_ca_path) {
    try {
        if (!extra_ca_path.empty()) {
            m_stores.push_back(loadExtraStore(extra_ca_path));
        }
        if (use_system_store) {
            m_stores.push_back(std::make_shared<Botan::System_Certificate_Store>());
        }
    } catch (const std::exception& e) {
        dtlsLog("Basic_Credentials_Manager constructor: exception", {{"what", e.what()}});
    }
}

Basic_Credentials_Manager::~Basic_Credentials_Manager() = default;

std::vector<Botan::Certificate_Store*> Basic_Credentials_Manager::trusted_certificate_authorities(
    const std::string& type, const std::string& /*context*/) {
    std::vector<Botan::Certificate_Store*> stores;
    if (type == "tls-server") {
        return stores;
    }
    for (const auto& store : m_stores) {
        // Raw pointers into m_stores: they stay valid only while this manager lives, so whoever
        // uses them must hold the shared pointer.
        stores.push_back(store.get());
    }
    return stores;
}

std::vector<Botan::X509_Certificate> Basic_Credentials_Manager::cert_chain(
    const std::vector<std::string>& cert_key_types, const std::string& /*type*/, const std::string& context) {
    for (const Certificate_Info& info : m_creds) {
        if (info.certs.empty() || info.key == nullptr) {
            continue;
        }
        const bool key_fits = std::find(cert_key_types.begin(), cert_key_types.end(),
                                        info.key->algo_name()) != cert_key_types.end();
        // An empty context accepts the first entry whose key algorithm fits; otherwise the leaf
        // certificate, which is the front of the chain, must also match the name.
        if (key_fits && (context.empty() || info.certs.front().matches_dns_name(context))) {
            return info.certs;
        }
    }
    return {};
}

Botan::Private_Key* Basic_Credentials_Manager::private_key_for(const Botan::X509_Certificate& cert,
                                                               const std::string& /*type*/,
                                                               const std::string& /*context*/) {
    for (const Certificate_Info& info : m_creds) {
        // Compares with the leaf only, because the key belongs to that certificate and not to the
        // issuers behind it. The returned pointer remains owned by the entry.
        if (!info.certs.empty() && info.certs.front() == cert) {
            return info.key.get();
        }
    }
    return nullptr;
}

bool BasicCredentialManagerCreator::initInstance() {
    CreatorState& state = creator();
    if (state.has_instance.load(std::memory_order_acquire)) {
        return true;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    // Checked again under the lock, since another thread may have built the instance between the
    // atomic load and this point.
    if (state.instance == nullptr) {
        try {
            state.instance =
                std::make_shared<Basic_Credentials_Manager>(true, qlconstparam::GetParam("trusted_CAs"));
            // Set after the pointer is stored, with release order, so a thread that reads true
            // also sees the finished instance. After an exception it stays false and the next call
            // tries again.
            state.has_instance.store(true, std::memory_order_release);
        } catch (const std::exception& e) {
            dtlsLog("Basic_Credentials_Manager constructor: exception", {{"what", e.what()}});
        }
    }
    return state.instance != nullptr;
}

std::shared_ptr<Basic_Credentials_Manager> BasicCredentialManagerCreator::getInstance() {
    CreatorState& state = creator();
    // The lock is needed even for this copy: initInstance may be assigning the same shared_ptr on
    // another thread.
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.instance;
}

void BasicCredentialManagerCreator::markSetUpStarted() {
    CreatorState& state = creator();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A count and not a flag, so overlapping set-ups work: with two running, the first to finish
    // leaves 1 and the waiters go on waiting.
    ++state.running_set_ups;
}

void BasicCredentialManagerCreator::markSetUpFinished() {
    CreatorState& state = creator();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        --state.running_set_ups;
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex. The state is never destroyed, so it still exists here.
    state.changed.notify_all();
}

std::shared_ptr<Basic_Credentials_Manager> BasicCredentialManagerCreator::waitForInstance() {
    CreatorState& state = creator();
    std::unique_lock<std::mutex> lock(state.mutex);
    // The condition is tested before the first sleep, so the call returns at once when no set-up
    // is marked. That is why the mark must be made before the set-up thread starts: otherwise a
    // caller could see 0 and leave with an empty pointer.
    state.changed.wait(lock, [&state] { return state.running_set_ups == 0; });
    return state.instance;
}

}  // namespace Nsgm
