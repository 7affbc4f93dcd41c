// bench-launch: starts a windowed program and measures it from outside, on the Windows side,
// so that one clock measures the installer and the floor alike.
//
//   bench-launch startup RUNS [--edit-text] EXE [ARGS...]
//       Starts EXE RUNS times (after one start that is not counted) and times each start from
//       CreateProcess until a window of the process answers the toolkit's locator query for
//       "path_edit" (and, with --edit-text, until the window's native edit field holds text:
//       the installer fills it at "windowinit"). One second later it reads the process's
//       working set (the figure at rest), then ends the process.
//   bench-launch paint RUNS SETUP [ARGS...] -- FLOOR [ARGS...]
//       The first complete picture, as the user sees it: starts SETUP and FLOOR in turn (one
//       uncounted start of each, then RUNS starts of each, interleaved) and times each start
//       from CreateProcess until the screen shows, in the window's rectangle, the picture the
//       window settles on. The settled picture is read in the uncounted start, after the window
//       has been ready (SETUP: the path field holds text; FLOOR: it answers for "path_edit")
//       and then idle for a second; a blinking caret gives it more than one settled state, and
//       any of them counts. Pixels are read from the screen (the X server's picture under Wine,
//       not the process's own window surface) and compared exactly, colour bytes only.
//   bench-launch grab X Y WIDTH HEIGHT FILE
//       Writes that rectangle of the screen, read as above, to FILE (binary PPM).
//   bench-launch install FOLDER EXE
//       Starts EXE, waits as above, reads the working set at rest on the setup page, types
//       FOLDER into the path field, makes sure both shortcut options are selected, clicks
//       "start_install_btn" and samples the process's working set every millisecond until the
//       finished page shows ("start_exe_btn" visible). Fails when a message box appears.
//
// Every figure is printed as "name: value". Before every start, copies of EXE still running
// (by file name) and any other installer showing its window are ended, and the installer's
// single-instance object must be free, so each start finds a clean state. A program that ends before it is
// ready is reported with its exit code and what it met: the installer's single-instance object,
// another installer's window (a second copy hands over to it and ends with 0), the product.
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "WindowDriver.h"
#include "install/ProductNames.h"
#include "toolkit/images/PaintBuffer.h"
#include "toolkit/window/ControlLocator.h"

namespace {

const DWORD kReadyTimeoutMs = 60000;
const DWORD kInstallTimeoutMs = 900000;
const DWORD kSettleMs = 1000;

std::wstring Lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::wstring BaseName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring DirName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring Quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// The file name of the process `pid`; empty when it is gone.
std::wstring ProcessName(DWORD pid) {
    for (const TProcessEntry& p : ListProcesses())
        if (p.pid == pid) return p.exe;
    return std::wstring();
}

// What a start of the installer meets in other processes. A copy that finds the single-instance
// object and another installer's main window hands over to that window and ends with exit
// code 0; one that finds the product running shows a box and closes.
struct Surroundings {
    bool guard = false;   // the single-instance object exists
    DWORD windowPid = 0;  // owner of another installer's main window; 0 when there is none
    std::wstring windowOwner;
    bool product = false;

    std::string Describe() const {
        char window[192] = "no other installer's window";
        if (windowPid)
            std::snprintf(window, sizeof(window), "another installer's window (pid %lu, %ls)", windowPid,
                          windowOwner.c_str());
        char text[384];
        std::snprintf(text, sizeof(text), "single-instance object %s, %s, %ls %s",
                      guard ? "present" : "absent", window, kProductExeName,
                      product ? "running" : "not running");
        return text;
    }
};

// `self` is the started copy: its own window does not count.
Surroundings LookAround(DWORD self) {
    Surroundings s;
    if (HANDLE guard = ::OpenSemaphoreA(SYNCHRONIZE, FALSE, kSingleInstanceName)) {
        s.guard = true;
        ::CloseHandle(guard);
    }
    // The installer's own lookup: the first top-level window of that class and title.
    if (HWND w = ::FindWindowW(kMainWindowClass, kMainWindowTitle)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid && pid != self) {
            s.windowPid = pid;
            s.windowOwner = ProcessName(pid);
        }
    }
    for (const TProcessEntry& p : ListProcesses())
        if (_wcsicmp(p.exe.c_str(), kProductExeName) == 0) s.product = true;
    return s;
}

