"""What every end-to-end scenario needs: the tree's Wine prefix and a display, the real
installer started as a user starts it, uidriver to act on its windows, the helper for the
Windows-side chores, and screenshots of each page and box under <tree>/screenshots/e2e/.
The driver and the helper may come from another build tree than the installer: the shipped
32-bit installer is driven by the 64-bit tools, which start in well under a second where each
32-bit process start costs about a minute of emulated loader work."""

import os
import shutil
import signal
import struct
import subprocess
import time
import zipfile

UNINSTALL_KEY_NAME = "Kavro加速器"
MAIN = "CMainWnd"
ERROR_BOX = "CMessageBoxErrorWnd"
SUCCESS_BOX = "CMessageBoxSuccessWnd"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, timeout, interval=0.05):
    """Asks predicate() until it gives a true value, which it returns. After timeout seconds
    the wait fails, naming what it waited for and the last value seen: a scenario never goes on
    past a wait that did not end, nor checks its next step on a guess.
    predicate may give (done, seen) instead: then seen is returned and named."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        done, seen = value if isinstance(value, tuple) and len(value) == 2 and isinstance(value[0], bool) \
            else (bool(value), value)
        if done:
            return seen
        if time.monotonic() >= deadline:
            raise Failure("waited %.1f s for %s; last seen: %r" % (timeout, what, seen))
        time.sleep(interval)


def unescape(text):
    """uidriver keeps each answer on one line: \\n, \\r, \\t and \\\\ stand for themselves."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def wine_environment(source, tree, bits):
    """The environment of scripts/lib/wine-env.sh for this tree (prefix created on first use)."""
    script = '. "$1/scripts/lib/wine-env.sh" && wine_env "$2" "$3" && env -0'
    raw = subprocess.run(["sh", "-c", script, "sh", source, tree, str(bits)], check=True,
                         stdout=subprocess.PIPE).stdout
    env = {}
    for item in raw.split(b"\0"):
        if b"=" in item:
            k, v = item.split(b"=", 1)
            env[k.decode()] = v.decode("utf-8", "replace")
    # Command lines and the helpers' output carry Chinese text.
    env["LC_ALL"] = "C.UTF-8"
    return env


