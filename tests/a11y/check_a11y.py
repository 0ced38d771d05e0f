#!/usr/bin/python3
"""Drives the program as a screen reader would, through the accessibility bus only.

check_a11y.py STAGE [LANG]: copies the program into a scratch folder with a fake decoder and three resources,
starts it under a private X server with the accessibility bridge on (no window manager), and through AT-SPI:
hears the splash's Start focused at each Tab, checks names and roles of every control, selects the resources,
presses Start, follows the gauge, the message line and the converted count while the job runs, opens About and
Help and closes them with OK, and quits.
Run it inside `dbus-run-session`. Exit status 77 means it could not run here (no X server)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

SKIP = 77
# The action names are read through the long-standing calls.
warnings.simplefilter("ignore", DeprecationWarning)

# What the reader must meet, per language: (role, name).
TEXTS = {
    "fr": {
        "splash": "Palvex Audio Converter v1.0",
        "main": "Palvex Audio Conversion Tool",
        "quit": "Quitter",
        "group": "Conversion ressources Palvex  Audios :  ",
        "mp3": "vers fichier MP3",
        "wav": "vers fichier WAV",
        "list": "Fichiers audio Palvex",
        "gauge": "Progression de la conversion",
        "player": ["Lecture", "Pause", "Arrêt"],
        "statusbar": "Barre d'état",
        "panels": ["Palvex audio files :", "3", "Sélection :", "...", "Convertis :", "...", ""],
        "menus": ["Fichiers", "Avancé", "Help", "?"],
        "items": ["Jouer Jingle", "Jouer l'Intro...", "Quitter", "Suppirmer > 250Ko", "HowTo...", "A propos..."],
        "prompt": "Sélectionnez un/des fichier(s) dans la liste ci-dessous,\n"
        "puis cliquez sur \"Start\" pour démarrer la conversion...",
        "click": "Cliquer sur \"Start\" pour convertir...",
        "busy": "Un instant SVP. Conversion en cours...",
        "done": "Job terminé sans erreur.",
        "about": "A propos...",
        "help": "Aide",
        "selection": "Sélection :",
        "panels_named": ["Ligne de message", "Boutons de commande"],
    },
    "en": {
        "splash": "Palvex Audio Converter v1.0",
        "main": "Palvex Audio Conversion Tool",
        "quit": "Quit",
        "group": "Palvex audio resources conversion:  ",
        "mp3": "To MP3 files",
        "wav": "To WAV files",
        "list": "Palvex audio files",
        "gauge": "Conversion progress",
        "player": ["Play", "Pause", "Stop"],
        "statusbar": "Status bar",
        "panels": ["Palvex audio files:", "3", "Selected:", "...", "Converted:", "...", ""],
        "menus": ["Files", "Advanced", "Help", "?"],
        "items": ["Play Jingle", "Play the Intro...", "Quit", "Delete > 250KB", "HowTo...", "About..."],
        "prompt": "Select one or more files in the list below,\n"
        "then click \"Start\" to begin the conversion...",
        "click": "Click \"Start\" to convert...",
        "busy": "One moment please. Converting...",
        "done": "Job finished without error.",
        "about": "About...",
        "help": "Help",
        "selection": "Selected:",
        "panels_named": ["Message line", "Command buttons"],
    },
}


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def pump(seconds=0.0):
    """Lets bus events in for a while."""
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while True:
        while ctx.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def fresh(obj):
    obj.clear_cache()
    return obj


def name(obj):
    return fresh(obj).get_name() or ""


def walk(obj, depth=0):
    yield obj, depth
    try:
        n = obj.get_child_count()
    except GLib.Error:
        return
    for i in range(n):
        c = obj.get_child_at_index(i)
        if c is not None:
            yield from walk(c, depth + 1)


def showing(obj):
    return obj.get_state_set().contains(Atspi.StateType.SHOWING)


def find(root, role, wanted=None, timeout=15.0, only_showing=True):
    """The first object of the role (and name) below root, waited for."""
    end = time.monotonic() + timeout
    while True:
        fresh(root)
        for o, _ in walk(root):
            if o.get_role_name() == role and (wanted is None or name(o) == wanted):
                if not only_showing or showing(o):
                    return o
        if time.monotonic() > end:
            dump(root)
            fail("no %s named %r" % (role, wanted))
        pump(0.2)


def dump(root):
    for o, d in walk(root):
        print("  " * d + "%s %r" % (o.get_role_name(), o.get_name()), file=sys.stderr)


def press(obj, action_names=("Press", "press", "click", "Click", "activate", "Activate")):
    """Runs the object's press action; a handler that opens a modal window may hold the answer."""
    n = obj.get_n_actions()
    names = [obj.get_action_name(i) for i in range(n)]
    for i, a in enumerate(names):
        if a in action_names:
            try:
                obj.do_action(i)
            except GLib.Error:
                pass  # the answer comes only once the modal window is closed
            return
    fail("%r has no press action (%r)" % (obj.get_name(), names))


