#pragma once

// The minimal plug-in interface the bridge objects implement: a host hands one block of audio at a time
// to processReplacing (32-bit samples) or processDoubleReplacing (64-bit), asks for pin names and
// texts, and starts and stops processing. It is our own declaration, kept inside each plug-in bundle:
// no entry point of it is exported and no outside header is used for it. The virtual operations keep
// this order (a bundle's wrapper calls them through the table); the classes have no virtual destructor,
// so an object is destroyed through its own final type.

#include <cstddef>
#include <cstdint>

class AudioEffect;

/** The host callback handed to a constructor; the bridge objects do not keep it. */
using audioMasterCallback = intptr_t (*)(AudioEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                         void* ptr, float option);

inline constexpr uint32_t kVstTextBytes = 64;
inline constexpr int32_t kVstPinIsActive = 1;

/** A pin's description: the label (64 bytes, NUL padded) followed by its flags word. */
struct VstPinProperties {
    char label[kVstTextBytes];
    int32_t flags;
};

class AudioEffect {
public:
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;
    AudioEffect(AudioEffect&&) = delete;
    AudioEffect& operator=(AudioEffect&&) = delete;

    /** One host block of 32-bit samples. Host's audio thread. */
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) = 0;
    /** One host block of 64-bit samples; does nothing unless a subclass bridges it. */
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t frames);
    virtual void setProgramName(const char* name) = 0;
    /** Copies the program name into `text` (`size` bytes, NUL terminated when size > 0). */
    virtual void getProgramName(char* text, size_t size) = 0;
    /** Fills `size` bytes of `text`: the vendor text, then zeros. False for a null text. */
    virtual bool getVendorString(char* text, size_t size) = 0;
    virtual bool getOutputProperties(int32_t pin, VstPinProperties* properties) = 0;
    virtual bool getInputProperties(int32_t pin, VstPinProperties* properties) = 0;
    virtual int32_t startProcess() = 0;
    virtual int32_t stopProcess() = 0;

protected:
    AudioEffect() = default;
    ~AudioEffect() = default;
};

class AudioEffectX : public AudioEffect {
public:
    /** Fill `size` bytes of `text` with the effect's or product's name, then zeros. */
    virtual bool getEffectName(char* text, size_t size) = 0;
    virtual bool getProductString(char* text, size_t size) = 0;
    virtual int32_t getVendorVersion() = 0;
    /** Takes the host's event list (unused by the bridges). */
    virtual int32_t processEvents(void* events) = 0;
    virtual int32_t canDo(const char* text) = 0;

protected:
    AudioEffectX() = default;
    ~AudioEffectX() = default;
};
