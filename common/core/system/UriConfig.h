#pragma once

#include <string>

namespace VELTRANO::UriConfig {

/**
 * The built-in default base addresses are deployment values: nothing is compiled in, each is the
 * named parameter of the deployment settings file (`qlconstparam::GetParam`), "" when the installation
 * gives none. Any thread; never throws.
 */
struct Api {
    /** The deployment parameter that holds the REST web service's default base address. */
    static constexpr const char* kDefaultBaseUriParam = "web_api_default_base_uri";
    static std::string defaultBaseUri();
    /** The update list's folder below the web service: systemPath / updateCheckPath. */
    static constexpr const char* systemPath = "system";
    static constexpr const char* updateCheckPath = "config";
    static constexpr const char* defaultUpdateCheckFileName = "update.json";
};

/** The room GraphQL service. */
struct AppSync {
    /** The deployment parameter that holds the room service's default host name. */
    static constexpr const char* kDefaultHostNameParam = "app_sync_default_host_name";
    static std::string defaultHostName();
};

struct Website {
    /** The deployment parameter that holds the web site's default base address. */
    static constexpr const char* kDefaultBaseUriParam = "website_default_base_uri";
    static std::string defaultBaseUri();
};

}  // namespace VELTRANO::UriConfig
