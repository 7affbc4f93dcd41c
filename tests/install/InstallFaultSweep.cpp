// The install run with one system call failing, for every call the run makes: a clean run counts
// the calls of each hooked function (FaultInjection.h), then one run per (function, N) fails the
// Nth call of that function and must still end cleanly: one outcome message of the known kinds,
// the installed files as that outcome promises, the log agreeing with it, no hang and no crash.
// Prints a table of the runs per function and "N passed, N failed" (runs); exit code 1 when a run
// failed its checks.
//
// Usage: install_fault_sweep [FUNCTION...]   (only those functions' rows; all by default)
#include <windows.h>

#include <signal.h>
#include <stdio.h>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "InstallTestSupport.h"
#include "install/InstallOutcome.h"
#include "install/InstallWorker.h"
#include "install/UnzipPackage.h"
#include "support/LogFile.h"
#include "zip/ZipReader.h"

namespace {

// The program that carries the fixture payload; loaded for its resources only.
const wchar_t kPayloadCarrier[] = L"install_probe.exe";
// A run that has not ended by then hangs.
const DWORD kRunTimeoutMs = 60000;

const wchar_t kUnzipRecord[] = L"[.\\MainWnd 457]安装包解压失败,err=";
const wchar_t kNoDesktopRecord[] = L"[.\\MainWnd 509]获取桌面路径失败";
// A record of an earlier run, for the runs that find the log already there.
const wchar_t kEarlierRecord[] = L"[2026-12-01 09:00:00][.\\MainWnd 389]安装失败wParam=5,lParam=512\r\n";

// ---- Crash reports: name the run before the process goes. Nothing here allocates. ----

void WriteRaw(const char* text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(lstrlenA(text)), &written,
                nullptr);
}

void ReportArmedRun(const char* what, DWORD code) {
    char line[320];
    const char* name = fault::ArmedName();
    const char* primer = fault::PrimerName();
    wsprintfA(line, "\n%s (code 0x%08lX) during the run that fails %s call %ld", what, code,
              name ? name : "nothing (a clean run)", name ? fault::ArmedCall() : 0L);
    WriteRaw(line);
    if (primer) {
        wsprintfA(line, " after %s call %ld", primer, fault::PrimerCall());
        WriteRaw(line);
    }
    WriteRaw("\n");
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
    ReportArmedRun("CRASH", info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0);
    ::TerminateProcess(::GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int) {
    ReportArmedRun("ABORT", 0);
    ::TerminateProcess(::GetCurrentProcess(), 3);
}

void OnTerminate() {
    ReportArmedRun("TERMINATE", 0);
    ::TerminateProcess(::GetCurrentProcess(), 3);
}

// ---- What the install must leave: the archive's items and the bytes they come from. ----

struct Item {
    std::wstring name;  // relative, "\" separated, no trailing separator
    bool directory;
    std::string bytes;  // the file's bytes, from the packed folder
};

std::string ToUtf8(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr,
                              nullptr);
    return out;
}

