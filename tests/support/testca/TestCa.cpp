/*
 * Builds a small certificate authority by running the openssl program, and issues server
 * certificates from it. The `TestCa` constructor writes the database files and configuration that
 * `openssl ca` needs, then makes the key and the self-signed certificate; `issue` later reads all
 * of these from the same folder, so they must stay in place. Both go through `runTool`, which
 * throws on failure and thereby stops the sequence at the first step that goes wrong.
 */
#include "TestCa.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace veltrano::test {

namespace {

// Closing before the check flushes the buffer, so a write that fails only then, on a full disk for
// instance, is reported too.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

/** A name safe to use inside a file name. */
std::string fileStem(const std::string& name) {
    // "rendezvous.test" becomes "rendezvous_test". Different names can give the same stem, as
    // "a.b" and "a-b" do, so the result alone is not unique.
    std::string stem;
    for (char c : name) {
        stem.push_back(std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_');
    }
    return stem.empty() ? std::string("cert") : stem;
}

}  // namespace

std::string runTool(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        throw std::runtime_error("runTool: nothing to run");
    }
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    // A tool that asks for input meets end of file at once instead of waiting on the terminal of
    // the test run.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, the read loop below would never see the end of the
    // output.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
    std::string output;
    char buffer[4096];
    // The output is read to its end before `waitpid`. The other way round, a tool that fills the
    // pipe would block on its write while the parent blocked on its exit.
    for (;;) {
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure just like a non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& a : argv) {
            line += a + " ";
        }
        throw std::runtime_error("failed: " + line + "\n" + output);
    }
    return output;
}

TestCa::TestCa(const std::string& folder, const std::string& common_name)
    : m_folder(folder), m_cert_path(folder + "/ca.pem"), m_key_path(folder + "/ca.key") {
    // `openssl ca` refuses to run without its index file, so an empty one is made here. The serial
    // file is named by the configuration too, but `issue` passes `-rand_serial`, which draws the
    // number at random.
    writeFile(m_folder + "/ca-index.txt", "");
    writeFile(m_folder + "/ca-serial", "1000\n");
    writeFile(m_folder + "/ca-index.txt.attr", "unique_subject = no\n");
    // `unique_subject = no` lets the same name be issued more than once. With `copy_extensions =
    // none` the extensions come from the file that `issue` writes and not from the signing
    // request. The policy lists only the common name, so a request must carry one.
    writeFile(m_folder + "/ca.cnf",
              "[ ca ]\n"
              "default_ca = test_ca\n"
              "[ test_ca ]\n"
              "dir = " +
                  m_folder +
                  "\n"
                  "database = $dir/ca-index.txt\n"
                  "serial = $dir/ca-serial\n"
                  "new_certs_dir = $dir\n"
                  "certificate = $dir/ca.pem\n"
                  "private_key = $dir/ca.key\n"
                  "default_md = sha256\n"
                  "policy = policy_any\n"
                  "unique_subject = no\n"
                  "copy_extensions = none\n"
                  "[ policy_any ]\n"
                  "commonName = supplied\n");
    // The key comes first because the self-signing step below reads it.
    runTool(
        {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", m_key_path});
    runTool({"openssl", "req", "-x509", "-new", "-key", m_key_path, "-sha256", "-days", "3650", "-subj",
             "/CN=" + common_name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign", "-addext", "subjectKeyIdentifier=hash", "-out",
             m_cert_path});
}

// The method is const yet advances `m_issued` and changes the CA's files on disk, with no lock, so
// calls on one folder must not overlap.
TestCertificate TestCa::issue(const std::string& dns_name, const std::vector<std::string>& ip_sans,
                              bool already_expired) const {
    // The counter keeps stems apart: two calls for "rendezvous.test" give "rendezvous_test-1" and
    // "rendezvous_test-2".
    const std::string stem = m_folder + "/" + fileStem(dns_name) + "-" + std::to_string(++m_issued);
    TestCertificate made{stem + ".pem", stem + ".key"};
    const std::string csr = stem + ".csr";
    const std::string ext = stem + ".ext";

    std::string san = "DNS:" + dns_name;
    for (const std::string& ip : ip_sans) {
        san += ",IP:" + ip;
    }
    writeFile(ext,
              "basicConstraints = critical,CA:FALSE\n"
              "keyUsage = critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage = serverAuth\n"
              "subjectKeyIdentifier = hash\n"
              "authorityKeyIdentifier = keyid\n"
              "subjectAltName = " +
                  san + "\n");

    runTool({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
             made.key_path});
    runTool({"openssl", "req", "-new", "-key", made.key_path, "-subj", "/CN=" + dns_name, "-out", csr});

    // `-batch` signs without asking for confirmation, and `-notext` leaves out the readable dump
    // so that the file holds just the PEM block.
    std::vector<std::string> sign = {
        "openssl", "ca", "-batch", "-notext",      "-rand_serial", "-config", m_folder + "/ca.cnf",
        "-in",     csr,  "-out",   made.cert_path, "-extfile",     ext};
    // The expired variant gets a fixed validity, from the start of 2020 to the start of 2021; the
    // other one runs for 825 days from now.
    if (already_expired) {
        sign.insert(sign.end(), {"-startdate", "20200101000000Z", "-enddate", "20210101000000Z"});
    } else {
        sign.insert(sign.end(), {"-days", "825"});
    }
    runTool(sign);
    return made;
}

std::string randomHex(size_t bytes) {
    std::random_device device;
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        // Keeps the low 8 bits of each draw and writes the high half first, so 0xA7 gives "a7".
        // The result has twice `bytes` characters, and is empty for 0.
        const auto value = static_cast<unsigned>(device()) & 0xFFu;
        out += kDigits[value >> 4];
        out += kDigits[value & 0xFu];
    }
    return out;
}

}  // namespace veltrano::test
