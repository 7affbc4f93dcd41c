#!/usr/bin/env python3
"""End-to-end scenarios: the real setup.exe under Wine, driven with real mouse and keyboard
input through uidriver. Usage: e2e_run.py --source DIR --tree DIR [--tools-tree DIR] [--zippack PATH] SCENARIO"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import time
import traceback
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_session import (ERROR_BOX, MAIN, SUCCESS_BOX, Failure, Session, check, rename_resource_type,  # noqa: E402
                          wait_for)  # noqa: E402

DEFAULT_FOLDER = "C:\\kavro"
CLOSE_QUESTION = "安装尚未完成，确定退出吗？"
PRODUCT_RUNNING = "Kavro加速器正在运行中，请勿重复安装！"
WRONG_LOCATION = "缺少必要权限！请勿在 收藏夹 或者包含 Favorites 的目录下运行。"
NO_DRIVE = "目标磁盘不存在，无法安装"
UNZIP_FAILED_512 = "安装包解压失败！err=512"
SHUTDOWN_REASON = "正在安装Kavro加速器，请稍候…"


def install_and_wait_finished(s, timeout_ms=120000):
    s.click(MAIN, "start_install_btn")
    s.wait_control(MAIN, "start_exe_btn", "visible", timeout_ms)


def confirm_close(s, proc, asked=False):
    """close_btn (unless the question is already asked), then "确定" in the question: the
    installer ends with 0 soon after."""
    if not asked:
        s.click(MAIN, "close_btn")
        check(s.box_text(ERROR_BOX) == CLOSE_QUESTION, "the close question has another text")
    s.click(ERROR_BOX, "ok")
    t0 = time.monotonic()
    rc = s.wait_exit(proc, 5)
    print("ended %.2f s after the confirmed close, exit code %d" % (time.monotonic() - t0, rc))
    check(rc == 0, "exit code %d after a confirmed close" % rc)


# ---------------------------------------------------------------------------- scenarios

def fresh_install(s):
    """Both options on, default folder: the finished page, everything registered, the product
    started with -install, then the product's uninstaller removes it all again."""
    s.clean(DEFAULT_FOLDER)
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    s.shot("setup-page")
    check(s.text(MAIN, "path_edit") == DEFAULT_FOLDER, "default folder is not " + DEFAULT_FOLDER)
    for opt in ("desktop_opt", "start_menu_opt"):
        check("selected" in s.state(MAIN, opt), opt + " is not selected at start")
    s.click(MAIN, "start_install_btn")
    s.wait_control(MAIN, "start_exe_btn", "visible", 120000)
    check("visible" not in s.state(MAIN, "start_install_btn"), "the setup page still shows on the finished page")
    s.shot("finished-page")

    s.check_payload_tree(DEFAULT_FOLDER)
    check(s.helper("ini-get", DEFAULT_FOLDER + "\\channel.ini", "config", "channel").strip() == "1", "channel")
    check(s.helper("ini-get", DEFAULT_FOLDER + "\\channel.ini", "config", "agent").strip() == "1", "agent")

    folders = s.shell_folders()
    desktop_link = folders["desktop"] + "\\Kavro.lnk"
    links = {
        desktop_link: DEFAULT_FOLDER + "\\kavro.exe",
        folders["startmenu"] + "\\kavro\\Kavro.lnk": DEFAULT_FOLDER + "\\kavro.exe",
        folders["startmenu"] + "\\kavro\\卸载Kavro.lnk": DEFAULT_FOLDER + "\\unins000.exe",
    }
    for link, target in links.items():
        got = s.helper("lnk-target", link).strip()
        check(got.lower() == target.lower(), "%s points at %s, not %s" % (link, got, target))

    other = 64 if s.bits == 32 else 32
    check(s.uninstall_values(other) == {}, "an uninstall entry in the %d-bit registry view too" % other)
    expected = expect_entry(s, DEFAULT_FOLDER, desktop_link)
    # The same values as Wine's own reg.exe reads them, with their types (texts that reach its
    # console whole: Chinese turns to "?" there).
    for name, (kind, data) in expected.items():
        if kind == "REG_SZ" and not data.isascii():
            continue
        got = s.reg_query(name)
        want = (kind, "0x%x" % data) if kind == "REG_DWORD" else (kind, data)
        check(got is not None and (got[0], got[1].lower()) == (want[0], want[1].lower()),
              "reg query %s: %s, not %s" % (name, got, want))

    s.click(MAIN, "start_exe_btn")
    # The installer ends once it has started the product: a 32-bit start is slow here.
    rc = s.wait_exit(proc, max(10, s.start_ms / 1000))
    check(rc == 0, "exit code %d after start_exe_btn" % rc)
    s.wait_window("KavroDemoWnd", s.start_ms)
    s.shot("product-started")
    shown = s.ui("child-text", "KavroDemoWnd")
    check("-install" in shown.split(), "the product was not started with -install: " + shown)
    check((DEFAULT_FOLDER + "\\kavro.exe").lower() in shown.lower(), "another kavro.exe was started: " + shown)
    pids = s.pids("kavro.exe")
    check(pids, "no kavro.exe process runs")
    for pid in pids:
        s.helper("kill", str(pid))

    rc, _ = s.wine(s.unix_path(DEFAULT_FOLDER + "\\unins000.exe"), "/SILENT", timeout=s.start_ms / 1000 + 60)
    check(rc == 0, "the uninstaller ended with %d" % rc)
    for link in links:
        check(not os.path.exists(s.unix_path(link)), "left after the uninstall: " + link)
    for name in ("kavro.exe", "channel.ini", "drivers"):
        check(not os.path.exists(s.unix_path(DEFAULT_FOLDER + "\\" + name)), "left after the uninstall: " + name)
    check(s.uninstall_values() == {}, "the uninstall entry is left after the uninstall")
    check(s.reg_query("VersionMajor") is None, "reg query still finds VersionMajor after the uninstall")
    check(s.uninstall_values(other) == {}, "an uninstall entry is left in the %d-bit registry view" % other)


def tagged_name(s):
    """An installer named setup[12-345].exe writes channel 12 and agent 345; on the finished
    page close_btn ends the installer without a question."""
    folder = "C:\\kavro-tag"
    s.clean(folder)
    exe = s.copy_installer("setup[12-345].exe")
    proc = s.launch_installer(exe)
    s.type_into(MAIN, "path_edit", folder)
    check(s.text(MAIN, "path_edit") == folder, "typing into the path field failed")
    install_and_wait_finished(s)
    s.shot("finished-page")
    ini = folder + "\\channel.ini"
    check(s.helper("ini-get", ini, "config", "channel").strip() == "12", "channel is not 12")
    check(s.helper("ini-get", ini, "config", "agent").strip() == "345", "agent is not 345")
    s.click(MAIN, "close_btn")
    rc = s.wait_exit(proc, 5)
    check(rc == 0, "exit code %d after close_btn on the finished page" % rc)
    check(not s.visible_window_exists(ERROR_BOX), "a question was shown on the finished page")
    s.clean(folder)


def earlier_install_folder(s):
    """The path field starts with the folder of an earlier install's UninstallString."""
    exe = s.copy_installer()
    cases = [
        ("C:\\Games\\kavro-old\\unins000.exe", "C:\\Games\\kavro-old"),
        ("D:/Games/kavro/unins000.exe", "D:/Games/kavro"),
        ("unins000.exe", DEFAULT_FOLDER),  # no folder part: the default folder
    ]
    for recorded, shown in cases:
        s.clean()
        s.helper("reg-set", "UninstallString", recorded)
        proc = s.launch_installer(exe)
        got = s.text(MAIN, "path_edit")
        s.shot("path-from-entry")
        check(got == shown, "UninstallString %s gave the field %s, not %s" % (recorded, got, shown))
        confirm_close(s, proc)
    s.clean()


def close_question(s):
    """close_btn on the setup page asks; "取消" keeps the window, "确定" ends with 0."""
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    s.click(MAIN, "close_btn")
    check(s.box_text(ERROR_BOX) == CLOSE_QUESTION, "the close question has another text")
    s.shot("close-question")
    s.click(ERROR_BOX, "cancel")
    s.wait_no_window(ERROR_BOX)
    s.wait_control(MAIN, "start_install_btn", "visible", 2000)
    s.shot("after-cancel")
    # A second click whose question shows: the window has handled 取消 in full.
    s.click(MAIN, "close_btn")
    check(s.box_text(ERROR_BOX) == CLOSE_QUESTION, "close_btn after 取消 did not ask again")
    check(proc.poll() is None, "the installer ended after 取消")
    check(s.visible_window_exists(MAIN), "the main window is gone after 取消")
    confirm_close(s, proc, asked=True)


