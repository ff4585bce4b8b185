/*
 * Gives the checker's state machine and its worker one vocabulary of states, event kinds and
 * results. A request carries the function that runs it, and that function receives the request
 * itself, so model and tag travel with the call. An event has room for a request, a result or a
 * button at once, and its kind tells them apart.
 */
#pragma once

#include <QLEnvResult.h>

#include <cstdint>

class QLWgtButton;

namespace qlenv {

class QLEnvCheckerModel;

enum QLENV_STATE : std::int32_t {
    QLENV_STATE_NONE = 0,
    QLENV_STATE_INIT = 1,
    QLENV_STATE_V4CHECK = 2,
    QLENV_STATE_V4UNAVL = 3,
    QLENV_STATE_V4READY = 4,
    QLENV_STATE_V6CHECK = 5,
    QLENV_STATE_LINETYPECHECK = 6,
    QLENV_STATE_LINESTSCHECK = 7,
    QLENV_STATE_AUDTYPECHECK = 8,
    QLENV_STATE_AUDPERCHECK = 9,
    QLENV_STATE_CPUPERCHECK = 10,
    QLENV_STATE_END = 11,
    QLENV_STATE_SPARE = 12,
    // One past the last state, which holds as long as the values run from 0 without a gap.
    QLENV_STATE_COUNT = 13,
};

/** 0 full run, 1 line re-check, 2 audio re-check, 3 CPU re-check. */
enum QLENV_SUBSTATE : std::int32_t {
    QLENV_SUBSTATE_FULL = 0,
    QLENV_SUBSTATE_LINE = 1,
    QLENV_SUBSTATE_AUDIO = 2,
    QLENV_SUBSTATE_CPU = 3,
};

// The numbers jump from 3 to 5, so values can't be taken as consecutive.
enum QLENV_EVENT_KIND : std::int32_t {
    QLENV_EVENT_BUTTON = 0,
    QLENV_EVENT_START = 1,
    QLENV_EVENT_STOP = 2,
    QLENV_EVENT_TEST_REQUEST = 3,
    QLENV_EVENT_TEST_RESULT = 5,
    QLENV_EVENT_TEST_FINISHED = 6,
    QLENV_EVENT_EMPTY = 7,
};

enum QLENV_TEST_RESULT_TYPE : std::int32_t {
    QLENV_RESULT_INIT = 0,
    QLENV_RESULT_IPV4 = 1,
    QLENV_RESULT_IPV6 = 2,
    QLENV_RESULT_LINESTS_ONE = 3,
    QLENV_RESULT_LINESTS_DONE = 4,
    QLENV_RESULT_AUDTYPE = 5,
    QLENV_RESULT_AUDPER = 6,
    QLENV_RESULT_CPU = 7,
    QLENV_RESULT_NATTYPE = 8,
    QLENV_RESULT_UPNP = 9,
};

// Declared ahead because the alias names it and the struct then holds a pointer of that alias.
struct QLENV_TEST_REQUEST_PRM;
using QLEnvWorkerAction = void (*)(const QLENV_TEST_REQUEST_PRM& request);

struct QLENV_TEST_REQUEST_PRM {
    QLEnvWorkerAction action = nullptr;
    QLEnvCheckerModel* model = nullptr;
    std::uint32_t tag = 0;
};

struct QLENV_EVENT {
    std::uint32_t tag = 0;
    // Starts as the empty kind because 0 would already mean a button event.
    std::int32_t kind = QLENV_EVENT_EMPTY;
    std::int32_t result_type = 0;
    QLENV_TEST_REQUEST_PRM request;
    QLEnvResult result;
    QLWgtButton* button = nullptr;
    bool passed = false;
};

}  // namespace qlenv