// The items in the archive's own order, each with the bytes of the file it was packed from.
bool LoadItems(HINSTANCE carrier, std::vector<Item>& items) {
    const HRSRC found = ::FindResourceW(carrier, MAKEINTRESOURCEW(109), L"ZIPINSTALL");
    if (!found) return false;
    const void* data = ::LockResource(::LoadResource(carrier, found));
    const DWORD size = ::SizeofResource(carrier, found);
    CZipHandle zip(OpenZipFromMemory(data, size, nullptr));
    if (!zip) return false;
    ZIPENTRY ze;
    if (GetZipItem(zip.Get(), -1, &ze) != ZR_OK) return false;
    const int count = ze.index;
    for (int i = 0; i < count; ++i) {
        if (GetZipItem(zip.Get(), i, &ze) != ZR_OK) return false;
        Item item;
        item.name = ze.name;
        std::replace(item.name.begin(), item.name.end(), L'/', L'\\');
        while (!item.name.empty() && item.name.back() == L'\\') item.name.pop_back();
        item.directory = (ze.attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const std::wstring source = std::wstring(PAYLOAD_TREE_DIR) + L"\\" + item.name;
        if (item.directory ? !DirectoryExists(source) : !ReadFileBytes(source, item.bytes)) return false;
        items.push_back(item);
    }
    return !items.empty();
}

// Every file and folder below root, relative to it.
void ListTree(const std::wstring& root, const std::wstring& relative, std::set<std::wstring>& out) {
    WIN32_FIND_DATAW data;
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        out.insert(path);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListTree(root, path, out);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

enum class ItemState { Missing, Intact, Partial, Wrong };

ItemState StateOf(const std::wstring& folder, const Item& item) {
    const std::wstring path = folder + L"\\" + item.name;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ItemState::Missing;
    if (item.directory) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ItemState::Intact : ItemState::Wrong;
    std::string bytes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !ReadFileBytes(path, bytes)) return ItemState::Wrong;
    if (bytes == item.bytes) return ItemState::Intact;
    // A file cut short by a failed write holds the beginning of its bytes, never others.
    if (bytes.size() < item.bytes.size() && item.bytes.compare(0, bytes.size(), bytes) == 0)
        return ItemState::Partial;
    return ItemState::Wrong;
}

// ---- One run. ----

DWORD WINAPI CountedRun(void*) {
    fault::SetCountingThread(::GetCurrentThreadId());
    InstallThreadProc(nullptr);
    fault::SetCountingThread(0);
    return 0;
}

struct RunResult {
    bool ended = false;
    bool fired = false;
    std::vector<PostedMessage> posted;
};

RunResult RunInstall(HWND window) {
    RunResult result;
    const HANDLE thread = ::CreateThread(nullptr, 0, &CountedRun, nullptr, 0, nullptr);
    if (!thread) return result;
    result.ended = ::WaitForSingleObject(thread, kRunTimeoutMs) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    result.fired = fault::Fired();
    MSG msg;
    while (::PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_INSTALL_DONE || msg.message == WM_INSTALL_FAILED)
            result.posted.push_back(
                {msg.message, static_cast<long>(msg.wParam), static_cast<long>(msg.lParam)});
    }
    return result;
}

const long kUnzipErrors[] = {UNZIP_ERR_NO_DATA,  UNZIP_ERR_OPEN, UNZIP_ERR_CREATE_FILE, UNZIP_ERR_WRITE,
                             UNZIP_ERR_PASSWORD, UNZIP_ERR_ARGS, UNZIP_ERR_DATA};

// The details of each extraction-failure record in the log, in order.
std::vector<long> UnzipRecords(const std::wstring& log) {
    std::vector<long> details;
    for (size_t pos = 0; (pos = log.find(kUnzipRecord, pos)) != std::wstring::npos;) {
        pos += wcslen(kUnzipRecord);
        details.push_back(wcstol(log.c_str() + pos, nullptr, 10));
    }
    return details;
}

// What one run came to: the outcome's kind for the table, the checks it failed, and the faults of
// the extraction that are known and left to its own change (see KnownFault).
struct RunReport {
    std::string kind;
    std::vector<std::string> problems;
    std::vector<std::string> known;
    bool hang = false;
};

class CSweep {
public:
    CSweep(HINSTANCE carrier, const std::vector<Item>& items)
        : m_items(items), m_folder(m_work / L"Kavro"), m_log(m_work / L"log.txt") {
        m_host.m_path = m_folder;
        m_host.m_bDesktop = true;
        m_host.m_bStartMenu = true;
        m_host.m_hInstance = carrier;
        g_LogFile.SetLogFile(m_log, 1024);
    }

    // A fresh state: nothing installed or registered, and no log, or one that holds a record of
    // an earlier run. Done with no hook armed. False when something of the run before cannot be
    // removed: a handle it left open holds it.
    bool Reset(bool earlierLog) {
        bool removed = RemoveTree(m_folder);
        DeleteUninstallKey();
        RemoveInstalledShortcuts();
        removed = RemoveTree(m_log) && removed;
        m_earlierLog = earlierLog;
        if (earlierLog) {
            std::string bytes("\xFF\xFE");
            for (const wchar_t* c = kEarlierRecord; *c; ++c) {
                bytes.push_back(static_cast<char>(*c & 0xFF));
                bytes.push_back(static_cast<char>(*c >> 8));
            }
            WriteFileBytes(m_log, bytes);
        }
        return removed;
    }