def make_big_payload(s):
    """A variant of setup.exe whose payload takes a while to unpack."""
    check(s.zippack and os.path.exists(s.zippack), "the packer zippack is needed (--zippack)")
    tree = os.path.join(s.work, "bigtree")
    rnd = random.Random(1234)
    # Many small files: creating a file costs far more than unpacking a few kilobytes, so the
    # worker runs for several seconds.
    for d in range(100):
        folder = os.path.join(tree, "data%03d" % d)
        os.makedirs(folder)
        for f in range(200):
            with open(os.path.join(folder, "part%03d.bin" % f), "wb") as out:
                out.write(rnd.randbytes(1024) + bytes(1024))
    with open(os.path.join(tree, "kavro.exe"), "wb") as out:
        out.write(rnd.randbytes(1024 * 1024))
    archive = os.path.join(s.work, "big.zip")
    subprocess.run([s.zippack, "payload", archive, tree], check=True, stdout=subprocess.DEVNULL)
    exe = s.copy_installer("setup.exe", os.path.join(s.work, "big"))
    s.helper("res-replace", s.win_path(exe), "ZIPINSTALL", "109", s.win_path(archive))
    return exe, archive


def close_during_install(s):
    """Closing (with the question confirmed) while the worker unpacks a large payload ends
    the process with 0 within 5 s, whenever it happens."""
    folder = "C:\\kavro-big"
    exe, archive = make_big_payload(s)
    s.clean(folder)
    # One full install tells how long unpacking takes here, and that the variant works at all.
    proc = s.launch_installer(exe)
    s.type_into(MAIN, "path_edit", folder)
    t0 = time.monotonic()
    install_and_wait_finished(s, 300000)
    duration = time.monotonic() - t0
    s.shot("big-finished")
    s.check_payload_tree(folder, archive)
    s.click(MAIN, "close_btn")
    check(s.wait_exit(proc, 5) == 0, "exit code after the big install")
    print("full install of the big payload: %.2f s" % duration)
    check(duration > 1.5, "the big payload unpacks too fast (%.2f s) to close in the middle" % duration)

    asked = 0
    for i in range(20):
        s.clean(folder)
        delay = duration * 0.6 * i / 19.0
        proc = s.launch_installer(exe)
        s.type_into(MAIN, "path_edit", folder)
        s.click(MAIN, "start_install_btn")
        time.sleep(delay)
        s.click(MAIN, "close_btn")
        good, _ = s.ui("wait-window", ERROR_BOX, 3000, ok=False)
        if not good:
            # The install may have won the race: on the finished page close_btn closes at once.
            rc = s.wait_exit(proc, 5, "the installer (round %d, no close question)" % i)
            print("round %2d: the install had finished %.2f s in; closed without a question, exit code %d"
                  % (i, delay, rc))
            check(rc == 0, "round %d: exit code %d" % (i, rc))
            continue
        asked += 1
        if i in (0, 10):
            s.shot("close-question-while-installing")
        s.click(ERROR_BOX, "ok")
        t_ok = time.monotonic()
        rc = s.wait_exit(proc, 5, "the installer (round %d, closed after %.2f s)" % (i, delay))
        took = time.monotonic() - t_ok
        print("round %2d: closed %.2f s into the install, ended after %.2f s, exit code %d" % (i, delay, took, rc))
        check(rc == 0, "round %d: exit code %d" % (i, rc))
    check(asked >= 15, "only %d of 20 closes came while the install ran" % asked)
    s.clean(folder)


def session_end(s, exe, step, logoff=False):
    """What the system sends every top-level window of the installer when the session ends
    (e2e_helper session-end): step "ask", "end" or "cancel", for a shutdown or a sign-out. For
    "ask", the answers by window class."""
    pids = s.pids(os.path.basename(exe))
    check(len(pids) == 1, "not one installer process: %s" % pids)
    out = s.helper("session-end", str(pids[0]), step, *(["logoff"] if logoff else []))
    answers = {}
    for line in out.splitlines():
        cls, sep, answer = line.strip().partition("=")
        if sep:
            answers.setdefault(cls, []).append(answer)
    return answers


def shutdown_reason_calls(trace):
    """The shutdown-reason calls in a Wine trace of the installer (Wine's user32 names each call
    to these stubs, with its text): ("create", text) and ("destroy", None), in order."""
    calls = []
    with open(trace, "rb") as f:
        for line in f.read().decode("utf-8", "replace").splitlines():
            m = re.search(r'ShutdownBlockReason(Create|Destroy) \(\w+(?:, L"(.*)")?\)', line)
            if m:
                text = m.group(2)
                if text is not None:
                    text = re.sub(r"\\([0-9a-f]{4})", lambda u: chr(int(u.group(1), 16)), text)
                calls.append((m.group(1).lower(), text))
    return calls


def session_end_outside_install(s):
    """Outside an install the session ends normally: Wine's own session end (wineboot
    --end-session) ends the installer with 0; sent one by one as the system sends them, the
    session-end messages find every window agreeing, and at the end the installer closes itself
    with 0, on the setup page and on the finished page, for a shutdown and a sign-out. Nothing
    is logged."""
    folder = "C:\\kavro-session"
    s.clean(folder)
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    rc, _ = s.wine("wineboot.exe", "--end-session")
    check(rc == 0, "wineboot --end-session failed (%d) with no install running" % rc)
    rc = s.wait_exit(proc, 5, "the installer after Wine's session end")
    check(rc == 0, "exit code %d after Wine's session end" % rc)
    for page, logoff in (("setup", False), ("setup", True), ("finished", False)):
        what = "%s page, %s" % (page, "sign-out" if logoff else "shutdown")
        proc = s.launch_installer(exe)
        if page == "finished":
            s.type_into(MAIN, "path_edit", folder)
            install_and_wait_finished(s)
        answers = session_end(s, exe, "ask", logoff)
        check(answers.get(MAIN) == ["1"] and all(a == "1" for v in answers.values() for a in v),
              "%s: not every window agreed to the session's end: %s" % (what, answers))
        session_end(s, exe, "end", logoff)
        t0 = time.monotonic()
        rc = s.wait_exit(proc, 5, "the installer (%s) after WM_ENDSESSION" % what)
        print("%s: ended %.2f s after WM_ENDSESSION, exit code %d" % (what, time.monotonic() - t0, rc))
        check(rc == 0, "%s: exit code %d" % (what, rc))
    log = s.read_log(s.work)
    check(not log, "log records: %r" % log)
    s.clean(folder)


def session_end_during_install(s):
    """While the worker unpacks a large payload the installer holds the session's end back:
    Wine's own session end is refused, with the reason for Windows' shutdown screen registered
    when the install started, and the install goes on to its end, where the reason is withdrawn.
    When the session ends all the same (WM_ENDSESSION after the refusal, for a shutdown and a
    sign-out), the installer ends as after a confirmed close: exit code 0 within 5 s, the install
    cut short, nothing logged."""
    folder = "C:\\kavro-session"
    exe, archive = make_big_payload(s)
    with zipfile.ZipFile(archive) as z:
        total = sum(1 for i in z.infolist() if not i.filename.endswith("/"))
    trace = os.path.join(s.work, "wine-trace.txt")
    s.clean(folder)
    proc = s.launch_installer(exe, trace=("fixme+graphics", trace))
    s.type_into(MAIN, "path_edit", folder)
    s.click(MAIN, "start_install_btn")
    t0 = time.monotonic()
    s.wait_control(MAIN, "progress_val", "visible")
    rc, _ = s.wine("wineboot.exe", "--end-session")
    refused = time.monotonic() - t0
    check(rc != 0, "wineboot ended the session in the middle of the install")
    check(proc.poll() is None, "the installer ended with the session")
    s.shot("session-end-refused")
    s.wait_control(MAIN, "start_exe_btn", "visible", 300000)
    duration = time.monotonic() - t0
    print("Wine's session end refused %.2f s into the install, which ended after %.2f s" % (refused, duration))
    check(refused < duration, "the install had ended before the session's end was asked")
    s.check_payload_tree(folder, archive)
    s.shot("finished-after-refused-session-end")
    s.click(MAIN, "close_btn")
    check(s.wait_exit(proc, 5) == 0, "exit code after the install")
    calls = shutdown_reason_calls(trace)
    check(calls == [("create", SHUTDOWN_REASON), ("destroy", None)],
          "the shutdown reason was not registered at the start and withdrawn at the end: %s" % calls)
    check(duration > 1.5, "the big payload unpacks too fast (%.2f s) to end the session in the middle" % duration)

    for logoff in (False, True):
        what = "sign-out" if logoff else "shutdown"
        s.clean(folder)
        proc = s.launch_installer(exe)
        s.type_into(MAIN, "path_edit", folder)
        s.click(MAIN, "start_install_btn")
        s.wait_control(MAIN, "progress_val", "visible")
        answers = session_end(s, exe, "ask", logoff)
        check(answers.get(MAIN) == ["0"], "%s: the main window did not refuse during the install: %s" % (what, answers))
        # Called off: the install goes on.
        session_end(s, exe, "cancel", logoff)
        # A click whose question shows after the call-off was handled; 取消 lets the install go on.
        s.click(MAIN, "close_btn")
        check(s.box_text(ERROR_BOX) == CLOSE_QUESTION, "%s: close_btn after the call-off did not ask" % what)
        check(proc.poll() is None and "visible" in s.state(MAIN, "progress_val"),
              "%s: a session end that was called off ended the install" % what)
        s.click(ERROR_BOX, "cancel")
        s.wait_no_window(ERROR_BOX)
        session_end(s, exe, "end", logoff)
        t_end = time.monotonic()
        rc = s.wait_exit(proc, 5, "the installer (%s) after WM_ENDSESSION during the install" % what)
        on_disk = sum(len(files) for _, _, files in os.walk(s.unix_path(folder)))
        print("%s: ended %.2f s after WM_ENDSESSION with %d of %d files on disk, exit code %d"
              % (what, time.monotonic() - t_end, on_disk, total, rc))
        check(rc == 0, "%s: exit code %d" % (what, rc))
        check(on_disk < total, "%s: the install had finished before the session ended" % what)
    log = s.read_log(s.work)
    check(not log, "log records: %r" % log)
    s.clean(folder)


