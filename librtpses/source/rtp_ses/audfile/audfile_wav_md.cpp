/*
 * Backs file access with POSIX descriptors: opening yields the descriptor, which the caller passes
 * to the other calls and finally closes. Nothing is stored here; the read position lives in the
 * kernel, so reads continue where the last read or seek left off.
 */
#include "audfile_internal.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

int64_t audfile_default_codec_md_open(const char* path, int64_t* size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return AUDFILE_ERR_FAILED;
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // Measuring the size moved the position to the end, so it must be rewound or the first read
    // would find nothing.
    if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return AUDFILE_ERR_FAILED;
    }
    // A file of 2147483647 bytes still opens; one byte more is refused. The size is written only
    // on success.
    if (end > INT32_MAX) {
        ::close(fd);
        return AUDFILE_ERR_TOO_LARGE;
    }
    *size = end;
    return fd;
}

int audfile_default_codec_md_read(int64_t descriptor, unsigned char* buf, unsigned int bytes) {
    if (descriptor < 0 || descriptor > INT_MAX || bytes > INT_MAX) {
        return AUDFILE_ERR_FAILED;
    }
    // Reads of a regular file may come back short; collect until the end of the file.
    unsigned int done = 0;
    while (done < bytes) {
        const ssize_t got = ::read(static_cast<int>(descriptor), buf + done, bytes - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return AUDFILE_ERR_FAILED;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<unsigned int>(got);
    }
    // With 100 bytes left, a request for 400 returns 100, and only the next call reports the end.
    // A request for 0 bytes returns 0.
    if (done == 0 && bytes > 0) {
        return AUDFILE_ERR_END;
    }
    return static_cast<int>(done);
}

int audfile_default_codec_md_seek(int64_t descriptor, int64_t offset) {
    if (descriptor < 0 || descriptor > INT_MAX || offset < 0) {
        return AUDFILE_ERR_FAILED;
    }
    return ::lseek(static_cast<int>(descriptor), offset, SEEK_SET) == offset ? AUDFILE_OK
                                                                             : AUDFILE_ERR_FAILED;
}

int audfile_default_codec_md_close(int64_t descriptor) {
    if (descriptor < 0 || descriptor > INT_MAX) {
        return AUDFILE_ERR_FAILED;
    }
    return ::close(static_cast<int>(descriptor)) == 0 ? AUDFILE_OK : AUDFILE_ERR_FAILED;
}
