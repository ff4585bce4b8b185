#pragma once

#include "VELTRANOApp.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace VELTRANO2 {

/** The texts of the scene's dialogs, looked up by the caller in the shell's texts. */
struct SceneDialogTexts {
    std::string external_link;              // "externalLink"
    std::string external_link_message;      // "externalLinkMessage"
    std::string suppressing_alert_message;  // "suppressingAlertMessage"
    std::string open;                       // "open"
    std::string cancel;                     // "cancel"
    std::string error;                      // "error"
    std::string initialization_failed;      // "initializationFailedMessage"
    std::string quit;                       // "quit"
    std::string join_in_session;            // "joinInSession"
    std::string join_in_session_message;    // "joinInSessionMessage"
    std::string join;                       // "join"
    std::string import_title;               // "importAudioFile"
};

/**
 * The external-link question over GtkMessageDialog: the address under the message, "open" and
 * "cancel", and the "don't ask again" box. Modal: returns with the answer. Main thread.
 */
ExternalLinkAnswer askExternalLink(GtkWindow* parent, const SceneDialogTexts& texts, const std::string& uri);

/** Whether to follow a join link that leaves the session; modal, "cancel" the default. Main thread. */
bool askJoinLeavingSession(GtkWindow* parent, const SceneDialogTexts& texts);

/** The initialisation alert; it does not block, and its one button (or closing it) calls `quit`. */
void showInitializationAlert(GtkWindow* parent, const SceneDialogTexts& texts, std::function<void()> quit);

/** The file name patterns of the audio files the backing-track player reads. */
const std::vector<std::string>& audioFilePatterns();

/**
 * The audio-file import dialog over GtkFileChooserNative (the desktop portal's when one answers):
 * one file of the audio types. `done` runs once when it closes, with the chosen path or none. Main
 * thread.
 */
void runAudioFileImporter(GtkWindow* parent, const SceneDialogTexts& texts,
                          std::function<void(std::optional<std::string> path)> done);

}  // namespace VELTRANO2
