// The scene's GTK dialogs on a private Xvfb, answered the way a person would: the external-link
// question shows the address under its message, and its "don't ask again" box counts only with
// "open"; the join question defaults to "cancel"; the initialisation alert quits from its button.

#include <SceneDialogs.h>

#include "../GtkTestDisplay.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new gtk_test::XvfbEnvironment);

// The tests compare what the dialogs show with these literals, so a text changed here must change
// in the expectations too.
VELTRANO2::SceneDialogTexts texts() {
    VELTRANO2::SceneDialogTexts t;
    t.external_link = "Open a page outside?";
    t.external_link_message = "It opens in your browser:";
    t.suppressing_alert_message = "Don't ask again";
    t.open = "Open";
    t.cancel = "Cancel";
    t.error = "Error";
    t.initialization_failed = "Could not start.";
    t.quit = "Quit";
    t.join_in_session = "Join another room?";
    t.join_in_session_message = "You leave the session.";
    t.join = "Join";
    return t;
}

// Searches depth first, starting with the widget itself, and returns the first match or null. It
// descends only through containers, over the children that gtk_container_get_children reports.
GtkWidget* findNamed(GtkWidget* widget, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) {
        return widget;
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        GtkWidget* found = nullptr;
        for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
            found = findNamed(GTK_WIDGET(child->data), name);
        }
        // The list is a fresh allocation but the widgets in it still belong to their container, so
        // only the list cells are freed.
        g_list_free(children);
        return found;
    }
    return nullptr;
}

// g_object_get hands out a copy of the string that the caller must free. A null property becomes
// an empty string, because std::string can't be built from null.
std::string secondaryText(GtkWidget* dialog) {
    gchar* text = nullptr;
    g_object_get(dialog, "secondary-text", &text, nullptr);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

/** Once the dialog is up, `act` runs on it (the person answers); the dialog found is returned through it. */
void whenShown(std::function<void(GtkDialog*)> act) {
    // The ask functions return only once answered, so the answer has to be scheduled before they
    // are called. The copy on the heap outlives this function, which returns at once.
    auto* owned = new std::function<void(GtkDialog*)>(std::move(act));
    g_timeout_add(
        10,
        +[](gpointer data) -> gboolean {
            GList* windows = gtk_window_list_toplevels();
            GtkDialog* shown = nullptr;
            for (GList* window = windows; window != nullptr; window = window->next) {
                // A message dialog that exists but isn't on screen yet is passed over, and the
                // timer tries again 10 ms later. With several mapped dialogs the last one in the
                // list is taken.
                if (GTK_IS_MESSAGE_DIALOG(window->data) && gtk_widget_get_mapped(GTK_WIDGET(window->data))) {
                    shown = GTK_DIALOG(window->data);
                }
            }
            g_list_free(windows);
            if (shown == nullptr) {
                return G_SOURCE_CONTINUE;
            }
            auto* call = static_cast<std::function<void(GtkDialog*)>*>(data);
            (*call)(shown);
            // The function is freed in the same run that removes the source, so no later tick can
            // reach the deleted pointer.
            delete call;
            return G_SOURCE_REMOVE;
        },
        owned);
}

// Runs four answers through the same question. A ticked box with "open" gives suppress, while the
// same tick with "cancel" or with the window closed gives false for both fields.
TEST(SceneDialogs, TheExternalLinkBoxCountsOnlyWithOpen) {
    // The first two fields are what the person does, the last two what askExternalLink must return
    // for it.
    struct Case {
        bool tick;
        int response;
        bool open;
        bool suppress;
    };
    for (const Case& c :
         {Case{false, GTK_RESPONSE_ACCEPT, true, false}, Case{true, GTK_RESPONSE_ACCEPT, true, true},
          Case{true, GTK_RESPONSE_CANCEL, false, false},
          Case{true, GTK_RESPONSE_DELETE_EVENT, false, false}}) {
        std::string shown_text;
        // Capturing by reference works because the response sent in here is what lets
        // askExternalLink return, so the locals are still alive.
        whenShown([&](GtkDialog* dialog) {
            shown_text = secondaryText(GTK_WIDGET(dialog));
            GtkWidget* box = findNamed(GTK_WIDGET(dialog), "suppressingAlertMessage");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(box))), "Don't ask again");
            // Set in both directions, so no case depends on the state the box starts in.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), c.tick ? TRUE : FALSE);
            gtk_dialog_response(dialog, c.response);
        });
        const VELTRANO2::ExternalLinkAnswer answer =
            VELTRANO2::askExternalLink(nullptr, texts(), "https://a.test/page?x=1");
        EXPECT_EQ(answer.open, c.open) << c.response;
        EXPECT_EQ(answer.suppress, c.suppress) << c.response;
        EXPECT_EQ(shown_text, "It opens in your browser:\nhttps://a.test/page?x=1");
    }
}

// Activating the default widget must answer no. The second round accepts explicitly and must
// answer yes, which shows that the first result came from the default button and not from a fixed
// answer.
TEST(SceneDialogs, TheJoinQuestionDefaultsToCancel) {
    whenShown([](GtkDialog* dialog) { gtk_window_activate_default(GTK_WINDOW(dialog)); });
    EXPECT_FALSE(VELTRANO2::askJoinLeavingSession(nullptr, texts()));
    whenShown([](GtkDialog* dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT); });
    EXPECT_TRUE(VELTRANO2::askJoinLeavingSession(nullptr, texts()));
}

TEST(SceneDialogs, TheInitialisationAlertQuitsFromItsButton) {
    int quits = 0;
    // Unlike the questions, the alert returns before it is answered, so whenShown can follow it
    // and the test runs the main context itself.
    VELTRANO2::showInitializationAlert(nullptr, texts(), [&] { ++quits; });
    bool answered = false;
    whenShown([&](GtkDialog* dialog) {
        EXPECT_EQ(secondaryText(GTK_WIDGET(dialog)), "Could not start.");
        gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
        answered = true;
    });
    // TRUE blocks until a source is ready, and the 10 ms timer supplies the first wake-ups. The
    // loop stops at the first quit, and the pass limit bounds it if sources keep firing without
    // one.
    for (int i = 0; i < 100000 && quits == 0; ++i) {
        g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(quits, 1);
}

}  // namespace
