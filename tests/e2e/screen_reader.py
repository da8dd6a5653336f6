#!/usr/bin/python3
"""A screen reader's view of the console, end to end.

Run inside `dbus-run-session` (the session bus starts the AT-SPI bus and its
registry on demand). On its own X display it starts the card service and the
console on it, then through AT-SPI (pyatspi) finds the fader named
"Wave volume", reads its value, sets it, and checks with vrxctl that the card
followed; Ctrl+Z on the window then takes the move back on the card.

Usage: screen_reader.py BUILD_DIR. Exit 0: passed, 77: skipped (a tool is
missing), anything else: failed, with the reason on standard error.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def fail(why):
    print("FAILED: " + why, file=sys.stderr)
    sys.exit(1)


def wait_for(what, timeout=20.0, step=0.2):
    """Polls `what` until it answers something true; that answer, or None."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        answer = what()
        if answer:
            return answer
        time.sleep(step)
    return None


class Session:
    """Xvfb, the card service and the console, each stopped by its pid at the end."""

    def __init__(self, build):
        self.build = build
        self.home = tempfile.mkdtemp(prefix="faderon-a11y-")
        self.runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.socket = os.path.join(self.runtime, "vrxaudio.sock")
        self.processes = []
        self.env = dict(os.environ)
        self.env.update({
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "VRX_DRIVER": "service",
        })

    def start_display(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def launch(self, program, *args):
        process = subprocess.Popen([os.path.join(self.build, program), *args], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.processes.append(process)
        return process

    def ctl(self, *args):
        done = subprocess.run([os.path.join(self.build, "vrxctl"), "--socket", self.socket, *args],
                              env=self.env, capture_output=True, text=True, timeout=10)
        return done.stdout.strip()

    def wave_volume(self):
        value = self.ctl("get", "dpWaveMix")
        return (int(value, 0) >> 16) & 0xFF if value else None

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.home, ignore_errors=True)


def find_named(accessible, name, depth=0):
    """The descendant of that name, searched depth first; None when none."""
    if accessible is None or depth > 12:
        return None
    try:
        if accessible.name == name:
            return accessible
        for i in range(accessible.childCount):
            found = find_named(accessible.getChildAtIndex(i), name, depth + 1)
            if found is not None:
                return found
    except Exception:  # an object that went away while we looked
        return None
    return None


def console_fader(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and "faderon" in (app.name or "").lower():
            fader = find_named(app, "Wave volume")
            if fader is not None:
                return fader
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print("SKIPPED: " + tool + " is not installed", file=sys.stderr)
            return SKIP
    try:
        import pyatspi  # noqa: import here, so a missing package skips
    except ImportError:
        print("SKIPPED: python3-pyatspi is not installed", file=sys.stderr)
        return SKIP
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        fail("run me inside dbus-run-session")

    session = Session(sys.argv[1])
    try:
        session.start_display()
        session.launch("vrxcardd", "--socket", session.socket, "--model", "full")
        if not wait_for(lambda: os.path.exists(session.socket)):
            fail("the card service did not start")
        console = session.launch("faderon")

        fader = wait_for(lambda: console_fader(pyatspi), timeout=30)
        if fader is None:
            console.terminate()
            fail("no accessible 'Wave volume' came up: " + console.communicate()[1].decode())
        if fader.getRole() != pyatspi.ROLE_SLIDER:
            fail("'Wave volume' is a " + fader.getRoleName() + ", not a slider")
        value = fader.queryValue()
        before = session.wave_volume()
        if int(value.currentValue) != before:
            fail("the fader reads %s, the card holds %s" % (value.currentValue, before))
        if (value.minimumValue, value.maximumValue) != (0, 128):
            fail("the fader's range is %s..%s" % (value.minimumValue, value.maximumValue))

        wanted = 100 if before != 100 else 90
        value.currentValue = wanted
        if wait_for(lambda: session.wave_volume() == wanted, timeout=10) is None:
            fail("the card did not follow the screen reader: %s" % session.wave_volume())
        print("Wave volume %s -> %s through AT-SPI" % (before, wanted))

        # Ctrl+Z on the window takes the screen reader's move back.
        windows = subprocess.run(["xdotool", "search", "--pid", str(console.pid)], env=session.env,
                                 capture_output=True, text=True).stdout.split()
        for window in windows:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=session.env,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+z"], env=session.env)
            if wait_for(lambda: session.wave_volume() == before, timeout=3) is not None:
                break
        if session.wave_volume() != before:
            fail("Ctrl+Z did not take the move back: %s" % session.wave_volume())
        print("Ctrl+Z took it back to %s" % before)
        return 0
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