    // Runs once with (hook, nth) armed (hook -1: a clean run, or one with the primer alone).
    RunReport Run(int hook, LONG nth, bool earlierLog) {
        RunReport report;
        if (!Reset(earlierLog))
            report.problems.push_back(
                "the run before left its files held open (the folder or the log stays)");
        fault::ResetCounts();
        fault::Arm(hook, nth);
        const RunResult run = RunInstall(m_host.GetInstallWindow());
        fault::Arm(-1, 0);
        std::vector<std::string>& problems = report.problems;
        report.hang = !run.ended;
        if (report.hang) {
            problems.push_back("HANG: the run did not end within 60 s");
            report.kind = "hang";
            return report;
        }
        const fault::Hook* armed = hook >= 0 ? &fault::Hooks()[hook] : nullptr;
        if (armed && !run.fired) problems.push_back("the armed call was not reached");
        if (fault::PrimerName() && !fault::PrimerFired())
            problems.push_back("the primer's call was not reached");
        if (run.posted.size() != 1) {
            problems.push_back(std::to_string(run.posted.size()) + " outcome messages");
            report.kind = run.posted.empty() ? "no message" : "several messages";
            return report;
        }
        // What the log held stays as it was, whatever happened to a record added to it.
        if (m_earlierLog && ReadLogText(m_log).compare(0, wcslen(kEarlierRecord), kEarlierRecord) != 0)
            problems.push_back("the earlier record of the log is lost or changed");
        const PostedMessage& outcome = run.posted[0];
        if (outcome.message == WM_INSTALL_DONE) {
            report.kind = "done";
            CheckDone(outcome, report);
        } else if (outcome.wParam == INSTALL_ERR_UNZIP) {
            report.kind = "failed 5/" + std::to_string(outcome.lParam);
            CheckUnzipFailed(outcome, armed, problems);
        } else if (outcome.wParam == INSTALL_ERR_WORKER) {
            report.kind = "worker";
            CheckWorkerFailed(outcome, armed, problems);
        } else if (outcome.wParam >= INSTALL_ERR_NO_RESOURCE && outcome.wParam <= INSTALL_ERR_RESOURCE_SIZE) {
            report.kind = "failed " + std::to_string(outcome.wParam);
            CheckResourceFailed(outcome, problems);
        } else {
            report.kind = "failed " + std::to_string(outcome.wParam);
            problems.push_back("an outcome no run of this install can have: code " +
                               std::to_string(outcome.wParam) + ", detail " + std::to_string(outcome.lParam));
        }
        return report;
    }

private:
    // The registration's traces: settings file, shortcuts, uninstall entry.
    bool AnythingRegistered() const {
        return FileExists(m_folder + L"\\channel.ini") || UninstallKeyExists() ||
               FileExists(DesktopLinkPath()) || DirectoryExists(StartMenuKavroFolder());
    }

    // Nothing in the folder but the items (and the settings file when allowed), and no item with
    // bytes other than its own.
    void CheckNoStrangers(bool settingsAllowed, std::vector<std::string>& problems) const {
        std::set<std::wstring> present;
        ListTree(m_folder, L"", present);
        for (const std::wstring& path : present) {
            const bool isItem = std::any_of(m_items.begin(), m_items.end(),
                                            [&](const Item& item) { return item.name == path; });
            if (!isItem && !(settingsAllowed && path == L"channel.ini"))
                problems.push_back("a file that is no item: " + ToUtf8(path));
        }
    }

    // A run that stopped: the items before the first one that is not intact are intact, that one
    // is missing or cut short, the items after it are not there.
    void CheckStoppedItems(bool settingsAllowed, std::vector<std::string>& problems) const {
        size_t first = m_items.size();
        for (size_t i = 0; i < m_items.size(); ++i) {
            const ItemState state = StateOf(m_folder, m_items[i]);
            if (state == ItemState::Wrong) problems.push_back("wrong bytes in " + ToUtf8(m_items[i].name));
            if (first == m_items.size()) {
                if (state != ItemState::Intact) first = i;
            } else if (state != ItemState::Missing && !IsFolderOfItemUpTo(i, first)) {
                problems.push_back(ToUtf8(m_items[i].name) + " exists after the failing item " +
                                   ToUtf8(m_items[first].name));
            }
        }
        CheckNoStrangers(settingsAllowed, problems);
    }

