#!/usr/bin/python3
"""Prints the text of the X display's CLIPBOARD selection as another client reads it (nothing when it
holds no text), for the window tests that copy from a page."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    if not Gtk.init_check(sys.argv)[0]:
        print("clipboard_text: no display", file=sys.stderr)
        return 1
    text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
    sys.stdout.write(text if text is not None else "")
    return 0


if __name__ == "__main__":
    sys.exit(main())