// Ends every process whose file name is `exeName`, except this one, and waits for each.
int EndLeftovers(const std::wstring& exeName) {
    int ended = 0;
    const std::wstring wanted = Lower(exeName);
    for (const TProcessEntry& pe : ListProcesses()) {
        if (pe.pid == ::GetCurrentProcessId()) continue;
        if (Lower(pe.exe) != wanted) continue;
        HANDLE p = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.pid);
        if (!p) continue;
        ::TerminateProcess(p, 0);
        ::WaitForSingleObject(p, 10000);
        ::CloseHandle(p);
        ++ended;
    }
    return ended;
}

// Ends every other installer whose main window is up, whatever its file name: the growth runs
// start copies of one program under a name per payload, which EndLeftovers does not match, and
// a copy left running would take the next start's hand-over. Waits for each.
int EndOtherInstallers() {
    int ended = 0;
    for (int round = 0; round < 16; ++round) {
        HWND w = ::FindWindowW(kMainWindowClass, kMainWindowTitle);
        if (!w) break;
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        HANDLE p = pid && pid != ::GetCurrentProcessId()
                       ? ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)
                       : nullptr;
        if (!p) {
            std::fprintf(stderr, "bench-launch: cannot end the installer that shows a window (pid %lu)\n",
                         pid);
            break;
        }
        ::TerminateProcess(p, 0);
        const bool gone = ::WaitForSingleObject(p, 30000) == WAIT_OBJECT_0;
        ::CloseHandle(p);
        if (!gone) {
            std::fprintf(stderr, "bench-launch: the installer %lu had not ended 30 s after it was ended\n",
                         pid);
            break;
        }
        ++ended;
    }
    return ended;
}

// Waits until no process holds the single-instance object, at most `limitMs`: 0 when it was free
// at once, the time waited, or -1 when it is still held.
double WaitGuardFree(DWORD limitMs) {
    const double t0 = bench::NowMs();
    for (bool first = true;; first = false) {
        HANDLE guard = ::OpenSemaphoreA(SYNCHRONIZE, FALSE, kSingleInstanceName);
        if (!guard) return first ? 0 : bench::NowMs() - t0;
        ::CloseHandle(guard);
        if (bench::NowMs() - t0 > limitMs) return -1;
        ::Sleep(10);
    }
}

struct Started {
    PROCESS_INFORMATION pi = {};
    double startMs = 0;
    std::wstring name;
    int leftoversEnded = 0;  // copies of the same file ended just before the start
    int othersEnded = 0;     // other installers ended just before the start
    Surroundings before;     // what the start met
};

// Makes a clean state for a start of `exe`: its leftover copies and any other installer ended,
// and the single-instance object free (it goes with the last process that holds it, which can
// outlive the end of a copy's window for a moment). Notes what it did for the report.
Started Prepare(const std::wstring& exe) {
    Started s;
    s.name = BaseName(exe);
    s.leftoversEnded = EndLeftovers(s.name);
    s.othersEnded = EndOtherInstallers();
    if (s.leftoversEnded || s.othersEnded)
        std::fprintf(stderr, "bench-launch: ended %d leftover copies and %d other installers\n",
                     s.leftoversEnded, s.othersEnded);
    const double waited = WaitGuardFree(30000);
    if (waited < 0)
        std::fprintf(
            stderr,
            "bench-launch: the single-instance object is still held 30 s after the leftovers were ended; "
            "the start goes on\n");
    else if (waited > 0)
        std::fprintf(stderr, "bench-launch: waited %.0f ms for the single-instance object to be free\n",
                     waited);
    return s;
}

bool Start(const std::vector<std::wstring>& command, Started& s) {
    s.name = BaseName(command[0]);
    s.before = LookAround(0);
    std::wstring line;
    for (const auto& a : command) line += (line.empty() ? L"" : L" ") + Quote(a);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    const std::wstring dir = DirName(command[0]);
    s.startMs = bench::NowMs();
    return ::CreateProcessW(command[0].c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                            &si, &s.pi) != FALSE;
}