class Display:
    """The display from $DISPLAY, or a private Xvfb on a display of its own when there is none
    (scripts/lib/start-xvfb, the launcher of the scripts too)."""

    def __init__(self, source):
        self.pid = None
        if os.environ.get("DISPLAY"):
            self.name = os.environ["DISPLAY"]
            return
        p = subprocess.run(["sh", os.path.join(source, "scripts", "lib", "start-xvfb")], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
        check(p.returncode == 0, "no private Xvfb: " + p.stderr.decode("utf-8", "replace").strip())
        self.name, pid = p.stdout.decode().split()
        self.pid = int(pid)

    def close(self):
        if not self.pid:
            return
        os.kill(self.pid, signal.SIGTERM)
        # The server is no child of this process: it has ended once it is gone or a zombie.
        wait_for("the private Xvfb %s (pid %d) to end" % (self.name, self.pid),
                 lambda: (process_state(self.pid) in (None, "Z"), process_state(self.pid)), 10)


def process_state(pid):
    """The state letter of a process (R, S, Z, ...), None when there is no such process."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def pe_bits(exe):
    """32 or 64: the kind of a Windows program, from its PE optional header."""
    with open(exe, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    return 64 if magic == 0x20B else 32


class Session:
    def __init__(self, source, tree, scenario, zippack=None, tools_tree=None):
        self.source = os.path.abspath(source)
        self.tree = os.path.abspath(tree)
        self.scenario = scenario
        self.zippack = zippack
        self.bin = os.path.join(self.tree, "bin")
        # uidriver.exe and e2e_helper.exe
        self.tools = os.path.join(os.path.abspath(tools_tree or tree), "bin")
        self.helper_exe = os.path.join(self.tools, "e2e_helper.exe")
        # The registry view the installer writes to, and how long a start of one of its
        # programs may take (a 32-bit one runs under emulation here).
        self.bits = pe_bits(os.path.join(self.bin, "setup.exe"))
        self.start_ms = 30000 if self.bits == 64 else 900000
        self.display = Display(self.source)
        self.env = wine_environment(self.source, self.tree, self.bits)
        self.env["DISPLAY"] = self.display.name
        self.prefix = self.env["WINEPREFIX"]
        self.work = os.path.join(self.tree, "e2e", scenario)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.shots = os.path.join(self.tree, "screenshots", "e2e")
        os.makedirs(self.shots, exist_ok=True)
        for old in os.listdir(self.shots):
            if old.startswith(scenario + "-"):
                os.remove(os.path.join(self.shots, old))
        self.shot_count = 0
        self.started = []  # installer and helper processes of this scenario
        # Xvfb runs no window manager: Wine would wait 2 s for one to withdraw every managed
        # window that is hidden or destroyed. Unmanaged windows behave as on a desktop.
        self.wine("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        self.driver = subprocess.Popen(["wine", os.path.join(self.tools, "uidriver.exe"), "--stdin"],
                                       env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)

    # ------------------------------------------------------------------ paths
    @staticmethod
    def win_path(unix_path):
        return "Z:" + os.path.abspath(unix_path).replace("/", "\\")

    def unix_path(self, win_path):
        drive, rest = win_path[0].lower(), win_path[2:].replace("\\", "/").lstrip("/")
        if drive == "z":
            return "/" + rest
        return os.path.join(self.prefix, "dosdevices", drive + ":", rest)

    # ------------------------------------------------------------------ processes
    def wine(self, *args, timeout=60):
        """Runs a Windows program to its end; returns (exit code, stdout text)."""
        p = subprocess.run(["wine"] + list(args), env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace")

    def helper(self, *args, timeout=120):
        rc, out = self.wine(self.helper_exe, *args, timeout=timeout)
        check(rc == 0, "e2e_helper %s failed (%d): %s" % (args[0], rc, out.strip()))
        return out

    def start(self, exe, *args, trace=None):
        """Starts a Windows program as a user does (double click: no arguments for the installer).
        trace: (channels, file): Wine's debug output of those channels (WINEDEBUG's syntax) goes
        to the file."""
        env, err = self.env, subprocess.DEVNULL
        if trace:
            env = dict(self.env, WINEDEBUG="-all," + trace[0])
            err = open(trace[1], "wb")
        p = subprocess.Popen(["wine", exe] + list(args), env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=err)
        if trace:
            err.close()
        self.started.append(p)
        return p

    def copy_installer(self, name="setup.exe", folder=None, source_exe=None):
        folder = folder or self.work
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        shutil.copyfile(source_exe or os.path.join(self.bin, "setup.exe"), path)
        return path

    def wait_exit(self, proc, timeout, what="the installer"):
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end within %.1f s" % (what, timeout))

    def close(self):
        for p in self.started:
            if p.poll() is None:
                p.kill()
                p.wait()
        # A 32-bit program is not always the process that was started (the 64-bit loader hands
        # it on): end what runs under the started names as well.
        names = {os.path.basename(p.args[1]) for p in self.started if len(p.args) > 1} | {"kavro.exe"}
        for name in sorted(names):
            for pid in self.pids(name):
                self.wine(self.helper_exe, "kill", str(pid))
        try:
            self.driver.stdin.write(b"quit\n")
            self.driver.stdin.close()
            self.driver.wait(timeout=10)
        except Exception:
            self.driver.kill()
        self.display.close()

    # ------------------------------------------------------------------ driver
    def ui(self, *args, ok=True):
        """One uidriver command; returns its result text. ok=True: an "err" answer fails the test."""
        line = "\t".join(str(a) for a in args) + "\n"
        if len(args) == 1:
            line = args[0] + "\n"
        self.driver.stdin.write(line.encode("utf-8"))
        self.driver.stdin.flush()
        answer = self.driver.stdout.readline().decode("utf-8", "replace").rstrip("\n")
        check(answer != "", "uidriver ended unexpectedly during: " + " ".join(map(str, args)))
        good = answer == "ok" or answer.startswith("ok ")
        text = unescape(answer[3:] if good else answer[4:])
        if ok and not good:
            raise Failure("uidriver %s: %s" % (" ".join(map(str, args)), text))
        return text if ok else (good, text)

    def click(self, window, name):
        # uidriver refuses, sending nothing, to click a control another window covers: a box
        # that has just shown can still lie below its owner for a moment on a busy machine.
        def clicked():
            good, text = self.ui("click", window, name, ok=False)
            if not good and " is covered by " not in text:
                raise Failure("uidriver click %s %s: %s" % (window, name, text))
            return good, text
        wait_for("%s in %s to be uncovered for a click" % (name, window), clicked, 10)

    def text(self, window, name):
        return self.ui("text", window, name)

    def type_into(self, window, name, text):
        # uidriver waits up to 10 s for the field to show the keys and leaves the verdict to us.
        self.ui("type", window, name, text)
        shown = self.text(window, name)
        check(shown == text, "typed %r into %s, which shows %r" % (text, name, shown))

    def key(self, chord):
        self.ui("key", chord)

    def wait_window(self, window, timeout_ms=15000):
        return self.ui("wait-window", window, timeout_ms)

    def wait_no_window(self, window, timeout_ms=10000):
        self.ui("wait-no-window", window, timeout_ms)

    def wait_control(self, window, name, state, timeout_ms=15000):
        return self.ui("wait-control", window, name, state, timeout_ms)

    def state(self, window, name):
        return set(self.ui("state", window, name).split(","))

    def windows(self, window):
        """(visible, description) of every top-level window of that class, hidden ones too."""
        out = self.ui("windows", window)
        result = []
        for line in out.splitlines():
            if line.strip():
                result.append(("visible=1" in line, line))
        return result

    def acc_tree(self, window):
        """The window's accessible object and children as a reader sees them: a list of dicts
        with id (the path, "0" for the window), parent (the path of the object holding it, "" for
        the window), role, name, states (a set), value and rect (x, y, w, h); the window first,
        each page's children right after the page."""
        return [parse_acc_line(line) for line in self.ui("acc-tree", window).splitlines() if line]

    def acc_events(self):
        """The readers' events collected since the last call: dicts with event, window, the name
        of the object a reader finds the named control in ("in": empty when the event names an
        object itself) and the object's fields as they were when the event came."""
        out = []
        for line in self.ui("events-take").splitlines():
            event, window, holder, rest = line.split("\t", 3)
            item = parse_acc_line(rest) if "(unreadable)" not in rest else {"id": None}
            item.update({"event": event, "window": window, "in": holder})
            out.append(item)
        return out

    def pids(self, exe):
        good, text = self.ui("pids", exe, ok=False)
        return [int(p) for p in text.split()] if good and text.strip() else []

    def visible_window_exists(self, window):
        return any(v for v, _ in self.windows(window))

    def shot(self, label):
        """Saves a screenshot of the whole screen; returns its path."""
        # Let the last paint reach the X server; an emulated 32-bit program paints slowly.
        time.sleep(0.4 if self.bits == 64 else 5)
        self.shot_count += 1
        path = os.path.join(self.shots, "%s-%02d-%s.png" % (self.scenario, self.shot_count, label))
        # import, not xwd: xwd shows Wine's owned windows (the message boxes) black. -display
        # must come first: after -silent, import ignores it and falls back on $DISPLAY.
        subprocess.run(["import", "-display", self.display.name, "-silent", "-window", "root", path], check=True,
                       env=dict(os.environ, DISPLAY=self.display.name))
        return path

    # ------------------------------------------------------------------ installer
    def launch_installer(self, exe, trace=None):
        """Starts the installer and waits for its main window's setup page."""
        # The installer ends with 0 whatever it refuses; Wine now and then ends a program at its
        # start with 1 and no window (seen in two of eight full runs, at the 13th start of a
        # scenario and at a first one; at the second, Wine's desktop process was started anew in
        # the same second: by all signs a start racing the desktop's end). Such a start ran
        # nothing of the installer: it is made once more, and said so.
        for attempt in (1, 2):
            proc = self.start(exe, trace=trace)
            # Generous: the machine may be busy building while the tests run.
            good, answer = self.ui("wait-window", MAIN, self.start_ms, ok=False)
            if good:
                break
            # Whether the installer ended, and how, or still runs without its window.
            rc = proc.poll()
            if rc == 1 and attempt == 1:
                print("the installer ended at its start with exit code 1 and no window; starting it once more")
                continue
            raise Failure("uidriver wait-window %s %d: %s; the installer %s"
                          % (MAIN, self.start_ms, answer,
                             "still runs" if rc is None else "ended with exit code %d" % rc))
        self.wait_control(MAIN, "start_install_btn", "visible")
        # The page is ready once the window has filled in the path field ("windowinit") and the
        # field has its native window, both right after the first picture: a scenario that acts
        # earlier races them.
        wait_for("the setup page's path field to be filled in and to have its native window",
                 lambda: self.page_ready(), 15 if self.bits == 64 else 120)
        return proc

    def page_ready(self):
        seen = {"path_edit": self.text(MAIN, "path_edit"),
                "native field": any(line.startswith("Edit:") for line in self.ui("children", MAIN).splitlines())}
        return seen["path_edit"] != "" and seen["native field"], seen

    def box_text(self, box):
        self.wait_window(box)
        return self.text(box, "content")

    def clean(self, *install_folders):
        self.helper("clean", *install_folders)

    def uninstall_values(self, view=None):
        """The uninstall entry's values in the installer's own registry view, or in the view
        (32 or 64) given."""
        values = {}
        for line in self.helper("reg-list", str(view or self.bits)).splitlines():
            if "=" in line:
                name, rest = line.split("=", 1)
                data, size, kind = rest.rsplit("\t", 2)
                values[name] = (data, int(size), kind)
        return values

    def entry_table(self):
        """The installer's table of the uninstall entry's values: (name, type, source) in the
        order written."""
        return [tuple(line.split("\t")) for line in self.helper("entry-table").splitlines() if line.strip()]

    def expected_entry(self, folder, desktop_link):
        """{name: (type, data)} of every value an install into folder writes, by the installer's
        table of them; the data of each source is worked out here, from the build's settings.
        A source this function does not know fails the scenario: a new kind of value comes with
        its expectation."""
        version = self.build_setting("SETUP_VERSION")
        quiet_args = self.build_setting("QUIET_UNINSTALL_ARGS")
        uninstaller = folder + "\\unins000.exe"
        numbers = [int(n) for n in version.split(".")] if version else []
        sources = {
            "product-name": "kavro",
            # Quoted when the path holds a space: a bare one would run "C:\\My.exe".
            "uninstall-command": '"%s"' % uninstaller if " " in uninstaller else uninstaller,
            "program": folder + "\\kavro.exe",
            "desktop-link": desktop_link,
            "product-version": version,
            "publisher": self.build_setting("SETUP_VERSION_COMPANY"),
            "folder": folder,
            "estimated-size": (self.payload_unpacked_bytes() + 1023) // 1024,
            "one": 1,
            # A build without quiet uninstall arguments promises no quiet uninstall.
            "quiet-uninstall-command": '"%s" %s' % (uninstaller, quiet_args) if quiet_args else None,
            "version-major": numbers[0] if numbers else None,
            "version-minor": numbers[1] if numbers else None,
        }
        expected = {}
        for name, kind, source in self.entry_table():
            check(source in sources, "the entry's value %s comes from %s, which the test does not know" % (name, source))
            if sources[source] not in (None, ""):
                expected[name] = (kind, sources[source])
        return expected

    def reg_query(self, name, view=None):
        """(type, data) of one value of the uninstall entry as Wine's reg.exe prints it, None when
        it finds no such value. The key's Chinese name reaches reg.exe whole on its command line;
        only reg.exe's echo of it passes the console code page, and the value's line is ASCII."""
        key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + UNINSTALL_KEY_NAME
        rc, out = self.wine("reg", "query", key, "/v", name, "/reg:%d" % (view or self.bits))
        if rc != 0:
            return None
        for line in out.splitlines():
            fields = line.strip().split(None, 2)
            if len(fields) >= 2 and fields[0] == name and fields[1].startswith("REG_"):
                return fields[1], fields[2] if len(fields) == 3 else ""
        raise Failure("reg query %s: no line for the value in %r" % (name, out))

    def shell_folders(self):
        out = {}
        for line in self.helper("folders").splitlines():
            k, _, v = line.partition("=")
            out[k] = v
        return out

    def payload_zip(self):
        return os.path.join(self.tree, "resources", "payload.zip")

    def payload_unpacked_bytes(self):
        with zipfile.ZipFile(self.payload_zip()) as z:
            return sum(info.file_size for info in z.infolist())

    def build_setting(self, name):
        """A build setting of the tree, as its CMake cache holds it."""
        with open(os.path.join(self.tree, "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                key, _, value = line.rstrip("\n").partition("=")
                if key.split(":")[0] == name:
                    return value
        raise Failure("the build tree has no setting " + name)

    def check_payload_tree(self, folder_win, archive=None):
        """Every member of the payload archive lies in the folder with the same bytes."""
        root = self.unix_path(folder_win)
        with zipfile.ZipFile(archive or self.payload_zip()) as z:
            names = z.namelist()
            check(len(names) > 0, "the payload archive is empty")
            for info in z.infolist():
                path = os.path.join(root, *info.filename.rstrip("/").split("/"))
                if info.filename.endswith("/"):
                    check(os.path.isdir(path), "folder missing after the install: " + info.filename)
                    continue
                check(os.path.isfile(path), "file missing after the install: " + info.filename)
                with open(path, "rb") as f:
                    check(f.read() == z.read(info), "file differs from the payload: " + info.filename)
        return names

    def read_log(self, folder):
        path = os.path.join(folder, "log.txt")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            data = f.read()
        return data.decode("utf-16-le", "replace")


def parse_acc_line(line):
    fields = line.split("\t")
    check(len(fields) == 6, "not an accessible item: %r" % line)
    ident, role, name, states, value, rect = fields
    # The tree's lines carry a path ("3", "3/2": the second child of the window's third), the
    # events' lines the child id the event named.
    return {"id": ident, "parent": ident.rpartition("/")[0], "role": role, "name": name, "value": value,
            "states": set() if states == "none" else set(states.split(",")),
            "rect": tuple(int(v) for v in rect.split(","))}


def rename_resource_type(exe, old, new):
    """Renames a named resource type in a PE file's resource directory, so that the program no
    longer finds resources of type `old`. Names must be of equal length and keep the order of
    the directory's named entries."""
    import struct
    check(len(old) == len(new), "resource type names of different lengths")
    with open(exe, "rb") as f:
        data = bytearray(f.read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + opt_size
    for i in range(sections):
        sec = table + 40 * i
        if data[sec:sec + 8].rstrip(b"\0") == b".rsrc":
            start = struct.unpack_from("<I", data, sec + 20)[0]
            size = struct.unpack_from("<I", data, sec + 16)[0]
            break
    else:
        raise Failure("no .rsrc section in " + exe)
    needle = struct.pack("<H", len(old)) + old.encode("utf-16-le")
    at = data.find(needle, start, start + size)
    check(at >= 0, "no resource type %s in %s" % (old, exe))
    data[at + 2:at + 2 + 2 * len(new)] = new.encode("utf-16-le")
    with open(exe, "wb") as f:
        f.write(data)
