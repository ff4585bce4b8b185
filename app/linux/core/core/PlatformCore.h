#pragma once

#include "PlatformCoreParameter.h"

#include <CoreParameter.h>

#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The shell's way into the application core: it builds the core and forwards the shell's requests to
 * the process-wide facade (`Core::shared()`). It holds nothing: any instance reaches the same core. A
 * text the shell leaves unset is an empty optional. Every operation inherits the facade's answer
 * without a built core: nothing happens, or "" comes back. Main thread; never throws.
 */
class PlatformCore final {
public:
    /** Nothing else: the core is not built. */
    PlatformCore() = default;
    /** Builds the core (`Core::initialize`) from the converted parameter. */
    explicit PlatformCore(const PlatformCoreParameter& parameter);

    /**
     * The core's parameter: platform, language and version are absent for a text the core does not
     * know; the other texts as given; no usage-event logger exists yet, so that stays empty.
     */
    static CoreParameter toCoreParameter(const PlatformCoreParameter& parameter);

    void finalizePhase1();
    void finalizePhase2();
    void login();
    void save();

    /** A tool page's message (Base64 of one JSON command) and its tool id; nothing when either is unset. */
    void request(const std::optional<std::string>& message, const std::optional<std::string>& tool_id);

    /** The login page address from the core context's account delegate; "" without core or account. */
    std::string generateLoginUri();

    /** The path of the URI command the core acted on; "" for an unset address (the core is not asked). */
    std::string runUriCommand(const std::optional<std::string>& uri);

    std::string getLogId();

    /** The id of the system tool, whose page the main window shows. */
    static std::string getSystemToolId();

    /** Whether the page may be loaded from the content folder; false when any argument is unset. */
    static bool validateContent(const std::optional<std::string>& content_directory,
                                const std::optional<std::string>& requested_path,
                                const std::optional<std::string>& tool_id);
};

}  // namespace VELTRANO
