#pragma once

#include "QLPeriodicSendState.h"

/** The periodic network-status event of one member console; its console sets interval and limit. */
class QLNetworkStatusSendState final : public QLPeriodicSendState {
public:
    QLNetworkStatusSendState() : QLPeriodicSendState(0, 0) {}
};
