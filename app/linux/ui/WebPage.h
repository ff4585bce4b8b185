#pragma once

#include <string>

namespace VELTRANO2 {

/** What the bridge and the host do to one web view. Main thread only. */
class IWebPage {
public:
    virtual ~IWebPage() = default;
    /** Runs `script` in the page; result and errors ignored. */
    virtual void evaluateScript(const std::string& script) = 0;
    virtual void reload() = 0;
    virtual void loadUri(const std::string& uri) = 0;
    virtual void setZoom(double factor) = 0;

protected:
    IWebPage() = default;
    IWebPage(const IWebPage&) = default;
    IWebPage& operator=(const IWebPage&) = default;
    IWebPage(IWebPage&&) = default;
    IWebPage& operator=(IWebPage&&) = default;
};

}  // namespace VELTRANO2