def app_of(pid, timeout=30.0):
    desktop = Atspi.get_desktop(0)
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            try:
                if a is not None and a.get_process_id() == pid:
                    return a
            except GLib.Error:
                pass
        pump(0.2)
    fail("the program never showed up on the accessibility bus")


def window(app, title, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        fresh(app)
        for i in range(app.get_child_count()):
            w = app.get_child_at_index(i)
            if w is not None and name(w) == title and showing(w):
                return w
        pump(0.2)
    dump(app)
    fail("no window %r" % title)


def gone(app, title, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        fresh(app)
        if not any(
            w is not None and name(w) == title and showing(w)
            for w in (app.get_child_at_index(i) for i in range(app.get_child_count()))
        ):
            return
        pump(0.2)
    fail("window %r still open" % title)


def start_xvfb():
    exe = shutil.which("Xvfb")
    if not exe:
        return None, None
    r, w = os.pipe()
    proc = subprocess.Popen(
        [exe, "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )
    os.close(w)
    number = b""
    end = time.monotonic() + 15
    while time.monotonic() < end:
        c = os.read(r, 1)
        if not c or c == b"\n":
            break
        number += c
    os.close(r)
    if not number:
        proc.kill()
        return None, None
    return proc, ":" + number.decode()


def key(display, keysym):
    """Types a key as the keyboard does (through the X server's test extension), to the window that has the
    keyboard: with no window manager here, the program must have taken it itself."""
    exe = shutil.which("xdotool")
    if not exe:
        return False
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run([exe, "key", keysym], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def wait_state(obj, state, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if fresh(obj).get_state_set().contains(state):
            return True
        pump(0.1)
    return False


FAKE_DECODER = """#!/bin/sh
# input, -m|-w, -o, output: a slow decoder that writes a small output.
sleep 0.6
printf 'ID3' > "$4"
"""


def main():
    stage = sys.argv[1]
    lang = sys.argv[2] if len(sys.argv) > 2 else "fr"
    t = TEXTS[lang]
    scratch = tempfile.mkdtemp(prefix="palvex-a11y-")
    xvfb = prog = None
    try:
        xvfb, display = start_xvfb()
        if not xvfb:
            print("no X server here: skipped")
            return SKIP
        for program_file in ("Palvex_Audio_Tools", "libpalvex-window.so"):
            shutil.copy2(os.path.join(stage, program_file), scratch)
        lib = os.path.join(scratch, "Lib")
        res = os.path.join(scratch, "PalvexRES")
        os.makedirs(lib)
        os.makedirs(res)
        with open(os.path.join(lib, "ealayer3.exe"), "w") as f:
            f.write(FAKE_DECODER)
        os.chmod(os.path.join(lib, "ealayer3.exe"), 0o755)
        open(os.path.join(lib, "libmpg123.dll"), "wb").close()
        about = os.path.join(stage, "Lib", "about.mp3")
        if os.path.exists(about):
            shutil.copy2(about, lib)
        resources = ["alpha.snr", "bravo.snr", "charlie.sns"]
        for r in resources:
            with open(os.path.join(res, r), "wb") as f:
                f.write(b"SNR\0")

        env = dict(os.environ)
        env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QT_MEDIA_BACKEND": "gstreamer",
            "HOME": scratch,
            "XDG_CONFIG_HOME": os.path.join(scratch, ".config"),
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        for v in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(v, None)
        env["LANG"] = {"fr": "fr_FR.UTF-8", "en": "en_US.UTF-8"}[lang]
        prog = subprocess.Popen([os.path.join(scratch, "Palvex_Audio_Tools")], cwd=scratch, env=env)

        heard = {"name": [], "value": 0, "focus": []}

        def on_event(ev):
            if ev.type.startswith("object:state-changed:focused") or ev.type == "focus:":
                try:
                    if ev.type == "focus:" or ev.detail1 == 1:
                        heard["focus"].append((ev.source.get_role_name(), ev.source.get_name()))
                except GLib.Error:
                    pass
            elif ev.type.startswith("object:property-change:accessible-name"):
                try:
                    heard["name"].append((ev.source.get_role_name(), ev.source.get_name()))
                except GLib.Error:
                    pass
            elif ev.type.startswith("object:property-change:accessible-value") or ev.type.startswith(
                    "object:value-changed"):
                heard["value"] += 1

        listener = Atspi.EventListener.new(on_event)
        for kind in ("object:property-change:accessible-name", "object:property-change:accessible-value",
                     "object:value-changed", "object:state-changed:focused", "focus:"):
            listener.register(kind)

        app = app_of(prog.pid)

        # The splash: its drawn Start button is a push button with a press action.
        splash = window(app, t["splash"], timeout=40)
        for o, _ in walk(splash):
            if o.get_role_name() in ("image", "animation"):
                fail("a decoration is in the splash's tree")
        # The splash takes the keyboard as it opens (there is no window manager to hand it over) and its one
        # control, the drawn Start, has the focus; each Tab is heard as the focus on Start.
        splash_start = find(splash, "push button", "Start")
        if not wait_state(splash, Atspi.StateType.ACTIVE):
            fail("the splash is not the active window as it opens")
        if not wait_state(splash_start, Atspi.StateType.FOCUSED):
            fail("the splash's Start does not have the focus as the splash opens")
        for tab in ("Tab", "Tab", "shift+Tab"):
            pump(0.5)
            heard["focus"].clear()
            if not key(display, tab):
                fail("no key could be typed on the splash (xdotool)")
            end = time.monotonic() + 10
            while time.monotonic() < end and ("push button", "Start") not in heard["focus"]:
                pump(0.1)
            if ("push button", "Start") not in heard["focus"]:
                fail("%s on the splash: no focus announced for Start (heard %r)" % (tab, heard["focus"]))
            if not fresh(splash_start).get_state_set().contains(Atspi.StateType.FOCUSED):
                fail("the splash's Start is not in the focused state after %s" % tab)
        press(splash_start)

        main_w = window(app, t["main"], timeout=40)
        seen = {(o.get_role_name(), name(o)) for o, _ in walk(main_w) if showing(o)}
        wanted = [("push button", "Start"), ("push button", t["quit"]), ("radio button", t["mp3"]),
                  ("radio button", t["wav"]), ("list", t["list"]), ("progress bar", t["gauge"]),
                  ("status bar", t["prompt"]), ("status bar", t["statusbar"]), ("menu bar", "")]
        wanted += [("push button", n) for n in t["player"]]
        wanted += [("label", n) for n in t["panels"]]
        wanted += [("menu item", n) for n in t["menus"]]
        wanted += [("list item", r) for r in resources]
        missing = [w for w in wanted if w not in seen]
        if missing:
            dump(main_w)
            fail("missing from the main window's tree: %r" % missing)
        for o, _ in walk(main_w):
            if o.get_role_name() in ("image", "animation"):
                fail("a decoration is in the main window's tree: %r" % o.get_name())
        unnamed = [(o.get_role_name(), [name(c) for c in (o.get_child_at_index(i) for i in range(o.get_child_count()))
                                         if c is not None])
                   for o, _ in walk(main_w) if o.get_role_name() == "frame" and not name(o)]
        if unnamed:
            fail("unnamed frames in the main window (with their children): %r" % unnamed)
        groups = [name(o) for o, _ in walk(main_w) if o.get_role_name() in ("panel", "grouping", "filler")]
        for wanted_group in t["panels_named"]:
            if wanted_group not in groups:
                dump(main_w)
                fail("no grouping named %r (%r)" % (wanted_group, groups))
        if t["group"] not in groups:
            fail("the output choice's group has no name %r (%r)" % (t["group"], groups))
        item_names = set()
        for menu in (o for o, _ in walk(main_w) if o.get_role_name() == "popup menu"):
            for o, _ in walk(menu):
                if o.get_role_name() == "menu item":
                    item_names.add(name(o))
        if not set(t["items"]) <= item_names:
            fail("menu items %r, wanted %r" % (sorted(item_names), t["items"]))

        # Select the resources: the first two through the list's selection, the last one by its own Toggle
        # action, which must count as the others do.
        lst = find(main_w, "list", t["list"])
        for row in range(len(resources) - 1):
            if not lst.add_row_selection(row):
                fail("row %d could not be selected" % row)
        pump(0.3)
        last = lst.get_child_at_index(len(resources) - 1)
        press(last, action_names=("Toggle", "toggle"))
        pump(0.5)
        states = [fresh(lst.get_child_at_index(i)).get_state_set().contains(Atspi.StateType.SELECTED)
                  for i in range(lst.get_child_count())]
        if states != [True] * len(resources):
            fail("selected states %r" % states)
        msg = find(main_w, "status bar", t["click"])
        panels = [o for o, _ in walk(find(main_w, "status bar", t["statusbar"])) if o.get_role_name() == "label"]
        if name(panels[3]) != "3":
            fail("the selection panel reads %r" % name(panels[3]))

        start = find(main_w, "push button", "Start")
        if not start.get_state_set().contains(Atspi.StateType.ENABLED):
            fail("Start is not enabled after the selection")
        gauge = find(main_w, "progress bar", t["gauge"])
        press(start)

        messages, values = [], []
        end = time.monotonic() + 30
        while time.monotonic() < end:
            pump(0.05)
            m = name(msg)
            if not messages or messages[-1] != m:
                messages.append(m)
            v = fresh(gauge).get_current_value()
            if not values or values[-1] != v:
                values.append(v)
            if m == t["done"]:
                break
        if t["busy"] not in messages or t["done"] not in messages:
            fail("message line read %r" % messages)
        if values[-1] != 3 or not {1, 2} <= set(values):
            fail("gauge read %r" % values)
        if fresh(gauge).get_maximum_value() != 3:
            fail("gauge maximum %r" % gauge.get_maximum_value())
        if name(panels[5]) != "3":
            fail("the converted panel reads %r" % name(panels[5]))
        converted = [name(lst.get_child_at_index(i)) for i in range(lst.get_child_count())]
        if sorted(converted) != sorted(r + ".mp3" for r in resources):
            fail("list after the job %r" % converted)
        pump(0.5)
        if not any(r == "status bar" and n == t["done"] for r, n in heard["name"]):
            fail("the message line's change was not announced: %r" % heard["name"])
        if heard["value"] == 0:
            fail("the gauge's changes were not announced")

        # About: the credits read as text, OK closes it.
        items = {name(o): o for o, _ in walk(main_w) if o.get_role_name() == "menu item"}
        press(items[t["about"]])
        about = window(app, t["about"])
        credits = [name(o) for o, _ in walk(about) if o.get_role_name() == "label"]
        if not any(c.startswith("Palvex Audio Converter v1.0\n") for c in credits):
            fail("no readable credits in About: %r" % credits)
        for o, _ in walk(about):
            if o.get_role_name() in ("image", "animation"):
                fail("a decoration is in About's tree")
        press(find(about, "push button", "OK"))
        gone(app, t["about"])

        # Help: the link reads its address and can be activated; OK closes the window.
        press(items["HowTo..."] if "HowTo..." in items else items[t["items"][4]])
        helpw = window(app, t["help"])
        link = find(helpw, "link")
        if not name(link).startswith("https://") or fresh(link).get_description() != name(link):
            fail("link reads %r / %r" % (name(link), link.get_description()))
        if link.get_n_actions() < 1:
            fail("the link has no action")
        press(find(helpw, "push button", "OK"))
        gone(app, t["help"])

        press(find(main_w, "push button", t["quit"]))
        try:
            code = prog.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("the program did not end after Quitter")
        if code != 0:
            fail("the program ended with %d" % code)
        print("ok: every control read and the whole job driven through the accessibility bus (%s)" % lang)
        return 0
    finally:
        if prog and prog.poll() is None:
            prog.kill()
            prog.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))
    sys.exit(main())
