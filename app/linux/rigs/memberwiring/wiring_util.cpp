#include "wiring_util.h"

#include <netc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace VELTRANO::MemberWiring {

std::string makeTempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) == nullptr ? std::string() : std::string(name.data());
}

std::string describe(uint32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08X", code);
    return std::string(rtp_ses_ErrorName(code)) + " (" + hex + ", " + rtp_ses_ErrorMessage(code) + ")";
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string pairFigure(uint32_t result, const char* label, uint32_t first, const char* first_text,
                       uint32_t second, const char* second_text) {
    if (result != RTP_SES_OK) {
        return std::string(", ") + label + " n/a";
    }
    return std::string(", ") + label + " " + std::to_string(first) + first_text + std::to_string(second) +
           second_text;
}

std::string describePartner(RTP_SES_CTX* handle, const rtp_ses::MemberID& partner) {
    std::string line;
    RTP_SES_MEMBERINFO info;
    if (rtp_ses_GetMemberInfo(handle, partner, &info) == RTP_SES_OK) {
        char address[64] = "?";
        netc_ntop(&info.remote_addr, address, sizeof(address));
        line += std::string(" remote ") + address;
    }
    uint32_t recvbuf_ms = 0;
    const uint32_t recvbuf_result = rtp_ses_GetRecvBufSize(handle, partner, &recvbuf_ms);
    line += recvbuf_result == RTP_SES_OK ? " receive buffer " + std::to_string(recvbuf_ms) + " ms"
                                         : " receive buffer n/a";
    uint32_t to_us = 0;
    uint32_t to_member = 0;
    /* Called first: the figures are read after the call has written them. */
    const uint32_t delay_result = rtp_ses_GetTotalDelay(handle, partner, &to_us, &to_member);
    line += pairFigure(delay_result, "total delay", to_us, " ms to us, ", to_member, " ms to them");
    uint32_t loss_local = 0;
    uint32_t loss_remote = 0;
    const uint32_t loss_result = rtp_ses_GetLossRate(handle, partner, &loss_local, &loss_remote);
    line += pairFigure(loss_result, "loss", loss_local, "% received, ", loss_remote, "% sent");
    RTP_SES_INTVAL_LOG intervals{};
    if (rtp_ses_GetAudioIntervalLog(handle, &intervals) == RTP_SES_OK) {
        char text[96];
        std::snprintf(text, sizeof(text), ", audio cycles %u..%u ms (mean %.2f)", intervals.minimum,
                      intervals.maximum, intervals.mean);
        line += text;
    }
    return line;
}

std::string describeDriverStats(PLATFORM_AUDIO_DRIVER* driver) {
    PLATFORM_AUDIO_STATS stats{};
    if (platform_audio_GetStats(driver, &stats) != PLATFORM_AUDIO_OK) {
        return {};
    }
    return "audio driver: " + std::to_string(stats.cycles) + " cycles, " + std::to_string(stats.late_cycles) +
           " late, " + std::to_string(stats.resyncs) + " resyncs, " + std::to_string(stats.engine_failures) +
           " engine call failures, largest lateness " + std::to_string(stats.max_lateness_us) + " us";
}

}  // namespace VELTRANO::MemberWiring
