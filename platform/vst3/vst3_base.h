#pragma once

// Our own declaration of the base of the VST3 binary interface as Linux hosts call it: reference-counted
// interfaces identified by 16-byte ids, the plug-in factory and the byte stream. Every interface is a
// class of pure virtual operations in the interface's fixed order, called with the platform's default
// convention; the records keep the interface's field order and natural alignment.

#include <atomic>
#include <cstdint>
#include <cstring>

namespace veltrano::vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;
using TUID = char[16];

inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

/** A class or interface id from its four 32-bit words, laid out word by word, most significant byte
 *  first (the layout of hosts other than Windows). */
struct Uid {
    unsigned char bytes[16];

    static constexpr Uid fromWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
        Uid uid{};
        const uint32_t words[4] = {w1, w2, w3, w4};
        for (int w = 0; w < 4; ++w) {
            for (int b = 0; b < 4; ++b) {
                uid.bytes[4 * w + b] = static_cast<unsigned char>(words[w] >> (24 - 8 * b));
            }
        }
        return uid;
    }
    bool equals(const void* other) const { return other != nullptr && std::memcmp(bytes, other, 16) == 0; }
    void copyTo(char* out) const { std::memcpy(out, bytes, 16); }
    const char* tuid() const { return reinterpret_cast<const char*>(bytes); }
};

class FUnknown {
public:
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;

protected:
    ~FUnknown() = default;
};
inline constexpr Uid kFUnknownIid = Uid::fromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

protected:
    ~IPluginBase() = default;
};
inline constexpr Uid kIPluginBaseIid = Uid::fromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

class IBStream : public FUnknown {
public:
    enum SeekMode : int32_t { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    virtual tresult read(void* buffer, int32_t bytes, int32_t* bytes_read) = 0;
    virtual tresult write(void* buffer, int32_t bytes, int32_t* bytes_written) = 0;
    virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
    virtual tresult tell(int64_t* pos) = 0;

protected:
    ~IBStream() = default;
};
inline constexpr Uid kIBStreamIid = Uid::fromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33A9B);

struct PFactoryInfo {
    static constexpr int32_t kUnicode = 1 << 4;
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

struct PClassInfo {
    static constexpr int32_t kManyInstances = 0x7FFFFFFF;
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
};

struct PClassInfo2 {
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t countClasses() = 0;
    virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;

protected:
    ~IPluginFactory() = default;
};
inline constexpr Uid kIPluginFactoryIid = Uid::fromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};
inline constexpr Uid kIPluginFactory2Iid = Uid::fromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

/** The signature of a bundle's factory entry, "GetPluginFactory". */
using GetFactoryProc = IPluginFactory* (*)();
/** Linux hosts call "ModuleEntry" with the library handle once after loading, "ModuleExit" before
 *  unloading. */
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

}  // namespace veltrano::vst3