// Why a started program ended before it was ready, as far as the harness can tell: its exit
// code (the installer ends with 0 on every path of its own, a crash or a refused start with
// another one) and what it met.
void ReportEarlyEnd(const Started& s, bool hadWindow) {
    DWORD code = 0;
    const bool known = ::GetExitCodeProcess(s.pi.hProcess, &code) != FALSE;
    const Surroundings now = LookAround(s.pi.dwProcessId);
    std::fprintf(
        stderr,
        "bench-launch: the program ended before its window was ready: %ls (pid %lu) ended after %.0f ms "
        "with exit code %s%lu (0x%08lX), %s\n"
        "bench-launch:   at its start: %s; %d leftover copies of it and %d other installers ended just "
        "before\n"
        "bench-launch:   at its end: %s\n",
        s.name.c_str(), s.pi.dwProcessId, bench::NowMs() - s.startMs, known ? "" : "(unknown) ", code, code,
        hadWindow ? "after a window of its own had shown" : "before any window of its own was seen",
        s.before.Describe().c_str(), s.leftoversEnded, s.othersEnded, now.Describe().c_str());
    const DWORD other = s.before.windowPid ? s.before.windowPid : now.windowPid;
    if (!known)
        std::fprintf(stderr, "bench-launch:   its exit code cannot be read (%lu)\n", ::GetLastError());
    else if (code != 0)
        std::fprintf(
            stderr,
            "bench-launch:   it crashed or was refused: the installer ends with exit code 0 on every "
            "path of its own\n");
    else if (other)
        std::fprintf(
            stderr,
            "bench-launch:   it handed over to another installer still running (pid %lu), whose window "
            "a second copy brings to the front before it ends\n",
            other);
    else
        std::fprintf(
            stderr,
            "bench-launch:   it ended on its own with exit code 0, with no other installer's window to "
            "hand over to (an early end of its start-up: COM, the skin, the window's creation)\n");
}

void Stop(Started& s) {
    if (!s.pi.hProcess) return;
    ::TerminateProcess(s.pi.hProcess, 0);
    if (::WaitForSingleObject(s.pi.hProcess, 10000) != WAIT_OBJECT_0)
        std::fprintf(stderr, "bench-launch: %ls (pid %lu) had not ended 10 s after it was ended\n",
                     s.name.c_str(), s.pi.dwProcessId);
    ::CloseHandle(s.pi.hThread);
    ::CloseHandle(s.pi.hProcess);
    s.pi = {};
}

// The window of `pid` that answers for "path_edit", once it is ready; null otherwise.
HWND ReadyWindow(DWORD pid, bool needEditText) {
    for (HWND h : TopWindowsOf(pid)) {
        if (!(ControlState(h, L"path_edit") & CONTROL_STATE_EXISTS)) continue;
        if (!needEditText) return h;
        // The field's text as the toolkit holds it: filled by "windowinit", before the field's
        // native window, which comes after the first picture.
        std::wstring text;
        if (QueryControlText(h, L"path_edit", text) && !text.empty()) return h;
    }
    return nullptr;
}

// Waits for the ready window; returns it and the time from the start in `ms`. `firstMs` is
// the time at which the process was first seen with a top-level window of `windowClass`
// (its window exists but is still being built).
HWND WaitReady(const Started& s, bool needEditText, double& ms, double* firstMs = nullptr,
               const wchar_t* windowClass = nullptr) {
    if (firstMs) *firstMs = -1;
    bool hadWindow = false;
    for (;;) {
        if (!hadWindow) hadWindow = !TopWindowsOf(s.pi.dwProcessId).empty();
        if (firstMs && *firstMs < 0 && windowClass) {
            if (FindTopWindowOf(s.pi.dwProcessId, windowClass)) *firstMs = bench::NowMs() - s.startMs;
        }
        if (HWND h = ReadyWindow(s.pi.dwProcessId, needEditText)) {
            ms = bench::NowMs() - s.startMs;
            return h;
        }
        if (::WaitForSingleObject(s.pi.hProcess, 0) == WAIT_OBJECT_0) {
            ReportEarlyEnd(s, hadWindow);
            return nullptr;
        }
        if (bench::NowMs() - s.startMs > kReadyTimeoutMs) {
            std::fprintf(stderr, "bench-launch: no ready window of %ls within %lu ms (at its start: %s)\n",
                         s.name.c_str(), kReadyTimeoutMs, s.before.Describe().c_str());
            return nullptr;
        }
        ::Sleep(1);
    }
}