    // A folder item that an item up to the failing one lies in: unpacking that item made it.
    bool IsFolderOfItemUpTo(size_t folderItem, size_t upTo) const {
        if (!m_items[folderItem].directory) return false;
        const std::wstring prefix = m_items[folderItem].name + L"\\";
        for (size_t i = 0; i <= upTo && i < m_items.size(); ++i)
            if (m_items[i].name.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }

    // A folder item with nothing below it in the archive.
    bool IsEmptyFolderItem(const Item& folder) const {
        if (!folder.directory) return false;
        const std::wstring prefix = folder.name + L"\\";
        return std::none_of(m_items.begin(), m_items.end(), [&](const Item& item) {
            return item.name.compare(0, prefix.size(), prefix) == 0;
        });
    }

    void CheckDone(const PostedMessage& outcome, RunReport& report) const {
        std::vector<std::string>& problems = report.problems;
        if (outcome.wParam != 0 || outcome.lParam != 0) problems.push_back("WM_INSTALL_DONE with parameters");
        for (const Item& item : m_items) {
            const ItemState state = StateOf(m_folder, item);
            if (state == ItemState::Intact) continue;
            // Known: the extraction lets a folder item's failure pass, and only a file below the
            // folder would report it; an empty folder has none. Left to the extraction's owners.
            if (state == ItemState::Missing && IsEmptyFolderItem(item))
                report.known.push_back("empty folder item " + ToUtf8(item.name) +
                                       " missing after WM_INSTALL_DONE");
            else
                problems.push_back("WM_INSTALL_DONE without " + ToUtf8(item.name) + " intact");
        }
        CheckNoStrangers(true, problems);
        // The settings file, when it was written, holds the numbers of this program's untagged name.
        const std::wstring settings = m_folder + L"\\channel.ini";
        for (const wchar_t* key : {L"agent", L"channel"}) {
            const std::wstring value = ReadIniValue(settings, L"config", key);
            if (value != L"<missing>" && value != L"1")
                problems.push_back("channel.ini holds " + ToUtf8(key) + "=" + ToUtf8(value));
        }
        const std::wstring log = ReadLogText(m_log);
        if (!UnzipRecords(log).empty())
            problems.push_back("an extraction-failure record after WM_INSTALL_DONE");
        // The values that were written hold what they should (a silent step may miss some).
        const std::pair<const wchar_t*, std::wstring> expected[] = {
            {L"DisplayName", L"kavro"},
            {L"UninstallString", m_folder + L"\\unins000.exe"},
            {L"DisplayIcon", m_folder + L"\\kavro.exe"},
            {L"DisplayShortcut", DesktopLinkPath()},
            {L"InstallLocation", m_folder},
        };
        for (const auto& value : expected) {
            RegistryValue stored;
            if (ReadUninstallValue(value.first, stored) &&
                (stored.type != REG_SZ || stored.data != TextBytesWithZero(value.second)))
                problems.push_back("registry value " + ToUtf8(value.first) + " is wrong");
        }
        // A shortcut that was made points where it should; a silent step may make none.
        const std::wstring startMenu = StartMenuKavroFolder();
        const std::pair<std::wstring, std::wstring> links[] = {
            {DesktopLinkPath(), m_folder + L"\\kavro.exe"},
            {startMenu + L"\\Kavro.lnk", m_folder + L"\\kavro.exe"},
            {startMenu + L"\\卸载Kavro.lnk", m_folder + L"\\unins000.exe"},
        };
        for (const auto& link : links) {
            if (!FileExists(link.first)) continue;
            const std::wstring target = ReadShortcutPath(link.first);
            if (target != link.second)
                problems.push_back("the shortcut " + ToUtf8(link.first) + " points at \"" + ToUtf8(target) +
                                   "\"");
        }
        RegistryValue shortcut;
        if (log.find(kNoDesktopRecord) != std::wstring::npos &&
            ReadUninstallValue(L"DisplayShortcut", shortcut))
            problems.push_back("\"DisplayShortcut\" written although the desktop folder was not obtained");
    }

    void CheckUnzipFailed(const PostedMessage& outcome, const fault::Hook* armed,
                          std::vector<std::string>& problems) const {
        if (std::find(std::begin(kUnzipErrors), std::end(kUnzipErrors), outcome.lParam) ==
            std::end(kUnzipErrors))
            problems.push_back("extraction error " + std::to_string(outcome.lParam) + " is none of the set");
        CheckStoppedItems(false, problems);
        if (AnythingRegistered()) problems.push_back("registration after a failed extraction");
        // The record may be lost when the failing call lies behind the primer's failed
        // extraction: the log's own calls and the post are all that follow it there. It is
        // never wrong.
        const std::vector<long> records = UnzipRecords(ReadLogText(m_log));
        const bool mayBeLost = armed && fault::PrimerFired();
        if (records.size() > 1) problems.push_back("several extraction-failure records");
        if (records.empty() && !mayBeLost) problems.push_back("no extraction-failure record");
        for (long detail : records)
            if (detail != outcome.lParam)
                problems.push_back("the log says err=" + std::to_string(detail) + ", the message " +
                                   std::to_string(outcome.lParam));
    }

    void CheckWorkerFailed(const PostedMessage& outcome, const fault::Hook* armed,
                           std::vector<std::string>& problems) const {
        // Only a failed allocation stops a run short.
        if (!armed || !(armed->traits & fault::kAllocation))
            problems.push_back("INSTALL_ERR_WORKER without a failed allocation");
        if (outcome.lParam != ERROR_NOT_ENOUGH_MEMORY)
            problems.push_back("INSTALL_ERR_WORKER with detail " + std::to_string(outcome.lParam));
        CheckStoppedItems(true, problems);
        // A run stopped after a failed extraction (a primed one) has its record; others none.
        if (!fault::PrimerFired() && !UnzipRecords(ReadLogText(m_log)).empty())
            problems.push_back("an extraction-failure record");
    }

    void CheckResourceFailed(const PostedMessage& outcome, std::vector<std::string>& problems) const {
        if (outcome.lParam != 0) problems.push_back("a resource failure with a detail");
        if (FileExists(m_folder)) problems.push_back("the install folder exists after a resource failure");
        if (AnythingRegistered()) problems.push_back("registration after a resource failure");
        if (!UnzipRecords(ReadLogText(m_log)).empty()) problems.push_back("an extraction-failure record");
    }

    const std::vector<Item>& m_items;
    CTempFolder m_work{L"sweep"};
    std::wstring m_folder;
    std::wstring m_log;
    bool m_earlierLog = false;
    CTestHost m_host;
};

// The paths swept: the clean one, and those behind a first failure that makes the run write
// to the log (the clean run writes nothing there): the extraction failing at its first file
// (a formatted record), into a new log and into one that holds a record already, and no desktop
// folder (a plain record). Each primer must end its run as said, or the calls behind it are not
// the log's: the first file's first write is the primer, since the extraction opens (and may
// retry) folders before it creates a file, and that count changes with the extraction's code.
struct Stage {
    const char* primer;  // null: the clean path
    LONG call;
    bool earlierLog;       // the log holds a record of an earlier run when the run starts
    const char* expected;  // the outcome of the stage's run with the primer alone
};
const Stage kStages[] = {
    {nullptr, 0, false, "done"},
    {"WriteFile", 1, false, "failed 5/1024"},
    {"WriteFile", 1, true, "failed 5/1024"},
    {"SHGetMalloc", 1, true, "done"},
};

struct Row {
    Row(const Stage& path, int index, LONG reached) : stage(path), hook(index), calls(reached) {}
    Stage stage;
    int hook;
    LONG calls;  // reached by the stage's run without a failure of its own (after the primer)
    int runs = 0;
    int faults = 0;
    int known = 0;
    std::map<std::string, int> kinds;
};

std::string Kinds(const std::map<std::string, int>& kinds) {
    // done first, then the failures in the order of their names.
    std::string out;
    auto add = [&](const std::string& kind, int n) {
        if (!out.empty()) out += " · ";
        out += kind + " " + std::to_string(n);
    };
    auto done = kinds.find("done");
    if (done != kinds.end()) add(done->first, done->second);
    for (const auto& kind : kinds)
        if (kind.first != "done") add(kind.first, kind.second);
    return out.empty() ? "-" : out;
}

int HookIndex(const char* name) {
    for (int h = 0; h < fault::HookCount(); ++h)
        if (strcmp(fault::Hooks()[h].name, name) == 0) return h;
    return -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::SetUnhandledExceptionFilter(&OnUnhandledException);
    signal(SIGABRT, &OnAbort);
    std::set_terminate(&OnTerminate);
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) only.insert(ToUtf8(argv[i]));