def second_start(s):
    """A second copy shows the first copy's window and ends with 0 at once, also when the
    first window was hidden by Alt+F4."""
    exe = s.copy_installer()
    first = s.launch_installer(exe)
    mains = s.windows(MAIN)
    t0 = time.monotonic()
    second = s.start(exe)
    rc = s.wait_exit(second, 10, "the second copy")
    print("second copy ended after %.2f s" % (time.monotonic() - t0))
    check(rc == 0, "the second copy ended with %d" % rc)
    check(len(s.windows(MAIN)) == len(mains) == 1, "more than one main window")
    check("topmost=0" in s.windows(MAIN)[0][1], "the first window was left topmost")
    check(first.poll() is None, "the first copy ended")

    # Alt+F4 on the (active) main window hides it; the process and the window go on.
    s.click(MAIN, "path_edit")
    s.key("alt+F4")
    s.wait_no_window(MAIN, 5000)
    all_mains = s.windows(MAIN)
    check(len(all_mains) == 1 and not all_mains[0][0], "Alt+F4 did not hide the main window: %s" % all_mains)
    check(first.poll() is None, "Alt+F4 ended the installer")
    s.shot("hidden-by-alt-f4")
    third = s.start(exe)
    rc = s.wait_exit(third, 10, "the third copy")
    check(rc == 0, "the third copy ended with %d" % rc)
    s.wait_window(MAIN, 5000)
    s.wait_control(MAIN, "start_install_btn", "visible", 5000)
    shown = s.windows(MAIN)
    check(len(shown) == 1 and shown[0][0], "the main window did not come back: %s" % shown)
    check("topmost=0" in shown[0][1], "the main window was left topmost: %s" % shown[0][1])
    s.shot("shown-again")
    confirm_close(s, first)


def product_running(s):
    """A process named KAVRO.EXE, from any folder: a notice, then the installer ends."""
    sleeper = os.path.join(s.work, "elsewhere", "KAVRO.EXE")
    os.makedirs(os.path.dirname(sleeper))
    shutil.copyfile(s.helper_exe, sleeper)
    s.start(sleeper, "sleep", "120")
    wait_for("the sleeper named KAVRO.EXE to run", lambda: s.pids("KAVRO.EXE"), 10)
    exe = s.copy_installer()
    proc = s.start(exe)
    check(s.box_text(SUCCESS_BOX) == PRODUCT_RUNNING, "the product-running notice has another text")
    check_box_tree(s, SUCCESS_BOX, PRODUCT_RUNNING)
    # While the notice is up, its owner is the installer's one main window (hidden ones
    # counted), and the check refused before anything after it ran: no folder was proposed.
    mains = s.windows(MAIN)
    check(len(mains) == 1, "not exactly one main window behind the notice: %s" % mains)
    check(s.text(MAIN, "path_edit") == "", "the install folder was proposed before the check refused")
    s.shot("product-running")
    s.click(SUCCESS_BOX, "ok")
    rc = s.wait_exit(proc, 5)
    check(rc == 0, "exit code %d" % rc)


def favorites_folder(s):
    """Started from a folder whose path holds \\Favorites\\: the error box, then the end."""
    exe = s.copy_installer("setup.exe", os.path.join(s.work, "Favorites", "downloads"))
    proc = s.start(exe)
    check(s.box_text(ERROR_BOX) == WRONG_LOCATION, "the run-location box has another text")
    s.shot("favorites")
    s.click(ERROR_BOX, "ok")
    rc = s.wait_exit(proc, 5)
    check(rc == 0, "exit code %d" % rc)
    # The marker is compared case-sensitively: a "favorites" folder is fine.
    exe = s.copy_installer("setup.exe", os.path.join(s.work, "favorites", "downloads"))
    proc = s.launch_installer(exe)
    check(not s.visible_window_exists(ERROR_BOX), "a lower-case favorites folder was refused")
    confirm_close(s, proc)


def missing_drive(s):
    """An empty path and a path on a drive that does not exist are refused; the setup page stays."""
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    # Enter in an empty field does nothing at all.
    s.type_into(MAIN, "path_edit", "")
    s.key("Return")
    # A key after Enter, handled after it: once the field shows it, Enter has had its effect.
    s.ui("keys", "x")
    seen = wait_for("the key typed after Enter in the empty field (or a box)",
                    lambda: (s.text(MAIN, "path_edit") == "x" or s.visible_window_exists(ERROR_BOX),
                             {"path_edit": s.text(MAIN, "path_edit"), "box": s.visible_window_exists(ERROR_BOX)}), 10)
    check(not seen["box"], "Enter in an empty path field started something")
    for text in ("", "Q:\\kavro", "kavro", "\\\\server\\share\\kavro"):
        s.type_into(MAIN, "path_edit", text)
        check(s.text(MAIN, "path_edit") == text, "the path field does not hold " + text)
        s.click(MAIN, "start_install_btn")
        check(s.box_text(ERROR_BOX) == NO_DRIVE, "no drive error for '%s'" % text)
        s.shot("no-drive")
        s.click(ERROR_BOX, "ok")
        s.wait_no_window(ERROR_BOX)
        s.wait_control(MAIN, "start_install_btn", "visible", 3000)
        check("visible" in s.state(MAIN, "path_edit"), "the setup page is gone")
        check(s.text(MAIN, "path_edit") == text, "the field text changed after the refusal")
    # Enter in the field with a missing drive is the start button.
    s.type_into(MAIN, "path_edit", "Q:\\kavro")
    s.key("Return")
    check(s.box_text(ERROR_BOX) == NO_DRIVE, "Enter in the path field did not start the install check")
    s.click(ERROR_BOX, "ok")
    s.wait_no_window(ERROR_BOX)
    s.shot("setup-page-after")
    confirm_close(s, proc)


def typing_after_box(s):
    """Keys typed with no click reach the path field again after a message box was answered
    and after another program had the foreground: the field the window counts as focused
    must really hold the keyboard focus."""
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    s.type_into(MAIN, "path_edit", "Q:\\kavro")
    s.key("Return")
    check(s.box_text(ERROR_BOX) == NO_DRIVE, "Enter did not bring the missing-drive box")
    s.click(ERROR_BOX, "ok")
    s.wait_no_window(ERROR_BOX)
    check("focused" in s.state(MAIN, "path_edit"), "the path field is no longer counted as focused")
    s.ui("keys", "2")
    s.shot("typed-after-box")
    got = s.text(MAIN, "path_edit")
    check(got == "Q:\\kavro2", "keys typed after the box gave the field %r" % got)

    other = s.start("notepad")
    s.wait_window("Notepad", 30000)
    s.ui("activate", "Notepad")
    s.ui("keys", "elsewhere")
    s.ui("activate", MAIN)
    s.ui("keys", "3")
    s.shot("typed-after-switching-back")
    got = s.text(MAIN, "path_edit")
    check(got == "Q:\\kavro23", "keys typed after switching back gave the field %r" % got)
    other.kill()
    other.wait()
    confirm_close(s, proc)

