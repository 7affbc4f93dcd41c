// bench-launch: starts a windowed program and measures it from outside, on the Windows side,
// so that one clock measures the installer and the floor alike.
//
//   bench-launch startup RUNS [--edit-text] EXE [ARGS...]
//       Starts EXE RUNS times (after one start that is not counted) and times each start from
//       CreateProcess until a window of the process answers the toolkit's locator query for
//       "path_edit" (and, with --edit-text, until the window's native edit field holds text:
//       the installer fills it at "windowinit"). One second later it reads the process's
//       working set (the figure at rest), then ends the process.
//   bench-launch install FOLDER EXE
//       Starts EXE, waits as above, reads the working set at rest on the setup page, types
//       FOLDER into the path field, makes sure both shortcut options are selected, clicks
//       "start_install_btn" and samples the process's working set every millisecond until the
//       finished page shows ("start_exe_btn" visible). Fails when a message box appears.
//
// Every figure is printed as "name: value". Before every start, copies of EXE still running
// (by file name) are ended, so each start finds a clean state.
#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "install/ProductNames.h"
#include "toolkit/ControlLocator.h"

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

// Ends every process whose file name is `exeName`, except this one, and waits for each.
int EndLeftovers(const std::wstring& exeName) {
    int ended = 0;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof(pe);
    const std::wstring wanted = Lower(exeName);
    for (BOOL more = ::Process32FirstW(snap, &pe); more; more = ::Process32NextW(snap, &pe)) {
        if (pe.th32ProcessID == ::GetCurrentProcessId()) continue;
        if (Lower(pe.szExeFile) != wanted) continue;
        HANDLE p = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.th32ProcessID);
        if (!p) continue;
        ::TerminateProcess(p, 0);
        ::WaitForSingleObject(p, 10000);
        ::CloseHandle(p);
        ++ended;
    }
    ::CloseHandle(snap);
    return ended;
}

struct Started {
    PROCESS_INFORMATION pi = {};
    double startMs = 0;
};

bool Start(const std::vector<std::wstring>& command, Started& s) {
    std::wstring line;
    for (const auto& a : command) line += (line.empty() ? L"" : L" ") + Quote(a);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    const std::wstring dir = DirName(command[0]);
    s.startMs = bench::NowMs();
    return ::CreateProcessW(command[0].c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                            &si, &s.pi) != FALSE;
}

void Stop(Started& s) {
    if (!s.pi.hProcess) return;
    ::TerminateProcess(s.pi.hProcess, 0);
    ::WaitForSingleObject(s.pi.hProcess, 10000);
    ::CloseHandle(s.pi.hThread);
    ::CloseHandle(s.pi.hProcess);
    s.pi = {};
}

UINT LocatorMessage() {
    static const UINT msg = ::RegisterWindowMessageW(kControlLocatorMessageName);
    return msg;
}

// State bits of the control `name` in `hwnd`, 0 when it has none or does not answer.
LRESULT ControlState(HWND hwnd, const wchar_t* name) {
    const ATOM atom = ::GlobalAddAtomW(name);
    if (!atom) return 0;
    DWORD_PTR bits = 0;
    if (!::SendMessageTimeoutW(hwnd, LocatorMessage(), atom, CONTROL_QUERY_STATE, SMTO_ABORTIFHUNG, 2000,
                               &bits))
        bits = 0;
    ::GlobalDeleteAtom(atom);
    return static_cast<LRESULT>(bits);
}

struct WindowSearch {
    DWORD pid = 0;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOf(HWND h, LPARAM lp) {
    auto* search = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(h, &owner);
    if (owner == search->pid) search->found.push_back(h);
    return TRUE;
}

std::vector<HWND> TopWindowsOf(DWORD pid) {
    WindowSearch search;
    search.pid = pid;
    ::EnumWindows(CollectWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK FindEdit(HWND h, LPARAM lp) {
    wchar_t cls[32] = {};
    ::GetClassNameW(h, cls, 32);
    if (_wcsicmp(cls, L"Edit") != 0) return TRUE;
    *reinterpret_cast<HWND*>(lp) = h;
    return FALSE;
}

HWND FindEditChild(HWND parent) {
    HWND found = nullptr;
    ::EnumChildWindows(parent, FindEdit, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The window of `pid` that answers for "path_edit", once it is ready; null otherwise.
HWND ReadyWindow(DWORD pid, bool needEditText) {
    for (HWND h : TopWindowsOf(pid)) {
        if (!(ControlState(h, L"path_edit") & CONTROL_STATE_EXISTS)) continue;
        if (!needEditText) return h;
        HWND edit = FindEditChild(h);
        DWORD_PTR len = 0;
        if (edit && ::SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len) &&
            len > 0)
            return h;
    }
    return nullptr;
}

// Waits for the ready window; returns it and the time from the start in `ms`. `firstMs` is
// the time at which the process was first seen with a top-level window of `windowClass`
// (its window exists but is still being built).
HWND WaitReady(const Started& s, bool needEditText, double& ms, double* firstMs = nullptr,
               const wchar_t* windowClass = nullptr) {
    if (firstMs) *firstMs = -1;
    for (;;) {
        if (firstMs && *firstMs < 0 && windowClass) {
            for (HWND h : TopWindowsOf(s.pi.dwProcessId)) {
                wchar_t cls[128] = {};
                ::GetClassNameW(h, cls, 128);
                if (std::wcscmp(cls, windowClass) == 0) *firstMs = bench::NowMs() - s.startMs;
            }
        }
        if (HWND h = ReadyWindow(s.pi.dwProcessId, needEditText)) {
            ms = bench::NowMs() - s.startMs;
            return h;
        }
        if (::WaitForSingleObject(s.pi.hProcess, 0) == WAIT_OBJECT_0) {
            std::fprintf(stderr, "bench-launch: the program ended before its window was ready\n");
            return nullptr;
        }
        if (bench::NowMs() - s.startMs > kReadyTimeoutMs) {
            std::fprintf(stderr, "bench-launch: no ready window within %lu ms\n", kReadyTimeoutMs);
            return nullptr;
        }
        ::Sleep(1);
    }
}

bool Click(HWND hwnd, const wchar_t* name) {
    RECT rc;
    LRESULT state = 0;
    if (!QueryControlRect(hwnd, name, rc, &state) || !(state & CONTROL_STATE_VISIBLE)) return false;
    POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::ScreenToClient(hwnd, &pt);
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
    return true;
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
        const int leftovers = EndLeftovers(exeName);
        if (leftovers) std::fprintf(stderr, "bench-launch: ended %d leftover copies\n", leftovers);
        Started s;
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
        if (windowClass.empty()) {  // learnt from the uncounted first start
            wchar_t cls[128] = {};
            ::GetClassNameW(ready, cls, 128);
            windowClass = cls;
        }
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

int RunInstall(const std::wstring& folder, const std::wstring& exe) {
    EndLeftovers(BaseName(exe));
    Started s;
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

    HWND edit = FindEditChild(main);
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
    if (!FileExists(folder + L"\\" + kProductExeName) || !FileExists(folder + L"\\" + kSettingsFileName)) {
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
    if (mode == L"install" && argc == 4) return RunInstall(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: bench-launch startup RUNS [--edit-text] EXE [ARGS...]\n"
                 "       bench-launch install FOLDER EXE\n");
    return 2;
}
