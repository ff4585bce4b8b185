"""Drops a file on the window under a screen point as a file manager would: an XDND exchange from a GTK
window of this process, offering the file as text/uri-list. Prints one line: "accepted" when the window
under the point answered the position with a drop action (the drop is then made and its end awaited),
else "refused" (the drop is still sent, as an insistent source would). With --control the point is
first covered by a drop target of this process, which must accept: the exchange itself works.

usage: xdnd_drop.py [--control] URI X Y
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

TIMEOUT_S = 60


def run_until(condition, timeout_s=TIMEOUT_S):
    """Runs the main loop until `condition` holds; False after `timeout_s`."""
    expired = []
    timer = GLib.timeout_add_seconds(timeout_s, lambda: expired.append(True) or False)
    while not condition() and not expired:
        Gtk.main_iteration_do(True)
    if not expired:
        GLib.source_remove(timer)
    return condition()


def control_target(x, y):
    """An override-redirect window over the point that takes any uri list."""
    target = Gtk.Window(type=Gtk.WindowType.POPUP)
    target.move(x - 20, y - 20)
    target.resize(40, 40)
    target.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                         Gdk.DragAction.COPY)
    target.show_all()
    run_until(lambda: target.get_mapped())
    return target


def main(argv):
    control = "--control" in argv
    args = [a for a in argv if a != "--control"]
    uri, x, y = args[0], int(args[1]), int(args[2])
    if control:
        keep = control_target(x, y)  # noqa: F841 (kept mapped until the end)

    # The source: a 1x1 window in the far corner, away from the point.
    source = Gtk.Window(type=Gtk.WindowType.POPUP)
    source.move(0, 0)
    source.resize(1, 1)
    source.show_all()
    run_until(lambda: source.get_mapped())
    display = Gdk.Display.get_default()
    uri_list = Gdk.Atom.intern("text/uri-list", False)
    context = Gdk.drag_begin_for_device(source.get_window(), display.get_default_seat().get_pointer(),
                                        [uri_list])
    # A new destination first gets a status of GDK's own (the drag changed); its answer comes after.
    events = {"status": 0, "taken": False}

    def on_event(event):
        if event.type == Gdk.EventType.DRAG_STATUS:
            events["status"] += 1
        Gtk.main_do_event(event)

    Gdk.event_handler_set(on_event)
    destination, protocol = Gdk.drag_find_window_for_screen(context, source.get_window(),
                                                            display.get_default_screen(), x, y)
    if destination is None:
        print("no window under the point")
        return 2
    # The target asks the drag's selection for the data: this window owns it and answers with the uri.
    selection = Gdk.Atom.intern("XdndSelection", False)
    def give(widget, data, info, time):
        data.set_uris([uri])
        events["taken"] = True

    source.connect("selection-get", give)
    Gtk.selection_add_target(source, selection, uri_list, 0)
    Gtk.selection_owner_set(source, selection, Gdk.CURRENT_TIME)
    Gdk.drag_motion(context, destination, protocol, x, y, Gdk.DragAction.COPY, Gdk.DragAction.COPY,
                    Gdk.CURRENT_TIME)
    if not run_until(lambda: events["status"] >= 2):
        print("no status answer")
        return 2
    accepted = bool(context.get_selected_action() & Gdk.DragAction.COPY)
    Gdk.drag_drop(context, Gdk.CURRENT_TIME)
    if accepted and not run_until(lambda: events["taken"]):
        print("accepted, the file never taken")
        return 2
    print("accepted" if accepted else "refused")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
