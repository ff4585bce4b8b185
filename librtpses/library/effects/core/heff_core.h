#pragma once

#include <cstdint>

/*
 * The interface through which the audio engine drives an effect core: select an effect by type
 * MSB/LSB, write parameters by register index, set the rate and process planar float blocks. The
 * core has no lock: its caller serialises every call.
 */

// X(name, value, text)
#define HEFF_RESULT_TABLE(X)                                   \
    X(HEFF_RESULT_OK, 0x00000000u, "success")                  \
    X(HEFF_RESULT_NOT_SUPPORTED, 0x80000001u, "not supported") \
    X(HEFF_RESULT_BAD_ARGUMENT, 0x80000002u, "bad argument")

enum : uint32_t {
#define HEFF_RESULT_ENUM(name, value, text) name = value,
    HEFF_RESULT_TABLE(HEFF_RESULT_ENUM)
#undef HEFF_RESULT_ENUM
};

/** The name of a result code ("HEFF_RESULT_OK", ...), or "HEFF_RESULT_UNKNOWN". */
const char* heff_ResultName(uint32_t result);

/** The message text of a result code ("success", ...), or "unknown result". */
const char* heff_ResultText(uint32_t result);

namespace heff::dmi {

/** Parameter register ids of SetDmiParameter / GetDmiParameter. */
enum : int {
    HEFF_DMI_ID_MODE = 0,
    HEFF_DMI_ID_TYPE_MSB = 1,
    HEFF_DMI_ID_TYPE_LSB = 2,
    HEFF_DMI_ID_USER_PARAM = 3,
    HEFF_DMI_ID_CONTROL_PARAM = 6,
};

/**
 * One effect block. Models derive from it; the owner deletes a core through the virtual destructor.
 * Every operation returns a HEFF_RESULT_ code and leaves the core unchanged on a bad argument.
 */
class CCore {
public:
    CCore() = default;
    CCore(const CCore&) = delete;
    CCore& operator=(const CCore&) = delete;
    CCore(CCore&&) = delete;
    CCore& operator=(CCore&&) = delete;
    virtual ~CCore() = default;

    /** Writes the four version words; HEFF_RESULT_BAD_ARGUMENT when any pointer is null. */
    virtual uint32_t GetVersion(uint32_t* major, uint32_t* minor, uint32_t* revision, uint32_t* build);
    /** HEFF_RESULT_NOT_SUPPORTED; nothing happens. */
    virtual uint32_t Reset();
    /** HEFF_RESULT_BAD_ARGUMENT for a negative rate, else 0. */
    virtual uint32_t SetSampleRate(float rate) = 0;
    /** HEFF_RESULT_NOT_SUPPORTED; nothing happens. */
    virtual uint32_t SetParameter(int id, int index, float value);
    /** HEFF_RESULT_NOT_SUPPORTED; nothing happens. */
    virtual uint32_t GetParameter(int id, int index, float* value);
    /** Writes register `id` (HEFF_DMI_ID_...) at `index`; HEFF_RESULT_BAD_ARGUMENT for a bad id or index. */
    virtual uint32_t SetDmiParameter(int id, int index, short value) = 0;
    virtual uint32_t GetDmiParameter(int id, int index, short* value) = 0;
    /** Processes `frames` samples of two planar channels from `in` into `out`; always 0. */
    virtual uint32_t Process(float** in, float** out, int frames) = 0;

protected:
    uint32_t version[4] = {0, 0, 0, 0};
};

}  // namespace heff::dmi