BROWSER = "#32770"


def browser_count(s):
    return len([w for w in s.windows(BROWSER) if w[0]])


def open_browser(s):
    """浏览, then the browser moved off the main window so that both stay reachable."""
    s.click(MAIN, "selected_path_btn")
    s.wait_window(BROWSER)
    s.ui("move", BROWSER, 0, 0)


def folder_browser(s):
    """The browser has no owner and the window stays usable: a second 浏览 opens no second
    browser; a folder picked after 立即安装 changes nothing and 立即体验 starts the product
    that was installed; confirming the close question while a browser is open ends the
    process within 5 s with 0."""
    folder = "C:\\kavro-browse"
    s.clean(folder)
    exe = s.copy_installer()
    proc = s.launch_installer(exe)

    # 浏览 opens the shell's browser with the installer's prompt and a field for typing a path;
    # cancelled, it leaves the field as it was.
    open_browser(s)
    children = s.ui("children", BROWSER)
    s.shot("browser")
    check("Static: 请选择要安装的路径" in children.splitlines(), "the browser lacks the prompt: %r" % children)
    check(any(line.startswith("Edit:") for line in children.splitlines()), "the browser has no path field")
    s.ui("activate", BROWSER)
    s.key("Escape")
    s.wait_no_window(BROWSER)
    check(s.text(MAIN, "path_edit") == DEFAULT_FOLDER, "a cancelled browser changed the field")

    # Before any install a pick lands in the field (the browser's OK takes its selection).
    open_browser(s)
    s.ui("activate", BROWSER)
    s.key("Return")
    s.wait_no_window(BROWSER)
    picked = s.text(MAIN, "path_edit")
    print("picked before the install: " + picked)
    check(picked != DEFAULT_FOLDER and picked.endswith("kavro"), "the browser's pick did not reach the field: " + picked)

    s.type_into(MAIN, "path_edit", folder)
    open_browser(s)
    s.click(MAIN, "selected_path_btn")
    # The install, started by the next click, is the barrier: a second browser would be open by
    # the time its finished page shows.
    s.click(MAIN, "start_install_btn")
    s.wait_control(MAIN, "start_exe_btn", "visible", 120000)
    s.shot("one-browser")
    check(browser_count(s) == 1, "a second click on 浏览 opened a second browser")
    s.ui("activate", BROWSER)
    s.key("Return")
    s.wait_no_window(BROWSER)
    # Tab on the main window is handled after the browser's call has returned: once the focus has
    # left 立即体验, whatever the pick did to the field is done.
    s.ui("activate", MAIN)
    s.key("Tab")
    wait_for("Tab to move the focus off 立即体验", lambda: ("focused" not in s.state(MAIN, "start_exe_btn"),
                                                      s.state(MAIN, "start_exe_btn")), 10)
    s.shot("finished-after-late-pick")
    got = s.text(MAIN, "path_edit")
    check(got == folder, "a pick after the install started changed the field to " + got)
    s.click(MAIN, "start_exe_btn")
    check(s.wait_exit(proc, 10) == 0, "exit code after start_exe_btn")
    s.wait_window("KavroDemoWnd", 15000)
    # The product fills its window a moment after showing it.
    shown = wait_for("the product's window to show its command line",
                     lambda: s.ui("child-text", "KavroDemoWnd", ok=False), 10)
    check((folder + "\\kavro.exe").lower() in shown.lower(), "not the installed product was started: " + shown)
    for pid in s.pids("kavro.exe"):
        s.helper("kill", str(pid))

    proc = s.launch_installer(exe)
    open_browser(s)
    s.click(MAIN, "close_btn")
    check(s.box_text(ERROR_BOX) == CLOSE_QUESTION, "the close question has another text")
    s.shot("close-question-with-browser")
    s.click(ERROR_BOX, "ok")
    t0 = time.monotonic()
    rc = s.wait_exit(proc, 5, "the installer with an open browser")
    print("ended %.2f s after the confirmed close, exit code %d" % (time.monotonic() - t0, rc))
    check(rc == 0, "exit code %d" % rc)
    check(not s.windows(BROWSER), "a browser is left")
    s.clean(folder)


def broken_skins(s):
    """A skin whose layouts cannot be built ends the installer with 0 and frees everything:
    the next start of a good installer shows its window."""
    check(s.zippack and os.path.exists(s.zippack), "the packer zippack is needed (--zippack)")
    password = os.path.join(s.tree, "resources", "secret", "skin.password")
    good_skin = os.path.join(s.source, "resources", "skin")

    def edit(name, old, new):
        def change(folder):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            check(old in text, "fixture: %r not in %s" % (old, name))
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace(old, new, 1))
        return change

    cases = [
        ("main-not-well-formed", edit("main.xml", "</Window>", "")),
        ("main-unknown-element", edit("main.xml", "<Container bkimage=\"bk/bg.png\">", "<Gizmo bkimage=\"bk/bg.png\">")),
        ("main-without-path-edit", edit("main.xml", 'name="path_edit"', 'name="path_field"')),
        ("main-without-tab", edit("main.xml", "<TabLayout name=\"childpage_tab\"", "<Container name=\"childpage_tab\"")),
        ("main-without-size", edit("main.xml", 'size="600,400" ', "")),
        ("main-missing", lambda folder: os.remove(os.path.join(folder, "main.xml"))),
        ("error-box-not-well-formed", edit("msgbox_err.xml", "</Window>", "")),
        ("error-box-without-ok", edit("msgbox_err.xml", 'name="ok"', 'name="yes"')),
        ("success-box-without-content", edit("msgbox_success.xml", 'name="content"', 'name="message"')),
        ("success-box-missing", lambda folder: os.remove(os.path.join(folder, "msgbox_success.xml"))),
    ]
    good = s.copy_installer("setup.exe", os.path.join(s.work, "good"))
    for name, change in cases:
        skin = os.path.join(s.work, "skin-" + name)
        shutil.copytree(good_skin, skin)
        change(skin)
        archive = skin + ".zip"
        subprocess.run([s.zippack, "skin", "--password-file", password, archive, skin], check=True,
                       stdout=subprocess.DEVNULL)
        exe = s.copy_installer("setup.exe", os.path.join(s.work, name))
        s.helper("res-replace", s.win_path(exe), "ZIPRES", "102", s.win_path(archive))
        t0 = time.monotonic()
        proc = s.start(exe)
        seen = []

        def ended():
            seen.extend(cls for cls in (MAIN, ERROR_BOX, SUCCESS_BOX) if s.visible_window_exists(cls))
            return proc.poll() is not None, {"exit code": proc.poll(), "windows seen": sorted(set(seen))}

        wait_for("the installer with the skin %s to end" % name, ended, 10, 0.1)
        rc = proc.returncode
        print("%-28s ended after %.2f s with exit code %d" % (name, time.monotonic() - t0, rc))
        check(rc == 0, "%s: exit code %d" % (name, rc))
        check(not seen, "%s: windows appeared: %s" % (name, sorted(set(seen))))
        check(not s.windows(MAIN), "%s: a hidden main window is left" % name)
        # Nothing of it is left to hand over to: a good installer starts normally.
        proc = s.launch_installer(good)
        if name == cases[0][0]:
            s.shot("good-installer-after-a-broken-skin")
        confirm_close(s, proc)


def drive_relative_folder(s):
    """"C:kavro-rel" passes the drive check and is installed under its full path: everything
    registered (uninstall entry, shortcuts) names the folder absolutely."""
    folder = "C:\\kavro-rel"
    s.clean(folder)
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    s.type_into(MAIN, "path_edit", "C:kavro-rel")
    install_and_wait_finished(s)
    s.shot("finished")
    s.check_payload_tree(folder)
    values = s.uninstall_values()
    check(values.get("UninstallString", ("",))[0].lower() == (folder + "\\unins000.exe").lower(),
          "UninstallString is %r" % (values.get("UninstallString"),))
    check(values.get("DisplayIcon", ("",))[0].lower() == (folder + "\\kavro.exe").lower(),
          "DisplayIcon is %r" % (values.get("DisplayIcon"),))
    folders = s.shell_folders()
    for link, target in ((folders["desktop"] + "\\Kavro.lnk", folder + "\\kavro.exe"),
                         (folders["startmenu"] + "\\kavro\\Kavro.lnk", folder + "\\kavro.exe"),
                         (folders["startmenu"] + "\\kavro\\卸载Kavro.lnk", folder + "\\unins000.exe")):
        got = s.helper("lnk-target", link).strip()
        check(got.lower() == target.lower(), "%s points at %s, not %s" % (link, got, target))
    s.click(MAIN, "close_btn")
    check(s.wait_exit(proc, 5) == 0, "exit code")
    s.clean(folder)