// Clicks a visible control; false when it is not there or not visible.
bool Click(HWND hwnd, const wchar_t* name) {
    return (ControlState(hwnd, name) & CONTROL_STATE_VISIBLE) && ClickControl(hwnd, name);
}

// A skinned message box of the process is showing (its layout has an "ok" button).
bool MessageBoxShowing(DWORD pid, HWND main) {
    for (HWND h : TopWindowsOf(pid))
        if (h != main && ::IsWindowVisible(h) && (ControlState(h, L"ok") & CONTROL_STATE_EXISTS)) return true;
    return false;
}

int RunStartup(int runs, bool needEditText, const std::vector<std::wstring>& command) {
    const std::wstring exeName = BaseName(command[0]);
    std::vector<double> times, rest, firsts, builds;
    std::wstring windowClass;
    for (int i = -1; i < runs; ++i) {  // run -1 warms the file cache and is not counted
        Started s = Prepare(exeName);
        if (!Start(command, s)) {
            std::fprintf(stderr, "bench-launch: cannot start the program (%lu)\n", ::GetLastError());
            return 1;
        }
        double ms = 0, firstMs = -1;
        HWND ready =
            WaitReady(s, needEditText, ms, &firstMs, windowClass.empty() ? nullptr : windowClass.c_str());
        if (!ready) {
            Stop(s);
            return 1;
        }
        if (windowClass.empty()) windowClass = ClassOf(ready);  // learnt from the uncounted first start
        ::Sleep(kSettleMs);
        const bench::MemoryFigures mem = bench::QueryMemory(s.pi.hProcess);
        Stop(s);
        std::fprintf(stderr, "run %d: window %.2f ms, ready %.2f ms\n", i, firstMs, ms);
        if (i < 0) continue;
        times.push_back(ms);
        if (firstMs >= 0) {
            firsts.push_back(firstMs);
            builds.push_back(ms - firstMs);
        }
        if (mem.ok) rest.push_back(double(mem.workingSet) / 1024.0);
    }
    std::printf("runs: %d\n", runs);
    bench::Figure("median_ms", bench::Median(times));
    bench::Figure("min_ms", bench::Min(times));
    bench::Figure("max_ms", bench::Max(times));
    bench::Figure("window_exists_median_ms", bench::Median(firsts));
    bench::Figure("window_to_ready_median_ms", bench::Median(builds));
    bench::Figure("rest_working_set_kb", bench::Median(rest), 0);
    return 0;
}

