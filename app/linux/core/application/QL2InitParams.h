#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/**
 * What the shell gives the engine model to start an engine: the play-test sounds' paths, the six alarm
 * sounds as whole WAV files, the localised ellipsis and the two base addresses of the web service. A
 * default-made record has empty texts and sounds and no addresses, so both addresses fall back (the
 * launch option, then the built-in default). Plain value; any thread.
 */
struct QL2InitParams {
    std::string resPlaytest44KHzPath;
    std::string resPlaytest48KHzPath;
    std::vector<std::uint8_t> resAlertError44KHzWAV;
    std::vector<std::uint8_t> resAlertError48KHzWAV;
    std::vector<std::uint8_t> resAlertJoin44KHzWAV;
    std::vector<std::uint8_t> resAlertJoin48KHzWAV;
    std::vector<std::uint8_t> resAlertLoss44KHzWAV;
    std::vector<std::uint8_t> resAlertLoss48KHzWAV;
    std::string i18nEllipsis;
    /** Base address of the REST web service; none or "" falls back. */
    std::optional<std::string> webApiBaseUri;
    /** Base address of the web site; none or "" falls back. */
    std::optional<std::string> webSiteUri;
};
