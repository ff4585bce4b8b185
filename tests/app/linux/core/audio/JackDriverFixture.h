#pragma once

// The JACK driver under test with the engine replaced by a port that loops the input back to the main
// mix, a manual main queue that the test drains, and unique bridge names; shared by the tests on jackd
// and on PipeWire, which bring their own server.

#include <JackDeviceBackend.h>
#include <QLAppDrvDevice.h>

#include "DriverPanelChecks.h"
#include "DriverTestEngine.h"
#include "LoopEnginePort.h"

#include <BridgePeer.h>
#include <ManualMainQueue.h>
#include <MainQueue.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace VELTRANO::TestDrivers {

class JackDriverFixture : public ::testing::Test {
protected:
    /** Installs the queue and the engine port and makes the driver ("JACK", id 20). */
    void setUpDriver() {
        m_prefix = TestBridge::useUniqueNamePrefix();
        previous = MainQueue::install(queue);
        const SMEM_IO_ENGINE_PORT port = loopEnginePort();
        ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
        driver = std::make_unique<QLAppDrvDevice>(20, "JACK", backend);
        driver->SetContext(engine.app(), engine.ctx());
    }
    /** Stops and ends the driver (before the test's clients and server go), then undoes setUpDriver. */
    void tearDownDriver() {
        if (driver) {
            driver->Stop();
            driver->Finalize();
            driver.reset();
        }
    }
    void restoreProcess() {
        smem_io_SetEnginePort(nullptr);
        if (previous) {
            MainQueue::install(previous);
        }
        TestBridge::removeNamesWithPrefix(m_prefix);
    }
    void becomeCurrent() {
        driver->Initialize();
        driver->Detect();
    }
    QLWidgetBinder& w(int id) { return *driver->Target(id); }
    int indexOf(int list, const std::string& name) { return rowOf(w(list), name); }

    std::string m_prefix;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> previous;
    AudioDevice::JackDeviceBackend backend;
    std::unique_ptr<QLAppDrvDevice> driver;
    DriverTestEngine engine;
};

}  // namespace VELTRANO::TestDrivers