    CResourceModule carrier(kPayloadCarrier);
    std::vector<Item> items;
    if (!carrier.Get() || !LoadItems(carrier.Get(), items)) {
        printf("cannot read the payload of %ls or the folder it was packed from\n", kPayloadCarrier);
        return 1;
    }

    const DWORD started = ::GetTickCount();
    const int hooked = fault::Install();
    printf("%d of %d functions hooked in the import table\n", hooked, fault::HookCount());

    CSweep sweep(carrier.Get(), items);
    int passed = 0;
    int failed = 0;
    std::vector<Row> rows;
    for (const Stage& stage : kStages) {
        const int primer = stage.primer ? HookIndex(stage.primer) : -1;
        if (stage.primer && (primer < 0 || !fault::Hooks()[primer].real)) {
            printf("FAULT: the primer %s is not hooked\n", stage.primer);
            ++failed;
            continue;
        }
        fault::Prime(primer, stage.call);
        // The stage's own run: no failure but the primer's. It counts the calls to sweep.
        {
            const RunReport report = sweep.Run(-1, 0, stage.earlierLog);
            std::vector<std::string> problems = report.problems;
            if (report.kind != stage.expected)
                problems.push_back(std::string("the run ended ") + report.kind + ", not " + stage.expected);
            for (const std::string& p : problems)
                printf("FAULT %s %ld alone (%s): %s\n", stage.primer ? stage.primer : "clean run", stage.call,
                       report.kind.c_str(), p.c_str());
            if (!problems.empty()) {
                printf("%d passed, %d failed\n", passed, failed + 1);
                return 1;
            }
            ++passed;
        }
        std::vector<LONG> reached(fault::HookCount()), before(fault::HookCount());
        for (int h = 0; h < fault::HookCount(); ++h) {
            reached[h] = fault::Hooks()[h].calls;
            before[h] = stage.primer ? fault::Hooks()[h].callsAtPrimer : 0;
        }
        for (int h = 0; h < fault::HookCount(); ++h) {
            const fault::Hook& hook = fault::Hooks()[h];
            Row row(stage, h, reached[h] - before[h]);
            if (hook.real && (only.empty() || only.count(hook.name))) {
                // Calls that only a failure leads to lie behind a primer: a run with one failure
                // follows the stage's run up to it.
                for (LONG n = before[h] + 1; n <= reached[h]; ++n) {
                    const RunReport report = sweep.Run(h, n, stage.earlierLog);
                    ++row.runs;
                    ++row.kinds[report.kind];
                    if (!report.known.empty()) ++row.known;
                    for (const std::string& k : report.known)
                        printf("KNOWN %s call %ld%s%s (%s): %s\n", hook.name, n,
                               stage.primer ? " after " : "", stage.primer ? stage.primer : "",
                               report.kind.c_str(), k.c_str());
                    if (report.problems.empty()) {
                        ++passed;
                    } else {
                        ++failed;
                        ++row.faults;
                        for (const std::string& p : report.problems)
                            printf("FAULT %s call %ld%s%s (%s): %s\n", hook.name, n,
                                   stage.primer ? " after " : "", stage.primer ? stage.primer : "",
                                   report.kind.c_str(), p.c_str());
                    }
                    fflush(stdout);
                    if (report.hang) {
                        // The run's thread still holds whatever it held; nothing after it can be trusted.
                        printf("%d passed, %d failed\n", passed, failed);
                        fflush(stdout);
                        ::TerminateProcess(::GetCurrentProcess(), 1);
                    }
                }
            }
            // The primed paths list only what they add.
            if (!stage.primer || row.runs > 0) rows.push_back(row);
        }
    }
    fault::Prime(-1, 0);
    fault::Restore();
    const DWORD seconds = (::GetTickCount() - started + 500) / 1000;