def quoted_uninstall_command(s):
    """A folder with a space: "UninstallString" is quoted (no "C:\\My.exe" can be run in its
    place); the next start proposes that folder again; the product's uninstaller finds its
    entry and removes everything. Bare entries of earlier installs still work."""
    folder = "C:\\My Apps\\kavro"
    s.clean(folder)
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    s.type_into(MAIN, "path_edit", folder)
    install_and_wait_finished(s)
    s.click(MAIN, "close_btn")
    check(s.wait_exit(proc, 5) == 0, "exit code")
    command = s.uninstall_values()["UninstallString"][0]
    check(command == '"%s\\unins000.exe"' % folder, "UninstallString is %s" % command)

    proc = s.launch_installer(exe)
    s.shot("proposes-the-quoted-folder")
    got = s.text(MAIN, "path_edit")
    check(got == folder, "the field proposes %s, not %s" % (got, folder))
    confirm_close(s, proc)

    rc, _ = s.wine(s.unix_path(folder + "\\unins000.exe"), "/SILENT")
    check(rc == 0, "the uninstaller ended with %d" % rc)
    check(s.uninstall_values() == {}, "the uninstaller left the quoted entry")
    check(not os.path.exists(s.unix_path(folder + "\\kavro.exe")), "kavro.exe left after the uninstall")

    # An entry written bare, as earlier builds did: still proposed, still removed.
    proc = s.launch_installer(exe)
    s.type_into(MAIN, "path_edit", folder)
    install_and_wait_finished(s)
    s.click(MAIN, "close_btn")
    check(s.wait_exit(proc, 5) == 0, "exit code")
    s.helper("reg-set", "UninstallString", folder + "\\unins000.exe")
    proc = s.launch_installer(exe)
    check(s.text(MAIN, "path_edit") == folder, "a bare entry no longer gives its folder")
    confirm_close(s, proc)
    rc, _ = s.wine(s.unix_path(folder + "\\unins000.exe"), "/SILENT")
    check(rc == 0 and s.uninstall_values() == {}, "the uninstaller did not remove a bare entry")
    s.clean(folder)


def expect_entry(s, folder, desktop_link):
    """The uninstall entry of an install into folder: exactly the values the installer's table
    gives for it (DisplayShortcut only with a desktop shortcut), each with its type and data,
    texts stored with their terminating NUL. Returns what was expected."""
    values = s.uninstall_values()
    expected = s.expected_entry(folder, desktop_link)
    check(set(values) == set(expected),
          "uninstall entry values: %s, not %s" % (sorted(values), sorted(expected)))
    for name, (kind, data) in expected.items():
        check(values[name][2] == kind, "%s is %s, not %s" % (name, values[name][2], kind))
        if kind == "REG_SZ":
            check(values[name][0].lower() == data.lower(), "%s = %s, not %s" % (name, values[name][0], data))
            check(values[name][1] == 2 * (len(values[name][0]) + 1), name + " stored without its terminating NUL")
        else:
            check(int(values[name][0]) == data, "%s = %s, not %d" % (name, values[name][0], data))
    return expected


def options_switched_off(s):
    """The options as a user sets them: desktop off gives no desktop shortcut and no
    "DisplayShortcut"; Start Menu off gives no Start Menu shortcuts; both off gives neither; the
    uninstall entry is complete in each case."""
    folder = "C:\\kavro-opts"
    exe = s.copy_installer()
    folders = s.shell_folders()
    desktop_link = folders["desktop"] + "\\Kavro.lnk"
    menu_links = [folders["startmenu"] + "\\kavro\\Kavro.lnk", folders["startmenu"] + "\\kavro\\卸载Kavro.lnk"]
    cases = [
        ("desktop-off", ["desktop_opt"], False, True),
        ("start-menu-off", ["start_menu_opt"], True, False),
        ("both-off", ["desktop_opt", "start_menu_opt"], False, False),
    ]
    for name, off, want_desktop, want_menu in cases:
        s.clean(folder)
        proc = s.launch_installer(exe)
        s.type_into(MAIN, "path_edit", folder)
        for opt in off:
            s.click(MAIN, opt)
            check("selected" not in s.state(MAIN, opt), "%s: %s still selected after a click" % (name, opt))
        s.shot(name)
        install_and_wait_finished(s)
        s.click(MAIN, "close_btn")
        check(s.wait_exit(proc, 5) == 0, "%s: exit code" % name)
        s.check_payload_tree(folder)
        check(os.path.exists(s.unix_path(desktop_link)) == want_desktop,
              "%s: the desktop shortcut %s" % (name, "is missing" if want_desktop else "was made"))
        for link in menu_links:
            check(os.path.exists(s.unix_path(link)) == want_menu,
                  "%s: %s %s" % (name, link, "is missing" if want_menu else "was made"))
        expect_entry(s, folder, desktop_link if want_desktop else None)
    s.clean(folder)


def start_menu_blocked(s):
    """A file named kavro where the Start Menu folder belongs: the install still completes and
    registers, the desktop shortcut is made, and the missing Start Menu shortcuts are logged."""
    folder = "C:\\kavro-blocked"
    s.clean(folder)
    folders = s.shell_folders()
    blocker = s.unix_path(folders["startmenu"] + "\\kavro")
    os.makedirs(os.path.dirname(blocker), exist_ok=True)
    with open(blocker, "w") as f:
        f.write("not a folder")
    try:
        exe = s.copy_installer()
        proc = s.launch_installer(exe)
        s.type_into(MAIN, "path_edit", folder)
        install_and_wait_finished(s)
        s.shot("finished-without-start-menu")
        s.click(MAIN, "close_btn")
        check(s.wait_exit(proc, 5) == 0, "exit code")
        s.check_payload_tree(folder)
        check(os.path.isfile(blocker), "the file in the way was replaced")
        desktop_link = folders["desktop"] + "\\Kavro.lnk"
        check(os.path.exists(s.unix_path(desktop_link)), "no desktop shortcut")
        expect_entry(s, folder, desktop_link)
        log = s.read_log(s.work)
        records = [r for r in (log or "").lstrip("\ufeff").split("\r\n") if r]
        check(len(records) == 1 and records[0].endswith("][.\\MainWnd 530]创建开始菜单快捷方式失败"),
              "log records: %r" % records)
    finally:
        os.remove(blocker)
    s.clean(folder)


def failing_install(s):
    """A payload file held open in the target folder: back on the setup page with the error
    and a log record; once the file is free, a second click installs."""
    folder = "C:\\kavro-held"
    s.clean(folder)
    os.makedirs(s.unix_path(folder), exist_ok=True)
    marker = os.path.join(s.work, "release")
    holder = s.start(s.helper_exe, "hold", folder + "\\kavro.exe", s.win_path(marker), "120")
    check(holder.stdout.readline().decode().strip() == "holding", "the helper could not hold kavro.exe")
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    s.type_into(MAIN, "path_edit", folder)
    s.click(MAIN, "start_install_btn")
    check(s.box_text(ERROR_BOX) == UNZIP_FAILED_512, "the failure box has another text")
    s.shot("install-failed")
    s.click(ERROR_BOX, "ok")
    s.wait_no_window(ERROR_BOX)
    s.wait_control(MAIN, "start_install_btn", "visible", 3000)
    s.shot("back-on-setup-page")
    log = s.read_log(s.work)
    check(log is not None, "no log.txt beside the installer")
    records = [r for r in log.lstrip("\ufeff").split("\r\n") if r]
    # The worker's record of the extraction, then the window's record of the outcome.
    check(len(records) == 2, "not the two failure records in log.txt: %r" % log)
    check(records[0].endswith("][.\\MainWnd 457]安装包解压失败,err=512"), "worker record: %r" % records[0])
    check(records[1].endswith("][.\\MainWnd 389]安装失败wParam=5,lParam=512"), "window record: %r" % records[1])

    open(marker, "w").close()
    check(s.wait_exit(holder, 10, "the file holder") == 0, "the file holder failed")
    install_and_wait_finished(s)
    s.shot("second-click-installed")
    s.check_payload_tree(folder)
    s.click(MAIN, "close_btn")
    check(s.wait_exit(proc, 5) == 0, "exit code after the second install")
    s.clean(folder)


