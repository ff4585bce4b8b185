#pragma once

#include <CoreService.h>

namespace VELTRANO {

/**
 * The news page's service: widgets 1 to 8 are the news, ads, promotion list and registered promotions
 * (status, content, fetch), 9 and 10 a promotion's details (fetch, JSON of the entity id), 11 the
 * registration (status; the act's text is the promotion id), 12 and 13 a promotion's mission progress,
 * 14 the registration event. It holds nothing: each call reaches the providers through the core
 * context anew. Main thread.
 */
class NewsService final : public CoreService {
public:
    /** The messages of the internal error answered when the providers cannot be reached. */
    static constexpr const char* kNoProviderValueMessage = "28E1987C-6DEA-4705-8441-794B05633F36";
    static constexpr const char* kNoProviderActionMessage = "1D5CD6E4-FDAD-47B4-9409-D9B3FFCF6B45";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "News"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
