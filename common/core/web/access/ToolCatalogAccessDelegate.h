#pragma once

#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The toolbox's way to a tool catalog of the web service (the service has none yet). Each operation returns
 * whether the request was queued; the callback of a queued request runs on the web client's worker thread.
 * Main thread.
 */
class ToolCatalogAccessDelegate {
public:
    virtual ~ToolCatalogAccessDelegate() = default;

    virtual bool downloadToolCatalog(WebResultCallback callback) = 0;

protected:
    ToolCatalogAccessDelegate() = default;
    ToolCatalogAccessDelegate(const ToolCatalogAccessDelegate&) = default;
    ToolCatalogAccessDelegate& operator=(const ToolCatalogAccessDelegate&) = default;
    ToolCatalogAccessDelegate(ToolCatalogAccessDelegate&&) = default;
    ToolCatalogAccessDelegate& operator=(ToolCatalogAccessDelegate&&) = default;
};

}  // namespace VELTRANO