def planted_links(s):
    """Links that a standard user planted before the administrator runs the installer: log.txt
    beside the installer leading to another file, the proposed folder made as a link to a folder
    of the user's, and a folder inside a typed install folder made as a link. Nothing is written
    through any of them; a folder the user types may itself be a link (the user chose it)."""
    elsewhere, typed, chosen = "C:\\elsewhere", "C:\\kavro-typed", "C:\\kavro-chosen"
    links = [s.unix_path(p) for p in (DEFAULT_FOLDER, typed + "\\drivers", chosen)]
    def unplant():
        # Removed by the Unix side: Wine's own removal of a link acts on what it leads to.
        for link in links + [os.path.join(s.work, "log.txt")]:
            if os.path.islink(link):
                os.unlink(link)
    unplant()
    s.clean(DEFAULT_FOLDER, elsewhere, typed)
    os.makedirs(s.unix_path(elsewhere))
    os.makedirs(s.unix_path(typed))
    for link in links:
        os.symlink(s.unix_path(elsewhere), link)
    exe = s.copy_installer()
    victim = os.path.join(s.work, "victim.txt")
    with open(victim, "wb") as f:
        f.write(b"the user's own file")
    os.symlink("victim.txt", os.path.join(s.work, "log.txt"))
    try:
        proc = s.launch_installer(exe)
        check(s.text(MAIN, "path_edit") == DEFAULT_FOLDER, "default folder is not " + DEFAULT_FOLDER)
        s.click(MAIN, "start_install_btn")
        check(s.box_text(ERROR_BOX) == UNZIP_FAILED_512, "the proposed folder's link: the box has another text")
        s.shot("proposed-folder-is-a-link")
        s.click(ERROR_BOX, "ok")
        s.wait_no_window(ERROR_BOX)
        check(os.listdir(s.unix_path(elsewhere)) == [], "written through the proposed folder's link: %r"
              % os.listdir(s.unix_path(elsewhere)))
        with open(victim, "rb") as f:
            check(f.read() == b"the user's own file", "the log was written through its link")
        check(os.path.islink(os.path.join(s.work, "log.txt")), "the log's link was replaced")
        os.unlink(os.path.join(s.work, "log.txt"))

        s.type_into(MAIN, "path_edit", typed)
        s.click(MAIN, "start_install_btn")
        check(s.box_text(ERROR_BOX) == UNZIP_FAILED_512, "the inner folder's link: the box has another text")
        s.click(ERROR_BOX, "ok")
        s.wait_no_window(ERROR_BOX)
        check(os.listdir(s.unix_path(elsewhere)) == [], "written through a link inside the folder")
        records = [r for r in s.read_log(s.work).lstrip("\ufeff").split("\r\n") if r]
        check(len(records) == 3, "not the three failure records in log.txt: %r" % records)
        check(records[0].endswith("][.\\MainWnd 457]安装包解压失败,err=512"), "worker record: %r" % records[0])
        check(records[1].endswith("][.\\MainWnd 471]拒绝经由链接写入:" + typed + "\\drivers"),
              "the record of the refused link: %r" % records[1])
        check(records[2].endswith("][.\\MainWnd 389]安装失败wParam=5,lParam=512"), "window record: %r" % records[2])

        s.type_into(MAIN, "path_edit", chosen)
        install_and_wait_finished(s)
        s.shot("chosen-link-installed")
        s.check_payload_tree(elsewhere)
        s.click(MAIN, "close_btn")
        check(s.wait_exit(proc, 5) == 0, "exit code after the install")
    finally:
        unplant()
    s.clean(DEFAULT_FOLDER, elsewhere, typed)


def no_skin_resource(s):
    """Without the skin resource the installer ends with 0 at once: no window, no log record."""
    exe = s.copy_installer()
    rename_resource_type(exe, "ZIPRES", "ZIPREX")
    t0 = time.monotonic()
    proc = s.start(exe)
    seen = []

    def ended():
        seen.extend(cls for cls in (MAIN, ERROR_BOX, SUCCESS_BOX) if s.windows(cls))
        return proc.poll() is not None, {"exit code": proc.poll(), "windows seen": sorted(set(seen))}

    wait_for("the installer without its skin resource to end", ended, 10)
    rc = proc.returncode
    print("ended after %.2f s with exit code %d" % (time.monotonic() - t0, rc))
    check(rc == 0, "exit code %d" % rc)
    check(not seen, "windows appeared: %s" % sorted(set(seen)))
    log = s.read_log(s.work)
    check(not log, "log record written: %r" % log)
    s.shot("nothing-shown")


# ---------------------------------------------------------------------------- keyboard and readers

SETUP_TAB_ORDER = ["path_edit", "selected_path_btn", "desktop_opt", "start_menu_opt", "start_install_btn",
                   "min_btn", "close_btn"]


def focus_is(s, window, name):
    """The toolkit's focus is on the control, and a reader is told the same."""
    s.wait_control(window, name, "focused", 3000)
    focused = [n for n in SETUP_TAB_ORDER + ["start_exe_btn", "ok", "cancel"]
               if s.ui("state", window, n, ok=False)[0] and "focused" in s.state(window, n)]
    check(focused == [name], "focused controls: %s, not %s" % (focused, name))


def keyboard_install(s):
    """The whole install with the keyboard alone: Tab and Shift+Tab walk the setup page in
    reading order with a visible mark, Space toggles an option and presses a button, the exit
    question starts on 取消 (Enter keeps the installer, so does Esc), Enter on 立即安装 installs,
    the finished page starts focused on 立即体验 and Enter there starts the product."""
    s.clean(DEFAULT_FOLDER)
    exe = s.copy_installer()
    proc = s.launch_installer(exe)
    s.shot("before-any-key")
    for name in SETUP_TAB_ORDER:
        s.key("Tab")
        focus_is(s, MAIN, name)
        s.shot("focus-" + name)
    s.key("Tab")
    focus_is(s, MAIN, "path_edit")  # round again
    acc = s.ui("acc-focus", MAIN)
    check("\t安装位置\t" in acc, "a reader is not told that the path field has the focus: " + acc)
    for name in reversed(SETUP_TAB_ORDER):
        s.key("shift+Tab")
        focus_is(s, MAIN, name)

    # Space: the start menu option off and on again, the desktop option off for the install.
    for name in ("desktop_opt", "start_menu_opt"):
        while "focused" not in s.state(MAIN, name):
            s.key("Tab")
        s.key("space")
        s.wait_control(MAIN, name, "unselected", 3000)
        s.shot("space-" + name)
    s.key("space")
    s.wait_control(MAIN, "start_menu_opt", "selected", 3000)

    # The exit question from close_btn: focus on 取消, so Enter keeps the installer.
    for _ in range(3):
        s.key("Tab")
    focus_is(s, MAIN, "close_btn")
    s.key("space")
    check(s.box_text(ERROR_BOX) == CLOSE_QUESTION, "Space on close_btn did not ask the exit question")
    focus_is(s, ERROR_BOX, "cancel")
    s.shot("question-focus-cancel")
    s.key("Return")
    s.wait_no_window(ERROR_BOX)
    # Enter presses the focused close_btn; Tab walks the box; Esc answers 取消.
    focus_is(s, MAIN, "close_btn")
    s.key("Return")
    check(s.box_text(ERROR_BOX) == CLOSE_QUESTION, "Enter on close_btn did not ask the exit question")
    # The question came from a key after the first Enter: that Enter has been handled in full.
    check(proc.poll() is None, "Enter in the exit question ended the installer")
    s.key("Tab")
    focus_is(s, ERROR_BOX, "ok")
    s.shot("question-focus-ok")
    s.key("Tab")
    focus_is(s, ERROR_BOX, "cancel")
    s.key("Escape")
    s.wait_no_window(ERROR_BOX)

    s.key("shift+Tab")
    s.key("shift+Tab")
    focus_is(s, MAIN, "start_install_btn")
    # The focus moved by keys after Esc: Esc has been handled in full.
    check(proc.poll() is None, "Esc in the exit question ended the installer")
    s.key("Return")
    s.wait_control(MAIN, "start_exe_btn", "visible", 120000)
    focus_is(s, MAIN, "start_exe_btn")
    s.shot("finished-focus-start_exe_btn")
    folders = s.shell_folders()
    check(not os.path.exists(s.unix_path(folders["desktop"] + "\\Kavro.lnk")),
          "the desktop shortcut was made although Space turned its option off")
    check(os.path.exists(s.unix_path(folders["startmenu"] + "\\kavro\\Kavro.lnk")),
          "the Start Menu shortcut is missing although its option was turned on again")
    s.key("Return")
    rc = s.wait_exit(proc, 10)
    check(rc == 0, "exit code %d after Enter on start_exe_btn" % rc)
    s.wait_window("KavroDemoWnd", 15000)
    for pid in s.pids("kavro.exe"):
        s.helper("kill", str(pid))
    s.clean(DEFAULT_FOLDER)