    printf(
        "\n| function | calls reached | runs | outcomes | faults | known |\n|---|---:|---:|---|---:|---:|\n");
    int totalRuns = 0, totalFaults = 0, totalKnown = 0;
    LONG totalCalls = 0;
    std::map<std::string, int> totalKinds;
    for (const Row& row : rows) {
        const fault::Hook& hook = fault::Hooks()[row.hook];
        std::string name = hook.name;
        if (row.stage.primer)
            name += " (after " + std::string(row.stage.primer) + " " + std::to_string(row.stage.call) +
                    " failed" + (row.stage.earlierLog ? ", log there" : "") + ")";
        if (!hook.real) {
            printf("| %s | not imported | - | - | - | - |\n", name.c_str());
            continue;
        }
        printf("| %s | %ld | %d | %s | %d | %d |\n", name.c_str(), row.calls, row.runs,
               Kinds(row.kinds).c_str(), row.faults, row.known);
        totalRuns += row.runs;
        totalCalls += row.calls;
        totalFaults += row.faults;
        totalKnown += row.known;
        for (const auto& kind : row.kinds) totalKinds[kind.first] += kind.second;
    }
    printf("| **total** | %ld | %d | %s | %d | %d |\n\n", totalCalls, totalRuns, Kinds(totalKinds).c_str(),
           totalFaults, totalKnown);
    printf("Sweep wall time: %lu s for %d runs (%.0f ms a run)\n", seconds, totalRuns,
           totalRuns ? 1000.0 * seconds / totalRuns : 0.0);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
