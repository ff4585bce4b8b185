#include "netc.h"

const char* netc_ErrorName(uint32_t code) {
    switch (code) {
#define NETC_ERROR_CASE(name, value, text) \
    case value:                            \
        return #name;
        NETC_ERROR_TABLE(NETC_ERROR_CASE)
#undef NETC_ERROR_CASE
        default:
            return "unknown";
    }
}