def by_name(tree):
    return {item["name"]: item for item in tree[1:] if item["role"] != "grouping"}


# The main window's pages as a reader meets them: each a group named by its heading, holding the
# page's controls (the finished page's picture has no name).
MAIN_PAGES = [
    ("安装位置", ["安装位置", "安装位置", "浏览", "创建桌面快捷方式", "添加到开始菜单", "立即安装"]),
    ("正在安装，请稍候…", ["正在安装，请稍候…", "正在解压文件并完成系统设置，这通常只需几秒钟。", "安装进度"]),
    ("安装完成", ["", "安装完成", "Kavro加速器已成功安装到您的电脑。", "立即体验"]),
]
MAIN_OUTSIDE_PAGES = ["", "安装向导-Kavro加速器", "Kavro加速器", "稳定、快速、安全的网络加速体验", "最小化", "关闭"]


def check_pages(tree, shown):
    """The main window's children are the controls outside the pages and the pages, in that
    order; each page holds its own controls and lies where they are; only `shown` is visible."""
    top = [i for i in tree[1:] if i["parent"] == ""]
    outside = [i["name"] for i in top if i["role"] != "grouping"]
    check(outside == MAIN_OUTSIDE_PAGES, "the window's own children: %s" % outside)
    groups = [i for i in top if i["role"] == "grouping"]
    check([g["name"] for g in groups] == [p for p, _ in MAIN_PAGES],
          "the pages are not groups named by their headings: %s" % [(g["name"], g["role"]) for g in top])
    for group, (page, controls) in zip(groups, MAIN_PAGES):
        states = {"invisible"} if page != shown else set()
        check(group["states"] == states, "page %s has the states %s" % (page, sorted(group["states"])))
        inside = [i for i in tree if i["parent"] == group["id"]]
        check([i["name"] for i in inside] == controls, "page %s holds %s" % (page, [i["name"] for i in inside]))
        gx, gy, gw, gh = group["rect"]
        for i in inside:
            x, y, w, h = i["rect"]
            check(page != shown or (gx <= x and gy <= y and x + w <= gx + gw and y + h <= gy + gh),
                  "%s of page %s lies outside it: %s in %s" % (i["name"], page, i["rect"], group["rect"]))
            check(page == shown or "invisible" in i["states"], "%s of hidden page %s is visible" % (i["name"], page))
    check(len(tree) == 1 + len(top) + sum(len(c) for _, c in MAIN_PAGES), "items beyond the pages: %s" % tree)


def check_item(tree, name, role, states, value=None):
    items = by_name(tree)
    check(name in items, "no accessible child named %s: %s" % (name, sorted(items)))
    item = items[name]
    check(item["role"] == role, "%s has the role %s, not %s" % (name, item["role"], role))
    check(item["states"] == set(states), "%s has the states %s, not %s" % (name, sorted(item["states"]), sorted(states)))
    if value is not None:
        check(item["value"] == value, "%s has the value %r, not %r" % (name, item["value"], value))
    return item


def check_box_tree(s, box, text):
    tree = s.acc_tree(box)
    root = tree[0]
    check(root["role"] == "alert" and root["name"] == text, "the box is not an alert named by its text: %s" % root)
    check_item(tree, text, "statictext", {"readonly"})
    check_item(tree, "确定", "pushbutton", {"focusable"})
    check_item(tree, "取消", "pushbutton", {"focusable", "focused"})
    check(any(i["role"] == "graphic" for i in tree[1:]), "the box's pictures are not graphics")


def accessible_install(s):
    """A reader outside the process: names, roles, states, values and places of every page and
    of the exit question, and the events of a whole install (focus, option state, progress,
    pages, the box as an alert)."""
    s.clean(DEFAULT_FOLDER)
    exe = s.copy_installer()
    s.ui("events-start")
    proc = s.launch_installer(exe)
    tree = s.acc_tree(MAIN)
    check(tree[0]["role"] == "client" and tree[0]["name"] == "安装向导-Kavro加速器", "window: %s" % tree[0])
    check_pages(tree, "安装位置")
    focusable = {"focusable"}
    hidden_button = {"focusable", "invisible"}
    check_item(tree, "安装位置", "text", focusable, DEFAULT_FOLDER)
    check_item(tree, "浏览", "pushbutton", focusable)
    check_item(tree, "创建桌面快捷方式", "checkbutton", {"focusable", "checked"})
    check_item(tree, "添加到开始菜单", "checkbutton", {"focusable", "checked"})
    install = check_item(tree, "立即安装", "pushbutton", focusable)
    check_item(tree, "最小化", "pushbutton", focusable)
    check_item(tree, "关闭", "pushbutton", focusable)
    check_item(tree, "安装向导-Kavro加速器", "statictext", {"readonly"})
    check_item(tree, "安装进度", "progressbar", {"invisible"})
    check_item(tree, "立即体验", "pushbutton", hidden_button)
    check_item(tree, "安装完成", "statictext", {"readonly", "invisible"})
    check(any(i["role"] == "graphic" and "invisible" not in i["states"] for i in tree[1:]), "no visible graphic")
    x, y, w, h = install["rect"]
    check(s.ui("rect", MAIN, "start_install_btn") == "%d,%d,%d,%d" % (x, y, x + w, y + h),
          "立即安装 is not where the locator puts start_install_btn")

    s.ui("acc-click", MAIN, "关闭")
    check(s.box_text(ERROR_BOX) == CLOSE_QUESTION, "关闭 found through the tree did not ask")
    check_box_tree(s, ERROR_BOX, CLOSE_QUESTION)
    s.key("Escape")
    s.wait_no_window(ERROR_BOX)

    s.ui("acc-click", MAIN, "创建桌面快捷方式")
    s.wait_control(MAIN, "desktop_opt", "unselected", 3000)
    check_item(s.acc_tree(MAIN), "创建桌面快捷方式", "checkbutton", {"focusable", "focused"})
    s.ui("acc-click", MAIN, "创建桌面快捷方式")
    s.wait_control(MAIN, "desktop_opt", "selected", 3000)

    s.ui("acc-click", MAIN, "立即安装")
    s.wait_control(MAIN, "start_exe_btn", "visible", 120000)
    s.wait_control(MAIN, "start_exe_btn", "focused", 3000)
    tree = s.acc_tree(MAIN)
    with open(os.path.join(s.work, "tree.txt"), "w") as f:
        for item in tree:
            f.write("%s\n" % item)
    check_pages(tree, "安装完成")
    check_item(tree, "立即体验", "pushbutton", {"focusable", "focused"})
    check_item(tree, "立即安装", "pushbutton", hidden_button)
    check_item(tree, "安装位置", "text", hidden_button, DEFAULT_FOLDER)
    check_item(tree, "安装进度", "progressbar", {"invisible"}, "100%")
    check_item(tree, "安装完成", "statictext", {"readonly"})

    # The barrier for the reader: Tab's focus event is raised after every event of the install
    # and reaches the reader after them.
    events = s.acc_events()
    before_tab = len(events)
    s.key("Tab")

    def tab_seen():
        events.extend(s.acc_events())
        later = [(e["event"], e.get("name")) for e in events[before_tab:]]
        return any(k == "focus" and n != "立即体验" for k, n in later), later

    wait_for("the reader's focus event of Tab on the finished page", tab_seen, 10)
    s.ui("events-stop")
    with open(os.path.join(s.work, "events.txt"), "w") as f:
        for e in events:
            f.write("%s\n" % e)
    kinds = [(e["event"], e["window"], e.get("name")) for e in events]
    print("%d reader events, %d of them progress values" % (len(events), sum(1 for k in kinds if k[0] == "value")))

    def of(event, name=None, window=MAIN):
        return [e for e in events if e["event"] == event and e["window"] == window and
                (name is None or e.get("name") == name)]

    alerts = of("alert", None, ERROR_BOX)
    check(len(alerts) == 1 and alerts[0]["name"] == CLOSE_QUESTION and alerts[0]["role"] == "alert",
          "the exit question was not announced once as an alert: %s" % alerts)
    check(of("focus", "取消", ERROR_BOX), "no focus event for 取消 in the box")
    check(of("focus", "立即体验"), "no focus event for 立即体验 on the finished page")
    option = [("checked" in e["states"]) for e in of("state", "创建桌面快捷方式")]
    check(option == [False, True], "the desktop option's state events: %s" % option)
    # A value event per move of the bar: the start, every tick while the worker runs, the end. The
    # value is read when the event reaches the reader, not when it was raised (under load the bar
    # has moved on, and a read waiting on the installer lets later events be read first), so only
    # the last event's value is fixed: the full bar.
    values = [e["value"] for e in of("value", "安装进度")]
    check(len(values) >= 2, "the progress bar's moves were not announced: %s" % values)
    numbers = [int(v.rstrip("%")) for v in values if v.endswith("%") and v.rstrip("%").isdigit()]
    check(len(numbers) == len(values) and all(1 <= n <= 100 for n in numbers), "progress values: %s" % values)
    check(numbers[-1] == 100, "the last progress value is not 100%%: %s" % values)
    # Each page is announced by its name as a group when it is shown, and on the finished page the
    # focus lands on its button after that.
    pages = [(e["name"], e["role"]) for e in of("show")]
    check(pages == [("正在安装，请稍候…", "grouping"), ("安装完成", "grouping")],
          "not one page-shown event, by name, each for the progress and the finished page: %s" % kinds)
    order = [k[0] for k in kinds if k[0] in ("show", "value")]
    check(order[-1] == "value" and order.count("show") == 2 and order.index("show") > 0,
          "the events do not come in the order of the install: %s" % order)
    shown = kinds.index(("show", MAIN, "安装完成"))
    check(("focus", MAIN, "立即体验") in kinds[shown:], "the finished page's focus did not follow its name: %s" % kinds)
    # A reader finds a control of a page in that page's group, and says the group with it; the
    # controls outside the pages it finds in the window.
    holders = {(e["event"], e.get("name")): e["in"] for e in events if e["window"] == MAIN}
    expected = {("focus", "立即安装"): "安装位置", ("state", "创建桌面快捷方式"): "安装位置",
                ("value", "安装进度"): "正在安装，请稍候…", ("focus", "立即体验"): "安装完成",
                ("focus", "最小化"): "安装向导-Kavro加速器"}
    found = {k: holders.get(k) for k in expected}
    check(found == expected, "what a reader finds the controls in: %s" % found)

    s.click(MAIN, "close_btn")
    check(s.wait_exit(proc, 5) == 0, "exit code after close_btn on the finished page")
    s.clean(DEFAULT_FOLDER)