// Reads rectangles of the screen through the screen's device context. Under Wine that is the
// X server's picture of the root window: what another process draws reaches it only once that
// process has put its window surface on the screen.
class ScreenReader {
public:
    ScreenReader() : m_screen(::GetDC(nullptr)), m_mem(::CreateCompatibleDC(m_screen)) {}
    ~ScreenReader() {
        if (m_mem && m_old) ::SelectObject(m_mem, m_old);
        if (m_bitmap) ::DeleteObject(m_bitmap);
        if (m_mem) ::DeleteDC(m_mem);
        if (m_screen) ::ReleaseDC(nullptr, m_screen);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Makes room for pictures of `width` x `height`; false when the system refuses.
    bool Size(int width, int height) {
        if (!m_screen || !m_mem || width <= 0 || height <= 0) return false;
        if (width == m_width && height == m_height) return true;
        void* bits = nullptr;
        HBITMAP bmp = CreateTopDownDib(m_screen, width, height, &bits);
        if (!bmp) return false;
        if (m_old) ::SelectObject(m_mem, m_old);
        if (m_bitmap) ::DeleteObject(m_bitmap);
        m_bitmap = bmp;
        m_old = ::SelectObject(m_mem, bmp);
        m_bits = static_cast<const DWORD*>(bits);
        m_width = width;
        m_height = height;
        return true;
    }

    // Reads the rows [top, top + rows) of the rectangle at (x, y) into the buffer.
    bool Read(int x, int y, int top, int rows) {
        if (top < 0 || rows <= 0 || top + rows > m_height) return false;
        const BOOL ok = ::BitBlt(m_mem, 0, top, m_width, rows, m_screen, x, y + top, SRCCOPY);
        ::GdiFlush();
        return ok != FALSE;
    }

    // Row `row` of the buffer; the top byte of each pixel is undefined and masked by the caller.
    const DWORD* Row(int row) const { return m_bits + size_t(row) * size_t(m_width); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    HDC m_screen = nullptr;
    HDC m_mem = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    const DWORD* m_bits = nullptr;
    int m_width = 0, m_height = 0;
};

typedef std::vector<DWORD> Picture;  // colour bytes only, row by row

bool SameRows(const ScreenReader& reader, const Picture& picture, int top, int rows) {
    const int w = reader.Width();
    for (int r = top; r < top + rows; ++r) {
        const DWORD* screen = reader.Row(r);
        const DWORD* want = picture.data() + size_t(r) * size_t(w);
        for (int x = 0; x < w; ++x)
            if ((screen[x] & 0xFFFFFFu) != want[x]) return false;
    }
    return true;
}

Picture TakePicture(const ScreenReader& reader) {
    Picture p;
    p.reserve(size_t(reader.Width()) * size_t(reader.Height()));
    for (int r = 0; r < reader.Height(); ++r)
        for (int x = 0; x < reader.Width(); ++x) p.push_back(reader.Row(r)[x] & 0xFFFFFFu);
    return p;
}

// What one program settles on: its window's class and screen rectangle and the pictures that
// rectangle shows once the window is idle.
struct Settled {
    std::vector<std::wstring> command;
    bool needEditText = false;
    std::wstring windowClass;
    RECT rect = {};
    std::vector<Picture> pictures;
    std::vector<int> probeRows;  // rows read first on every poll; the whole picture only when they match
    std::vector<double> times, exists;
};

// A visible top-level window of `pid` of the class `cls`, null while there is none.
HWND VisibleWindowOf(DWORD pid, const std::wstring& cls) {
    TWindowFilter filter;
    filter.classes = {cls};
    filter.pid = pid;
    filter.visibleOnly = true;
    return FirstTopWindow(filter);
}

// Rows where the settled picture is not one plain colour across its whole width (a plain row
// matches too many pictures to tell anything), spread over the height; at most `count`.
std::vector<int> ProbeRows(const Picture& p, int width, int height, int count) {
    std::vector<int> busy;
    for (int r = 0; r < height; ++r) {
        const DWORD* row = p.data() + size_t(r) * size_t(width);
        for (int x = 1; x < width; ++x)
            if (row[x] != row[0]) {
                busy.push_back(r);
                break;
            }
    }
    std::vector<int> rows;
    const size_t n = busy.size() < size_t(count) ? busy.size() : size_t(count);
    for (size_t i = 0; i < n; ++i) rows.push_back(busy[(2 * i + 1) * busy.size() / (2 * n)]);
    return rows;
}

// The uncounted start: learns the window, waits until it is ready and idle, and collects the
// pictures its rectangle then shows (more than one when a caret blinks).
bool Settle(ScreenReader& reader, Settled& s) {
    Started st = Prepare(s.command[0]);
    if (!Start(s.command, st)) {
        std::fprintf(stderr, "bench-launch: cannot start the program (%lu)\n", ::GetLastError());
        return false;
    }
    double ms = 0;
    HWND ready = WaitReady(st, s.needEditText, ms);
    if (!ready) {
        Stop(st);
        return false;
    }
    s.windowClass = ClassOf(ready);
    ::Sleep(kSettleMs);
    ::GetWindowRect(ready, &s.rect);
    const int w = s.rect.right - s.rect.left, h = s.rect.bottom - s.rect.top;
    if (!reader.Size(w, h)) {
        Stop(st);
        std::fprintf(stderr, "bench-launch: cannot read the screen\n");
        return false;
    }
    // A caret blinks twice a second: 1.2 s of frames hold both of its states.
    for (int i = 0; i < 24; ++i) {
        if (!reader.Read(s.rect.left, s.rect.top, 0, h)) {
            Stop(st);
            std::fprintf(stderr, "bench-launch: cannot read the screen\n");
            return false;
        }
        Picture p = TakePicture(reader);
        bool known = false;
        for (const auto& q : s.pictures) known = known || q == p;
        if (!known) s.pictures.push_back(std::move(p));
        ::Sleep(50);
    }
    Stop(st);
    if (s.pictures.size() > 2) {
        std::fprintf(stderr, "bench-launch: the window did not settle (%zu pictures in 1.2 s)\n",
                     s.pictures.size());
        return false;
    }
    s.probeRows = ProbeRows(s.pictures[0], w, h, 8);
    return true;
}

// Whether the rectangle shows one of the settled pictures; `readAt` is the time at which the
// read of the whole rectangle began (the screen was read at one instant after it).
bool ShowsSettled(ScreenReader& reader, const Settled& s, int& probes, int& fulls, double* readAt = nullptr) {
    const int h = s.rect.bottom - s.rect.top;
    ++probes;
    for (int r : s.probeRows)
        if (!reader.Read(s.rect.left, s.rect.top, r, 1)) return false;
    bool probeMatch = false;
    for (const auto& p : s.pictures) {
        bool all = true;
        for (int r : s.probeRows) all = all && SameRows(reader, p, r, 1);
        probeMatch = probeMatch || all;
    }
    if (!probeMatch) return false;
    ++fulls;
    if (readAt) *readAt = bench::NowMs();
    if (!reader.Read(s.rect.left, s.rect.top, 0, h)) return false;
    for (const auto& p : s.pictures)
        if (SameRows(reader, p, 0, h)) return true;
    return false;
}

// Until the rectangle no longer shows the settled picture: the window of an ended start can
// linger on the screen for a moment, and the next start must not be timed on it.
bool WaitCleared(ScreenReader& reader, const Settled& s) {
    const double t0 = bench::NowMs();
    int probes = 0, fulls = 0;
    while (ShowsSettled(reader, s, probes, fulls)) {
        if (bench::NowMs() - t0 > 10000) return false;
        ::Sleep(5);
    }
    return true;
}

// One counted start: CreateProcess until the screen shows one of the settled pictures.
bool TimeFirstPaint(ScreenReader& reader, Settled& s, int run, double& probeMs, int& probeCount) {
    Started st = Prepare(s.command[0]);
    if (!WaitCleared(reader, s)) {
        std::fprintf(stderr, "bench-launch: the settled picture stays on the screen with no program\n");
        return false;
    }
    if (!Start(s.command, st)) {
        std::fprintf(stderr, "bench-launch: cannot start the program (%lu)\n", ::GetLastError());
        return false;
    }
    double existsMs = -1, ms = -1;
    int probes = 0, fulls = 0;
    for (;;) {
        const double now = bench::NowMs();
        if (now - st.startMs > kReadyTimeoutMs) break;
        if (::WaitForSingleObject(st.pi.hProcess, 0) == WAIT_OBJECT_0) {
            ReportEarlyEnd(st, existsMs >= 0);
            break;
        }
        if (existsMs < 0) {
            HWND h = VisibleWindowOf(st.pi.dwProcessId, s.windowClass);
            RECT rc = {};
            if (h && ::GetWindowRect(h, &rc) && ::EqualRect(&rc, &s.rect)) existsMs = bench::NowMs() - st.startMs;
        }
        if (existsMs >= 0) {
            const double t = bench::NowMs();
            double readAt = 0;
            if (ShowsSettled(reader, s, probes, fulls, &readAt)) {
                ms = readAt - st.startMs;
                break;
            }
            probeMs += bench::NowMs() - t;
            ++probeCount;
        }
        ::Sleep(1);
    }
    Stop(st);
    if (ms < 0) {
        std::fprintf(stderr, "bench-launch: %ls never showed its settled picture (run %d)\n",
                     BaseName(s.command[0]).c_str(), run);
        return false;
    }
    std::fprintf(stderr, "%ls run %d: visible %.2f ms, first complete picture %.2f ms (%d probes, %d full reads)\n",
                 BaseName(s.command[0]).c_str(), run, existsMs, ms, probes, fulls);
    s.times.push_back(ms);
    s.exists.push_back(existsMs);
    return true;
}

int RunFirstPaint(int runs, Settled setup, Settled floor) {
    ScreenReader reader;
    setup.needEditText = true;
    if (!Settle(reader, setup) || !Settle(reader, floor)) return 1;
    if (!EqualRect(&setup.rect, &floor.rect)) {
        std::fprintf(stderr, "bench-launch: the floor's window has another rectangle than the installer's\n");
        return 1;
    }
    double probeMs = 0;
    int probeCount = 0;
    for (int i = 0; i < runs; ++i) {
        if (!TimeFirstPaint(reader, setup, i, probeMs, probeCount)) return 1;
        if (!TimeFirstPaint(reader, floor, i, probeMs, probeCount)) return 1;
    }
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) ratios.push_back(bench::Ratio(setup.times[i], floor.times[i]));
    std::printf("runs: %d\n", runs);
    bench::Figure("setup_first_paint_median_ms", bench::Median(setup.times));
    bench::Figure("setup_first_paint_min_ms", bench::Min(setup.times));
    bench::Figure("setup_first_paint_max_ms", bench::Max(setup.times));
    bench::Figure("setup_window_visible_median_ms", bench::Median(setup.exists));
    bench::Figure("floor_first_paint_median_ms", bench::Median(floor.times));
    bench::Figure("floor_first_paint_min_ms", bench::Min(floor.times));
    bench::Figure("floor_first_paint_max_ms", bench::Max(floor.times));
    bench::Figure("floor_window_visible_median_ms", bench::Median(floor.exists));
    bench::Figure("first_paint_ratio_of_medians",
                  bench::Ratio(bench::Median(setup.times), bench::Median(floor.times)));
    bench::Figure("first_paint_median_of_pair_ratios", bench::Median(ratios));
    std::printf("setup_settled_pictures: %zu\nfloor_settled_pictures: %zu\n", setup.pictures.size(),
                floor.pictures.size());
    if (probeCount > 0) bench::Figure("probe_ms", probeMs / probeCount, 3);
    return 0;
}

// The rectangle's pixels as a binary PPM.
int RunGrab(int x, int y, int width, int height, const std::wstring& file) {
    ScreenReader reader;
    if (!reader.Size(width, height) || !reader.Read(x, y, 0, height)) {
        std::fprintf(stderr, "bench-launch: cannot read the screen\n");
        return 1;
    }
    FILE* f = _wfopen(file.c_str(), L"wb");
    if (!f) return 1;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const DWORD px = reader.Row(r)[c];
            const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16),
                                          static_cast<unsigned char>(px >> 8), static_cast<unsigned char>(px)};
            std::fwrite(rgb, 1, 3, f);
        }
    return std::fclose(f) == 0 ? 0 : 1;
}

