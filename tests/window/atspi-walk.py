#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader sees of the window program over AT-SPI. Run inside a private D-Bus session
# (dbus-run-session) on an X server: starts the program given on the command line, walks the main
# window and then the folder dialog, presses Convert to make the log page gain a line, and prints one
# JSON object per line on standard output:
#   {"kind": "node", "window": ..., "role": ..., "name": ..., "showing": bool}
#   {"kind": "inserted", "role": ..., "name": ..., "text": ...}   (text-changed:insert events)
#   {"kind": "error", "text": ...}
# The checks themselves are the test's (it knows the component names).
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

MAIN_TITLE = "camvex AVI Converter"
DIALOG_ROLE = pyatspi.ROLE_DIALOG


def emit(**record):
    print(json.dumps(record, ensure_ascii=False), flush=True)


def pump(seconds):
    """Lets the events that arrived reach their listeners."""
    context = GLib.MainContext.default()
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def find_application(name, limit):
    until = time.monotonic() + limit
    while time.monotonic() < until:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name:
                return app
        pump(0.2)
    return None


def find_window(app, role, name, limit):
    until = time.monotonic() + limit
    while time.monotonic() < until:
        for index in range(app.childCount):
            window = app.getChildAtIndex(index)
            if window is not None and window.getRole() == role and (name is None or window.name == name):
                return window
        pump(0.2)
    return None


def walk(node, window, depth=0):
    if node is None or depth > 40:
        return
    try:
        states = node.getState()
        role = node.getRoleName()
        name = node.name
        count = node.childCount
    except GLib.Error:
        # The object went away while the walk reached it (the folder dialog refills its file list
        # as it settles): there is nothing left to name. The controls the test requires are checked
        # by the caller from what the walk did see.
        return
    emit(kind="node", window=window, role=role, name=name, showing=states.contains(pyatspi.STATE_SHOWING))
    for index in range(count):
        walk(node.getChildAtIndex(index), window, depth + 1)


def find(node, role, name=None, depth=0):
    if node is None or depth > 40:
        return None
    if node.getRole() == role and (name is None or node.name == name):
        return node
    for index in range(node.childCount):
        found = find(node.getChildAtIndex(index), role, name, depth + 1)
        if found is not None:
            return found
    return None


def press(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click"):
            action.doAction(index)
            return True
    return False


def log_time(what, started):
    print("%s after %.1f s" % (what, time.monotonic() - started), file=sys.stderr, flush=True)


def main():
    started = time.monotonic()
    program = sys.argv[1:]
    app_name = os.path.basename(program[0])
    process = subprocess.Popen(program)
    try:
        def inserted(event):
            source = event.source
            emit(kind="inserted", role=source.getRoleName() if source else "",
                 name=source.name if source else "", text=str(event.any_data))
        pyatspi.Registry.registerEventListener(inserted, "object:text-changed:insert")

        app = find_application(app_name, 30)
        if app is None:
            emit(kind="error", text="the program did not appear on the accessibility bus")
            return 1
        main_window = find_window(app, pyatspi.ROLE_FRAME, MAIN_TITLE, 30)
        if main_window is None:
            roles = [app.getChildAtIndex(i).getRoleName() for i in range(app.childCount)]
            emit(kind="error", text="no frame named '%s' (top level roles: %s)" % (MAIN_TITLE, roles))
            return 1
        log_time("main window found", started)
        pump(1.0)
        walk(main_window, "main")
        log_time("main window walked", started)

        # Convert with the stored settings: the test's settings make the run write one log line.
        convert = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Convert")
        if convert is None or not press(convert):
            emit(kind="error", text="no Convert button to press")
        pump(3.0)

        # The folder dialog through the source folder's button.
        select = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Select source directory")
        if select is None:
            emit(kind="error", text="no button that selects the source directory")
            return 1
        # The button answers only when the modal dialog it opens has closed: wait briefly for the reply.
        Atspi.set_timeout(2000, 0)
        try:
            press(select)
        except GLib.Error:
            pass
        dialog = find_window(app, DIALOG_ROLE, None, 30)
        if dialog is None:
            emit(kind="error", text="the folder dialog did not appear")
            return 1
        log_time("dialog found", started)
        pump(1.0)
        walk(dialog, "dialog")
        log_time("dialog walked", started)
        return 0
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()


if __name__ == "__main__":
    sys.exit(main())
