/*
 * Gives bridge tests a private prefix for shared memory and semaphore names and runs the real I/O
 * cycle on a fake engine. That engine keeps the captured block in g_captured and answers with
 * copies marked per slot, so a test can tell which slot an output came from. A recording xdg-open,
 * put first in PATH, turns launches into lines of a log. SetUpTestSuite must run first, because
 * the names and the log path rest on the globals it fills.
 */
#include "vstbridge_fixture.h"

#include <BridgePeer.h>
#include <WaitUntil.h>

#include <smem_io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vstbridge_test {
namespace {

std::string g_prefix;
std::string g_bin_dir;

// The fake engine, on the I/O thread: the captured piece is given back, marked per slot.
std::vector<double> g_captured(SMEM_BRIDGE_SLOT_FRAMES * 2);

uint32_t fakeZero(RTP_SES_CTX*) {
    return 0;
}
uint32_t fakeDelayFuncs(RTP_SES_CTX*, const RTP_SES_DEV_DELAYFUNCS*) {
    return 0;
}
uint32_t fakeFormat(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t fakeDeviceFormat(RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT&) {
    return 0;
}
uint32_t fakeCapture(RTP_SES_CTX*, const unsigned char* pcm, uint32_t frames) {
    // Nothing is checked here: g_captured has room for SMEM_BRIDGE_SLOT_FRAMES stereo frames of
    // double, and frames must not exceed that.
    std::memcpy(g_captured.data(), pcm, size_t{frames} * SMEM_BRIDGE_FRAME_BYTES);
    return 0;
}
void renderInto(unsigned char* out, uint32_t slot, uint32_t frames) {
    auto* samples = reinterpret_cast<double*>(out);
    for (uint32_t i = 0; i < frames; ++i) {
        // Both output sides are derived from the left captured sample, so the right input does not
        // show in what comes back.
        samples[2 * i] = renderedLeft(g_captured[2 * i], slot);
        samples[2 * i + 1] = renderedRight(g_captured[2 * i], slot);
    }
}
uint32_t fakeRender(RTP_SES_CTX*, RTP_SES_DEV_RENDER_BUF* buf) {
    renderInto(buf->main, SMEM_BRIDGE_MAIN_SLOT, buf->frames);
    renderInto(buf->monitor, SMEM_BRIDGE_MONITOR_SLOT, buf->frames);
    for (uint32_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        renderInto(buf->peer[k], SMEM_BRIDGE_FIRST_PEER_SLOT + k, buf->frames);
    }
    buf->record_frames = 0;
    return 0;
}
int fakeWriteRecord(const void*, uint32_t) {
    return 0;
}
uint32_t fakeSetPeriod(RTP_SES_CTX*, uint32_t) {
    return 0;
}

void makeRecordingOpener() {
    char pattern[] = "/tmp/veltrano-vstbridge-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    g_bin_dir = made;
    const std::string script = g_bin_dir + "/xdg-open";
    std::ofstream out(script);
    // The script appends, so a second launch adds a second line. Opening veltrano2: is logged as
    // "xdg-open veltrano2:".
    out << "#!/bin/sh\necho \"xdg-open $*\" >> '" << g_bin_dir << "/launches'\n";
    out.close();
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    // The folder goes in front so that a PATH search finds the recording script before an
    // installed opener. Child processes inherit the changed PATH.
    const std::string joined = g_bin_dir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    ASSERT_EQ(setenv("PATH", joined.c_str(), 1), 0);
}

}  // namespace

std::string launchLog() {
    return g_bin_dir + "/launches";
}

std::vector<std::string> launches() {
    std::vector<std::string> lines;
    std::ifstream in(launchLog());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string systemName(const std::string& name) {
    return "/" + g_prefix + name;
}

bool nameExists(const std::string& name, bool is_semaphore) {
    if (is_semaphore) {
        sem_t* sem = sem_open(systemName(name).c_str(), 0);
        if (sem == SEM_FAILED) {
            // Only ENOENT counts as absent. Any other error, such as a denied permission, is
            // reported as an existing name.
            return errno != ENOENT;
        }
        sem_close(sem);
        return true;
    }
    const int fd = shm_open(systemName(name).c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return errno != ENOENT;
    }
    close(fd);
    return true;
}

int semaphoreValue(const std::string& name) {
    sem_t* sem = sem_open(systemName(name).c_str(), 0);
    if (sem == SEM_FAILED) {
        return -1;
    }
    int value = -1;
    sem_getvalue(sem, &value);
    sem_close(sem);
    return value;
}

long blockSize(const std::string& name) {
    const int fd = shm_open(systemName(name).c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    const long size = fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
    close(fd);
    return size;
}

BlockView::BlockView() {
    // Each result is kept so that the destructor deletes just the blocks that were opened.
    m_bridge_ok = smem_Create(&m_bridge, SMEM_BRIDGE_BLOCK_SIZE, SMEM_VST_BRIDGE_NAME,
                              SMEM_VST_BRIDGE_SEM_NAME, 0) == 0;
    m_sync_ok = smem_Create(&m_sync, kBridgeSyncBlockBytes, kVstSyncName, kVstSyncSemName, 1) == 0;
}

BlockView::~BlockView() {
    if (m_sync_ok) {
        smem_Delete(&m_sync);
    }
    if (m_bridge_ok) {
        smem_Delete(&m_bridge);
    }
}

InternalBlocks::InternalBlocks(const std::string& tag) {
    // Here the block and its semaphore share one name, while the sync block and its semaphore have
    // two. For the tag unit1 this one is vt_internal_bridge2_unit1.
    const std::string bridge = "vt_internal_bridge2_" + tag;
    m_bridge_ok = smem_Create(&m_bridge, SMEM_BRIDGE_BLOCK_SIZE, bridge.c_str(), bridge.c_str(), 0) == 0;
    m_sync_ok = smem_Create(&m_sync, kBridgeSyncBlockBytes, ("vt_vst_lsync2_" + tag).c_str(),
                            ("vt_vst_lsync_sem2_" + tag).c_str(), 1) == 0;
}

InternalBlocks::~InternalBlocks() {
    if (m_sync_ok) {
        smem_Delete(&m_sync);
    }
    if (m_bridge_ok) {
        smem_Delete(&m_bridge);
    }
}

void BridgeTest::SetUpTestSuite() {
    g_prefix = VELTRANO::TestBridge::useUniqueNamePrefix();
    // Each suite comes through here and renews the prefix, but the script folder and its PATH
    // entry are made once per process.
    if (g_bin_dir.empty()) {
        makeRecordingOpener();
    }
}

void BridgeTest::SetUp() {
    VELTRANO::TestBridge::removeNamesWithPrefix(g_prefix);
    std::remove(launchLog().c_str());
}

void BridgeTest::TearDown() {
    // The application is stopped before the names are removed, so its thread is no longer using
    // them.
    stopApplication();
    VELTRANO::TestBridge::removeNamesWithPrefix(g_prefix);
}

void BridgeTest::startApplication() {
    const SMEM_IO_ENGINE_PORT port{fakeZero,   fakeDelayFuncs, fakeFormat, fakeDeviceFormat, fakeDeviceFormat,
                                   fakeFormat, fakeCapture,    fakeRender, fakeWriteRecord,  fakeSetPeriod};
    ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
    ASSERT_EQ(smem_io_init(), 0);
    ASSERT_EQ(smem_io_start(nullptr, nullptr, false), 0);
    // The flag is set before the wait below, so that TearDown still stops the application when the
    // wait runs out of time and its assertion leaves this function.
    m_app_running = true;
    // The thread opens the block by itself and then wakes once on the count its opening leaves in the
    // semaphore: a cycle on a header no block has written yet, which counts for nothing. The tests begin
    // after that wake; a first block whose header came before it would make it a cycle beside the
    // block's own.
    ASSERT_TRUE(VELTRANO::TestLoopback::waitUntil(
        [] { return nameExists(SMEM_VST_BRIDGE_SEM_NAME, true) && smem_io_WakeCount() >= 1; }, kDeadline));
}

void BridgeTest::stopApplication() {
    // TearDown calls this after each test, including those that did not start the application, so
    // a call with nothing running must do nothing.
    if (!m_app_running) {
        return;
    }
    EXPECT_EQ(smem_io_stop(), 0);
    EXPECT_EQ(smem_io_SetEnginePort(nullptr), 0);
    smem_io_deinit();
    m_app_running = false;
}

uint64_t BridgeTest::cycles() {
    return smem_io_CycleCount();
}

bool BridgeTest::waitForCycles(uint64_t count) {
    return VELTRANO::TestLoopback::waitUntil([count] { return smem_io_CycleCount() >= count; }, kDeadline);
}

}  // namespace vstbridge_test
