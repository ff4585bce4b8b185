/*
 * Builds the scene's GTK dialogs from texts the caller supplies, in two styles. The two questions
 * run a nested main loop and hand the answer back as their return value. The alert and the file
 * importer return at once, so each moves its callback to the heap and gives it to the "response"
 * handler, which closes the dialog before calling it. No state is kept between calls apart from
 * the constant pattern list.
 */
#include "SceneDialogs.h"

#include <gtk/gtk.h>

#include <memory>

namespace VELTRANO2 {

ExternalLinkAnswer askExternalLink(GtkWindow* parent, const SceneDialogTexts& texts, const std::string& uri) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", texts.external_link.c_str());
    // The address goes in as an argument of "%s", never as the format, so a "%20" inside it is
    // shown as it stands and not read as a conversion.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s\n%s",
                                             texts.external_link_message.c_str(), uri.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.open.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.cancel.c_str(), GTK_RESPONSE_CANCEL);
    GtkWidget* suppress = gtk_check_button_new_with_label(texts.suppressing_alert_message.c_str());
    gtk_widget_set_name(suppress, "suppressingAlertMessage");
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), suppress,
                     FALSE, FALSE, 0);
    gtk_widget_show_all(dialog);
    ExternalLinkAnswer answer;
    // Any response but "open" counts as a refusal, including the one GTK gives when the dialog is
    // closed from its title bar.
    answer.open = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    // The tick counts only together with "open": ticked and cancelled gives open false and
    // suppress false. It is read here because the box goes away with the dialog.
    answer.suppress = answer.open && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(suppress)) != FALSE;
    gtk_widget_destroy(dialog);
    return answer;
}

bool askJoinLeavingSession(GtkWindow* parent, const SceneDialogTexts& texts) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", texts.join_in_session.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             texts.join_in_session_message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.join.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.cancel.c_str(), GTK_RESPONSE_CANCEL);
    // Pressing Enter without choosing a button keeps the person in the session.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    const bool join = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(dialog);
    return join;
}

void showInitializationAlert(GtkWindow* parent, const SceneDialogTexts& texts, std::function<void()> quit) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_NONE, "%s", texts.error.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             texts.initialization_failed.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.quit.c_str(), GTK_RESPONSE_CLOSE);
    // The function must outlive this call, as the dialog answers later. The closure's destroy
    // notice below deletes it, also when the dialog goes away with its parent and no response ever
    // comes.
    auto* owned = new std::function<void()>(std::move(quit));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer data) {
            // The response id is ignored, so the button and closing the window end alike. GObject
            // keeps the running handler's closure until it returns, so the function is still there
            // after the dialog is destroyed.
            const auto* call = static_cast<std::function<void()>*>(data);
            gtk_widget_destroy(GTK_WIDGET(self));
            if (*call) {
                (*call)();
            }
        }),
        owned, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        G_CONNECT_DEFAULT);
    gtk_widget_show_all(dialog);
}

const std::vector<std::string>& audioFilePatterns() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> patterns = {"*.wav", "*.aif", "*.aiff", "*.flac",
                                                      "*.ogg", "*.oga", "*.mp3"};
    return patterns;
}

void runAudioFileImporter(GtkWindow* parent, const SceneDialogTexts& texts,
                          std::function<void(std::optional<std::string> path)> done) {
    // A native chooser is no widget and no parent owns it: the reference made here is held until
    // the response handler drops it.
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(texts.import_title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                    texts.open.c_str(), texts.cancel.c_str());
    GtkFileFilter* filter = gtk_file_filter_new();
    for (const std::string& pattern : audioFilePatterns()) {
        gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the floating reference
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
    using Done = std::function<void(std::optional<std::string>)>;
    auto* owned = new Done(std::move(done));
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
                         // Takes the heap copy back, so it is freed when the handler ends, whether
                         // or not it holds a callable.
                         std::unique_ptr<Done> call(static_cast<Done*>(data));
                         std::optional<std::string> path;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             // GTK gives null when the chosen file has no local path; the result
                             // is then none, as after a cancel.
                             if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self))) {
                                 path = std::string(file);
                                 g_free(file);
                             }
                         }
                         // The path is already copied, so the chooser can go before the callback
                         // runs.
                         g_object_unref(self);
                         if (*call) {
                             (*call)(path);
                         }
                     }),
                     owned);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace VELTRANO2
