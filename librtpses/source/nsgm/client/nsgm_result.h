#pragma once
/*
 * The result codes of the NAT-traversal manager (the 0xFAEE.... family), on their own so that every part
 * of it (the public API, the port-mapping client, NAT64 detection and the operating-system layer) names
 * the same codes without including the API above it.
 */

#include <cstdint>

#define NSGM_ERROR_TABLE(X)                                                   \
    X(NSGM_OK, 0x00000000u, "success")                                        \
    X(NSGM_ERR_BAD_ARGUMENT, 0xFAEE0001u, "bad argument")                     \
    X(NSGM_ERR_NOT_AVAILABLE, 0xFAEE0002u, "no such handle or not available") \
    X(NSGM_ERR_WRONG_STATE, 0xFAEE0003u, "wrong state")                       \
    X(NSGM_ERR_RESOURCES, 0xFAEE0004u, "resources exhausted")                 \
    X(NSGM_ERR_CANCELLED, 0xFAEE0005u, "cancelled")                           \
    X(NSGM_ERR_TIMEOUT, 0xFAEE0006u, "time-out")                              \
    X(NSGM_ERR_REFUSED_1, 0xFAEE0007u, "refused by the server (reason 1)")    \
    X(NSGM_ERR_FAILED, 0xFFFFFFFFu, "other failure")

enum : uint32_t {
#define NSGM_ERROR_ENUM(name, value, text) name = value,
    NSGM_ERROR_TABLE(NSGM_ERROR_ENUM)
#undef NSGM_ERROR_ENUM
};
