// Launch links as the shell receives them: every input is read as a whole launch URI (with and without a
// running plug-in) and, so that the pair grammar is reached without the Base64 layer, as a decoded link
// text; the appendage field that results, and the input itself, go through the appendage reader. The
// record must stay well formed whatever comes in: kind 0..3, mode -1..3, every text field ended inside
// itself, nothing but the kind read for a leave or an unknown link.
#include <QLBootUriInfo.h>
#include <RoomAppendage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <size_t N>
bool ended(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

template <size_t N>
bool empty(const char (&field)[N]) {
    return field[0] == '\0';
}

void check(const QUORALINE_URI_INFO& info) {
    if (info.kind > QL_URI_KIND_LOGIN || info.mode < QL_URI_MODE_NONE || info.mode > 3) {
        std::abort();
    }
    if (!ended(info.groupname) || !ended(info.nickname) || !ended(info.password) || !ended(info.appendage) ||
        !ended(info.xid) || !ended(info.key) || !ended(info.code)) {
        std::abort();
    }
    const bool any_pair = info.mode != QL_URI_MODE_NONE || !empty(info.groupname) || !empty(info.nickname) ||
                          !empty(info.password) || !empty(info.appendage) || !empty(info.xid) ||
                          !empty(info.key) || !empty(info.code);
    const bool reads_pairs = info.kind == QL_URI_KIND_JOINGROUP || info.kind == QL_URI_KIND_LOGIN;
    if (any_pair && !reads_pairs) {
        std::abort();
    }
    APPENDAGE_DATA flags{};
    if (appendage_parse_data(reinterpret_cast<const uint8_t*>(info.appendage), sizeof(info.appendage),
                             &flags) &&
        (flags.flag1 > 1 || flags.flag2 > 1)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (bool plugin_running : {false, true}) {
        QUORALINE_URI_INFO info;
        std::memset(&info, 0x5A, sizeof(info));
        const bool warning = QLBootUriInfo_ReadLaunchUri(input, plugin_running, &info);
        if (warning && (!plugin_running || info.kind != QL_URI_KIND_NONE || info.pid != 0)) {
            std::abort();
        }
        check(info);
    }
    QUORALINE_URI_INFO text_info;
    std::memset(&text_info, 0x5A, sizeof(text_info));
    QLBootUriInfo_ReadText(input.c_str(), &text_info);
    check(text_info);
    APPENDAGE_DATA flags{};
    (void)appendage_parse_data(data, size, &flags);
    return 0;
}