# Names of the product's own files and folders in several scripts (the demo product beside them).
SCRIPT_NAMES = ["文档/使用说明.txt", "文档/驱动程序说明/安装.txt", "ドキュメント/はじめに.txt",
                "設定ファイル.ini", "café crème/résumé.txt", "Übersicht.dat", "空文件夹/"]


def make_names_payload(s):
    """The demo product plus files and folders named in Chinese, Japanese and accented Latin,
    with the uninstaller's list of them, packed by the build's packer into a copy of setup.exe."""
    check(s.zippack and os.path.exists(s.zippack), "the packer zippack is needed (--zippack)")
    tree = os.path.join(s.work, "names-tree")
    shutil.copytree(os.path.join(s.tree, "resources", "payload"), tree)
    for name in SCRIPT_NAMES:
        path = os.path.join(tree, *name.rstrip("/").split("/"))
        if name.endswith("/"):
            os.makedirs(path)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(("%s\r\n" % name).encode("utf-8") * 40)
    entries = []
    for folder, dirs, files in os.walk(tree):
        rel = os.path.relpath(folder, tree).replace(os.sep, "/")
        if rel != ".":
            entries.append(rel + "/")
        entries += [n if rel == "." else rel + "/" + n for n in files]
    with open(os.path.join(tree, "unins000.dat"), "w", encoding="utf-8", newline="") as out:
        out.write("; Kavro uninstall list 1\r\n" + "\r\n".join(sorted(entries)) + "\r\n")
    archive = os.path.join(s.work, "names.zip")
    subprocess.run([s.zippack, "payload", archive, tree], check=True, stdout=subprocess.DEVNULL)
    exe = s.copy_installer("setup.exe", os.path.join(s.work, "names"))
    s.helper("res-replace", s.win_path(exe), "ZIPINSTALL", "109", s.win_path(archive))
    return exe, archive, tree


def tree_names(root):
    """Every file and folder below root, relative, folders ending in "/"."""
    out = set()
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel != ".":
            out.add(rel + "/")
        out |= {n if rel == "." else rel + "/" + n for n in files}
    return out


def payload_names(s):
    """A product whose files and folders have names in Chinese, Japanese and accented Latin
    installs with exactly those names under the ANSI code pages 936 and 1252, the extraction
    checker makes the same tree of the installer's payload, and the product's uninstaller
    removes them all again."""
    exe, archive, tree = make_names_payload(s)
    expected = tree_names(tree)
    base_env = dict(s.env)
    locales = {936: {"LC_ALL": "zh_CN.UTF-8", "LOCPATH": os.path.join(s.tree, "locale")},
               1252: {"LC_ALL": "C.UTF-8"}}
    for codepage, settings in locales.items():
        s.env = dict(base_env, **settings)
        try:
            _, shown = s.wine(os.path.join(s.bin, "unzip-check.exe"), "--codepage")
            check(shown.strip() == str(codepage), "the installer's processes run under code page %s, not %d"
                  % (shown.strip(), codepage))
            folder = "C:\\kavro-names-%d" % codepage
            s.clean(folder)
            proc = s.launch_installer(exe)
            s.type_into(MAIN, "path_edit", folder)
            check(s.text(MAIN, "path_edit") == folder, "typing into the path field failed")
            install_and_wait_finished(s)
            s.shot("finished-page-cp%d" % codepage)
            installed = tree_names(s.unix_path(folder)) - {"channel.ini"}
            check(installed == expected, "code page %d: installed %s, expected %s" % (
                codepage, sorted(installed ^ expected), "the payload's names"))
            s.check_payload_tree(folder, archive)
            print("code page %d: %d names installed as packed, %d of them not plain ASCII" % (
                codepage, len(installed), sum(1 for n in installed if not n.isascii())))
            s.click(MAIN, "close_btn")
            check(s.wait_exit(proc, 5) == 0, "the installer did not end with 0 after close_btn")

            # The extraction checker, on the same installer, agrees name for name.
            checked = os.path.join(s.work, "checked-%d" % codepage)
            rc, out = s.wine(os.path.join(s.bin, "unzip-check.exe"), "--setup", s.win_path(exe),
                             s.win_path(checked))
            check(rc == 0 and out.strip() == "0", "unzip-check --setup printed %r (%d)" % (out.strip(), rc))
            check(tree_names(checked) == expected, "unzip-check made other names: %s" % sorted(
                tree_names(checked) ^ expected))

            rc, _ = s.wine(s.unix_path(folder + "\\unins000.exe"), "/SILENT", timeout=s.start_ms / 1000 + 60)
            check(rc == 0, "the uninstaller ended with %d" % rc)
            left = tree_names(s.unix_path(folder)) if os.path.isdir(s.unix_path(folder)) else set()
            # A running uninstaller may only be able to schedule its own removal.
            left = (left & expected) - {"unins000.exe"}
            check(not left, "left after the uninstall: %s" % sorted(left))
            check(s.uninstall_values() == {}, "the uninstall entry is left after the uninstall")
        finally:
            s.env = base_env
        s.clean(folder)


SCENARIOS = {
    "fresh_install": fresh_install,
    "tagged_name": tagged_name,
    "earlier_install_folder": earlier_install_folder,
    "close_question": close_question,
    "close_during_install": close_during_install,
    "session_end_outside_install": session_end_outside_install,
    "session_end_during_install": session_end_during_install,
    "second_start": second_start,
    "product_running": product_running,
    "favorites_folder": favorites_folder,
    "missing_drive": missing_drive,
    "failing_install": failing_install,
    "planted_links": planted_links,
    "typing_after_box": typing_after_box,
    "folder_browser": folder_browser,
    "broken_skins": broken_skins,
    "drive_relative_folder": drive_relative_folder,
    "quoted_uninstall_command": quoted_uninstall_command,
    "options_switched_off": options_switched_off,
    "start_menu_blocked": start_menu_blocked,
    "no_skin_resource": no_skin_resource,
    "keyboard_install": keyboard_install,
    "accessible_install": accessible_install,
    "payload_names": payload_names,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--zippack")
    ap.add_argument("--tools-tree", help="build tree of uidriver.exe and e2e_helper.exe (default: --tree)")
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    a = ap.parse_args()
    s = Session(a.source, a.tree, a.scenario, a.zippack, a.tools_tree)
    try:
        SCENARIOS[a.scenario](s)
    except Failure as e:
        try:
            print("screenshot at the failure: " + s.shot("FAILED"))
        except Exception:
            pass
        print("FAILED: %s" % e)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        s.close()
    print("passed; screenshots in " + s.shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
