#pragma once

#include <QLService.h>
#include <RecorderDataSource.h>
#include <RecorderDelegate.h>

#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The recorder for the tool pages (panel 27): 1 take (integer), 2 reset take, 3 file name (text; an
 * action with a text names the file), 4 reveal the last file, 5 play it. Starting and stopping are not
 * offered here. The recorder is looked up through the core context on every call, so the service keeps
 * no state; the recorder announces its own changes. Main thread.
 */
class RecorderService final : public QLService {
public:
    /** The messages of the internal errors answered when the recorder cannot be reached. */
    static constexpr const char* kNoDataSourceMessage = "C1274A8B-FDC2-4ED7-86FC-8A8A50FC2DCE";
    static constexpr const char* kNoDelegateMessage = "0D5EF926-2C4E-40B6-819B-C4A4E75F4D11";

    using QLService::QLService;

    std::string id() const override;
    std::string name() const override { return "Recorder"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    /** A file name the recorder refuses (see `RecorderDelegate::setFileName`) answers `actionFailure`. */
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;

private:
    std::shared_ptr<RecorderDataSource> recorderDataSource() const;
    std::shared_ptr<RecorderDelegate> recorderDelegate() const;
};

}  // namespace VELTRANO
