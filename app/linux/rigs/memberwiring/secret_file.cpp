/*
 * Reads a one-line secret from a file or standard input into a buffer that wipes itself, strips
 * the line end, checks the text and only then replaces the caller's string. Both sources share the
 * same checks on the text; a file must first pass checks of its kind, owner and mode. Errors name
 * the source and the rule broken, never the content.
 */
#include "secret_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRANO::MemberWiring {

// Volatile writes and explicit_bzero() are not dropped by the optimizer, as a plain memset()
// before a release may be. clear() must come last, since the size tells both how much to
// overwrite.
void wipeSecret(std::string& secret) {
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) {
        bytes[i] = static_cast<char>(0xFF);
    }
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

namespace {

// Holds what was read and wipes it on every way out.
struct WipedText {
    std::string text;
    WipedText() = default;
    ~WipedText() { wipeSecret(text); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    WipedText(WipedText&&) = delete;
    WipedText& operator=(WipedText&&) = delete;
};

std::string modeText(mode_t mode) {
    // The mask leaves at most four octal digits, so the text fits: a regular file's 0100644 shows
    // as "0644".
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Bytes up to the first newline of standard input (the newline read but not kept), at most `limit`.
// False when reading failed.
bool readStandardInputLine(std::size_t limit, std::string* line, bool* saw_anything) {
    *saw_anything = false;
    while (line->size() < limit) {
        char c = 0;
        // Reads the descriptor directly, since a stdio buffer would swallow the bytes after the
        // newline that belong to the caller.
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        // Input ending without a newline still completes the line; `saw_anything` tells the caller
        // whether there was one at all.
        if (got == 0) {
            return true;
        }
        *saw_anything = true;
        if (c == '\n') {
            return true;
        }
        line->push_back(c);
    }
    return true;
}

// Up to `limit` bytes of the open file.
bool readAll(int fd, std::size_t limit, std::string* content) {
    char buffer[256];
    while (content->size() < limit) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // The stack buffer holds part of the secret too, so it is wiped on both ways out.
            explicit_bzero(buffer, sizeof(buffer));
            return false;
        }
        if (got == 0) {
            break;
        }
        content->append(buffer, static_cast<std::size_t>(got));
    }
    explicit_bzero(buffer, sizeof(buffer));
    return true;
}

// Checks the file's kind, owner and mode, then reads it; false with the reason in *error.
bool readOwnFile(const std::string& path, const std::string& named, std::size_t limit, std::string* content,
                 std::string* error) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, so that the kind check
    // can refuse it; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = "cannot open " + named + ": " + std::strerror(errno);
        return false;
    }
    // The checks look at the opened file itself, so that it cannot be swapped between check and read.
    struct stat status {};
    bool is_ok = false;
    if (::fstat(fd, &status) != 0) {
        *error = "cannot read " + named + ": " + std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        *error = named + " is not a regular file";
    } else if (status.st_uid != ::geteuid()) {
        *error = named + " belongs to another user (uid " + std::to_string(status.st_uid) +
                 "): it must be the program's user's own, readable by its owner only (mode 0600)";
    } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *error = named + " must be readable by its owner only (mode 0600), not " + modeText(status.st_mode);
    } else if (!readAll(fd, limit, content)) {
        *error = "cannot read " + named + ": " + std::strerror(errno);
    } else {
        is_ok = true;
    }
    ::close(fd);
    return is_ok;
}

}  // namespace

bool readSecretFile(const std::string& path, const std::string& what, std::size_t max_bytes,
                    std::string* secret, std::string* error) {
    const bool from_input = path == kSecretFromStandardInput;
    const std::string named =
        from_input ? "the " + what + " on standard input" : "the " + what + " file " + path;
    // Room for the longest text, its line end and one byte more, which tells a text that is too long.
    const std::size_t limit = max_bytes + 3;
    // Declared ahead of the first return, so that its destructor wipes the text on failure as well
    // as success.
    WipedText read;
    if (from_input) {
        bool saw_anything = false;
        if (!readStandardInputLine(limit, &read.text, &saw_anything)) {
            *error = "cannot read " + named + ": " + std::strerror(errno);
            return false;
        }
        // Tells ended input from a blank line, which goes on to the "is empty" error below.
        if (!saw_anything) {
            *error = "no " + what + " on standard input: it ended first";
            return false;
        }
    } else {
        if (!readOwnFile(path, named, limit, &read.text, error)) {
            return false;
        }
        // Only a file still has its newline here, as the standard input reader drops it. Just one
        // is removed, so a further one is caught below as a second line.
        if (!read.text.empty() && read.text.back() == '\n') {
            read.text.pop_back();
        }
    }
    // Comes after the newline is gone: "abc\r\n" has become "abc\r" and now ends as "abc".
    if (!read.text.empty() && read.text.back() == '\r') {
        read.text.pop_back();
    }
    if (read.text.empty()) {
        *error = named + " is empty";
        return false;
    }
    // Measured after the line end is stripped: with a maximum of 127, a text of 127 bytes plus
    // "\r\n" passes, and one of 128 bytes is refused.
    if (read.text.size() > max_bytes) {
        *error = named + " is longer than " + std::to_string(max_bytes) + " bytes";
        return false;
    }
    if (read.text.find('\n') != std::string::npos) {
        *error = named + " holds more than one line";
        return false;
    }
    // Code that takes the secret as a C string would stop at the NUL and use a shortened one.
    if (read.text.find('\0') != std::string::npos) {
        *error = named + " holds a NUL byte";
        return false;
    }
    // Wipes the caller's old value first, since the assignment may release its buffer or cover
    // only part of it.
    wipeSecret(*secret);
    *secret = read.text;
    return true;
}

std::string passwordOnCommandLineRefusal(const std::string& option, const std::string& replacement) {
    return option + " puts the password where every user can read it: use " + replacement +
           " FILE (or - for standard input)";
}

}  // namespace VELTRANO::MemberWiring
