/*
 * Turns the shell's plain parameter into the core's own type, builds the process-wide core from
 * it, and passes later calls on to Core::shared(). Optional arguments are tested here before
 * anything is forwarded, so an unset one ends the call with nothing done, "" or false. The system
 * tool id and the content check are answered without going through the shared core.
 */
#include "PlatformCore.h"

#include <AccountDelegate.h>
#include <ContentValidator.h>
#include <Core.h>
#include <CoreContext.h>
#include <Identifier.h>
#include <LanguageUtility.h>
#include <LogUtility.h>
#include <PlatformUtility.h>
#include <Version.h>

namespace VELTRANO {

PlatformCore::PlatformCore(const PlatformCoreParameter& parameter) {
    // The conversion leaves the logger empty, so it has to be filled in before initialize receives
    // the parameter.
    CoreParameter converted = toCoreParameter(parameter);
    // The one uploader of the process: made here, ended by the launch system's quit.
    converted.logger = LogUtility::getLogger();
    Core::shared().initialize(converted);
}

CoreParameter PlatformCore::toCoreParameter(const PlatformCoreParameter& parameter) {
    CoreParameter converted;
    converted.platform = PlatformUtility::value(parameter.platform);
    converted.language = LanguageUtility::value(parameter.language);
    converted.application_version = Version::valueOrNull(parameter.appVersion);
    // From here on texts are copied unchanged: one the shell never filled arrives as "", not as
    // absent.
    converted.os_version = parameter.osVersion;
    converted.settings_directory = parameter.settingsDirectoryPath;
    converted.record_directory = parameter.recordDirectoryPath;
    converted.tweet_template = parameter.i18nTweetTemplate;
    converted.ellipsis = parameter.i18nEllipsis;
    return converted;
}

// The instance holds nothing: each operation reaches the one process-wide core.
// NOLINTBEGIN(readability-convert-member-functions-to-static)
void PlatformCore::finalizePhase1() {
    Core::shared().finalizePhase1();
}

void PlatformCore::finalizePhase2() {
    Core::shared().finalizePhase2();
}

void PlatformCore::login() {
    Core::shared().login();
}

void PlatformCore::save() {
    Core::shared().save();
}

void PlatformCore::request(const std::optional<std::string>& message,
                           const std::optional<std::string>& tool_id) {
    if (message && tool_id) {
        Core::shared().request(*message, *tool_id);
    }
}

std::string PlatformCore::generateLoginUri() {
    // The context and then its account delegate are each tested before use, so a missing one at
    // either step gives "" instead of a null dereference.
    const auto context = Core::shared().context();
    const auto account = context ? context->accountDelegate() : nullptr;
    return account ? account->generateLoginUri() : std::string();
}

std::string PlatformCore::runUriCommand(const std::optional<std::string>& uri) {
    // Only an unset address is answered here; one that is set but empty still goes to the core.
    return uri ? Core::shared().runUriCommand(*uri) : std::string();
}

std::string PlatformCore::getLogId() {
    return Core::shared().getLogId();
}
// NOLINTEND(readability-convert-member-functions-to-static)

std::string PlatformCore::getSystemToolId() {
    return Identifier::WebTool::system;
}

bool PlatformCore::validateContent(const std::optional<std::string>& content_directory,
                                   const std::optional<std::string>& requested_path,
                                   const std::optional<std::string>& tool_id) {
    // Set but empty texts pass this test and are left to the validator.
    if (!content_directory || !requested_path || !tool_id) {
        return false;
    }
    return ContentValidator::validateContents(*content_directory, *requested_path, *tool_id);
}

}  // namespace VELTRANO
