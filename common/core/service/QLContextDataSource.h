#pragma once

class QLApp;
namespace qlwebapi {
class IQLWebApi;
}

namespace VELTRANO {

/** The engine and the web-service client as the services reach them. Main thread. */
class QLContextDataSource {
public:
    virtual ~QLContextDataSource() = default;
    /** The engine (not owned); null when none is known. */
    virtual QLApp* qlApp() const = 0;
    /** The web-service client (not owned); null when none is known. */
    virtual qlwebapi::IQLWebApi* qlWebApi() const = 0;

protected:
    QLContextDataSource() = default;
    QLContextDataSource(const QLContextDataSource&) = default;
    QLContextDataSource& operator=(const QLContextDataSource&) = default;
    QLContextDataSource(QLContextDataSource&&) = default;
    QLContextDataSource& operator=(QLContextDataSource&&) = default;
};

}  // namespace VELTRANO
