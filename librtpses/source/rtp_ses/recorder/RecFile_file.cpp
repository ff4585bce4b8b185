#include "RecFile_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

/*
 * WAV header written at open; the two sizes stay 0 until close:
 *
 *   0 "RIFF" | 4 data+36 | 8 "WAVE" | 12 "fmt " | 16 16 | 20 1 (PCM) | 22 2 (channels) | 24 rate
 *   28 rate*4 | 32 4 (block align) | 34 16 (bits) | 36 "data" | 40 data size | 44 samples, left then right
 */

namespace RtpSes {

namespace {

inline constexpr off_t kRiffSizeOffset = 4;
inline constexpr off_t kDataSizeOffset = 40;

void put_le32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

void put_le16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void build_header(unsigned char* h, uint32_t rate_hz) {
    std::memcpy(h, "RIFF", 4);
    put_le32(h + 4, 0);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);
    put_le16(h + 22, 2);
    put_le32(h + 24, rate_hz);
    put_le32(h + 28, rate_hz * 4);
    put_le16(h + 32, 4);
    put_le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, 0);
}

bool put_size(int fd, off_t offset, uint32_t value) {
    unsigned char bytes[4];
    put_le32(bytes, value);
    return ::pwrite(fd, bytes, sizeof(bytes), offset) == static_cast<ssize_t>(sizeof(bytes));
}

}  // namespace

int RecFile::openFile(const char* path, RTPSESREC_OPEN_MODE mode, uint32_t rate_hz) {
    m_data_bytes = 0;
    m_recording = false;
    m_error_reported = false;
    if (rate_hz == 0 || path == nullptr || path[0] == '\0' || m_stream != nullptr) {
        return -1;
    }
    // Mode 0 must never replace an existing file: O_EXCL makes the check and the creation one step.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == 0 ? O_EXCL : O_TRUNC);
    const int fd = ::open(path, flags, 0644);
    if (fd < 0) {
        return -1;
    }
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        ::close(fd);
        return -1;
    }
    if (USE_WRITE_BUF != 0) {
        std::setvbuf(stream, m_write_buffer.get(), _IOFBF, kWriteBufferBytes);
    }
    unsigned char header[RTPSESREC_HEADER_BYTES];
    build_header(header, rate_hz);
    const bool written = std::fwrite(header, 1, sizeof(header), stream) == sizeof(header);
    if (!written || std::fflush(stream) != 0 || std::ferror(stream) != 0) {
        // Remove what this open made, but never a device or other non-regular path.
        struct stat st {};
        const bool is_regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        __fpurge(stream);
        std::fclose(stream);
        if (is_regular) {
            ::unlink(path);
        }
        return -1;
    }
    m_stream = stream;
    return 0;
}

int RecFile::closeFile() {
    stop();
    std::FILE* stream = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(stream, m_stream);
    }
    if (stream == nullptr) {
        return 0;
    }
    // Whatever could not reach the disk is dropped; the sizes then describe what the file really holds.
    std::fflush(stream);
    __fpurge(stream);
    std::clearerr(stream);
    const int fd = ::fileno(stream);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(RTPSESREC_HEADER_BYTES)) {
        std::fclose(stream);
        return -1;
    }
    const uint64_t on_disk = static_cast<uint64_t>(st.st_size) - RTPSESREC_HEADER_BYTES;
    m_data_bytes = std::min({on_disk, m_data_bytes, kMaxDataBytes});
    const auto data_size = static_cast<uint32_t>(m_data_bytes);
    bool finalised = put_size(fd, kRiffSizeOffset, data_size + 36);
    finalised = put_size(fd, kDataSizeOffset, data_size) && finalised;
    finalised = std::fclose(stream) == 0 && finalised;
    return finalised ? 0 : -1;
}

bool RecFile::writeBlock(const write_request_entry& entry) {
    if (entry.size == 0) {
        return true;
    }
    if (m_stream == nullptr || m_data_bytes + entry.size > kMaxDataBytes) {
        return false;
    }
    size_t done = std::fwrite(entry.data, 1, entry.size, m_stream);
    if (done < entry.size && errno == EINTR) {
        std::clearerr(m_stream);
        done += std::fwrite(entry.data + done, 1, entry.size - done, m_stream);
    }
    if (done < entry.size) {
        reportError(errno);
        return false;
    }
    m_data_bytes += entry.size;
    return true;
}

void RecFile::flushStream() {
    if (m_stream != nullptr && std::fflush(m_stream) != 0) {
        reportError(errno);
    }
}

void RecFile::reportError(int error_number) {
    if (m_error_reported) {
        return;
    }
    m_error_reported = true;
    if (m_error_fn != nullptr) {
        const RTPSESREC_ERROR_INFO info{error_number == ENOSPC ? 1u : 0u};
        m_error_fn(m_error_user, &info);
    }
}

}  // namespace RtpSes