// The entries of a folder, "." and ".." left out.
size_t CountEntries(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    size_t count = 0;
    do {
        if (std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0) ++count;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return count;
}

int RunInstall(const std::wstring& folder, const std::wstring& exe) {
    Started s = Prepare(exe);
    if (!Start({exe}, s)) {
        std::fprintf(stderr, "bench-launch: cannot start the program (%lu)\n", ::GetLastError());
        return 1;
    }
    double readyMs = 0;
    HWND main = WaitReady(s, true, readyMs);
    if (!main) {
        Stop(s);
        return 1;
    }
    ::Sleep(kSettleMs);
    const bench::MemoryFigures rest = bench::QueryMemory(s.pi.hProcess);

    HWND edit = FindChildWindow(main, L"Edit");
    DWORD_PTR ignored = 0;
    if (!edit || !::SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()),
                                        SMTO_ABORTIFHUNG, 2000, &ignored)) {
        std::fprintf(stderr, "bench-launch: cannot type the install folder\n");
        Stop(s);
        return 1;
    }
    for (const wchar_t* option : {L"desktop_opt", L"start_menu_opt"}) {
        if (ControlState(main, option) & CONTROL_STATE_SELECTED) continue;
        Click(main, option);
        const double t = bench::NowMs();
        while (!(ControlState(main, option) & CONTROL_STATE_SELECTED) && bench::NowMs() - t < 5000)
            ::Sleep(5);
        if (!(ControlState(main, option) & CONTROL_STATE_SELECTED)) {
            std::fprintf(stderr, "bench-launch: cannot select %ls\n", option);
            Stop(s);
            return 1;
        }
    }

    SIZE_T peakSampled = 0;
    const double t0 = bench::NowMs();
    if (!Click(main, L"start_install_btn")) {
        std::fprintf(stderr, "bench-launch: no start button\n");
        Stop(s);
        return 1;
    }
    bool finished = false, failed = false;
    for (unsigned n = 0;; ++n) {
        const bench::MemoryFigures m = bench::QueryMemory(s.pi.hProcess);
        if (m.ok && m.workingSet > peakSampled) peakSampled = m.workingSet;
        if (n % 10 == 0) {
            if (ControlState(main, L"start_exe_btn") & CONTROL_STATE_VISIBLE) {
                finished = true;
                break;
            }
            if (MessageBoxShowing(s.pi.dwProcessId, main)) {
                failed = true;
                break;
            }
        }
        if (bench::NowMs() - t0 > kInstallTimeoutMs) break;
        ::Sleep(1);
    }
    const double installMs = bench::NowMs() - t0;
    const bench::MemoryFigures after = bench::QueryMemory(s.pi.hProcess);
    Stop(s);
    if (!finished) {
        std::fprintf(stderr, "bench-launch: the install %s\n",
                     failed ? "failed (a message box showed)" : "did not finish in time");
        return 1;
    }
    // The generated payloads of the scale runs hold no product program: what proves the install
    // is the settings file and at least one unpacked entry beside it.
    if (!FileExists(folder + L"\\" + kSettingsFileName) || CountEntries(folder) < 2) {
        std::fprintf(stderr, "bench-launch: the finished page showed but nothing was installed\n");
        return 1;
    }
    bench::Figure("ready_ms", readyMs);
    bench::FigureKb("rest_working_set_kb", rest.workingSet);
    bench::Figure("install_ms", installMs);
    bench::FigureKb("peak_working_set_sampled_kb", peakSampled);
    bench::FigureKb("peak_working_set_os_kb", after.peakWorkingSet);
    bench::FigureKb("peak_working_set_kb",
                    after.peakWorkingSet > peakSampled ? after.peakWorkingSet : peakSampled);
    bench::FigureKb("working_set_after_kb", after.workingSet);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"startup" && argc >= 4) {
        const int runs = _wtoi(argv[2]);
        int next = 3;
        bool needEditText = false;
        if (std::wcscmp(argv[next], L"--edit-text") == 0) {
            needEditText = true;
            ++next;
        }
        if (runs < 1 || next >= argc) return 2;
        return RunStartup(runs, needEditText, std::vector<std::wstring>(argv + next, argv + argc));
    }
    if (mode == L"paint" && argc >= 6) {
        const int runs = _wtoi(argv[2]);
        Settled setup, floor;
        int i = 3;
        for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) setup.command.push_back(argv[i]);
        for (++i; i < argc; ++i) floor.command.push_back(argv[i]);
        if (runs < 1 || setup.command.empty() || floor.command.empty()) return 2;
        return RunFirstPaint(runs, setup, floor);
    }
    if (mode == L"grab" && argc == 7)
        return RunGrab(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), argv[6]);
    if (mode == L"install" && argc == 4) return RunInstall(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: bench-launch startup RUNS [--edit-text] EXE [ARGS...]\n"
                 "       bench-launch paint RUNS SETUP [ARGS...] -- FLOOR [ARGS...]\n"
                 "       bench-launch grab X Y WIDTH HEIGHT FILE\n"
                 "       bench-launch install FOLDER EXE\n");
    return 2;
}
