#pragma once
// For GoogleTest bodies that need named namespaces (NetnsTopology): skips with the reason where they
// cannot be made, and fails instead where they must be (VELTRANO_REQUIRE_NETNS=1, as CI sets it).

#include "NetnsRunner.h"
#include "NetnsTopology.h"

#include <gtest/gtest.h>

#include <string>

#define VELTRANO_SKIP_WITHOUT_NAMED_NETNS()                                                              \
    do {                                                                                                 \
        const std::string netns_why = veltrano::test::netnsTopologyUnavailableReason();                  \
        if (!netns_why.empty()) {                                                                        \
            if (veltrano::test::netnsRequired()) {                                                       \
                FAIL() << "namespaces are required here (VELTRANO_REQUIRE_NETNS=1) but cannot be made: " \
                       << netns_why;                                                                     \
            }                                                                                            \
            GTEST_SKIP() << netns_why;                                                                   \
        }                                                                                                \
    } while (0)
