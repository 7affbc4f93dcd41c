#include "LogFile.h"

#include "Handles.h"
#include "NoFollow.h"

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <vector>

CWriteLogFile g_LogFile;

namespace {

// Room for the formatted message: 10,239 characters and the terminating zero.
const size_t kMessageChars = 10240;
// Room for the record head around it (time, source name, line); a longer source name makes
// the record go through a buffer of its exact size instead.
const size_t kHeadChars = 512;

// The record layout. These go through the Microsoft wide printf (_snwprintf), where %S is an
// 8-bit string and %s a wide one; MinGW's own printf family would read them the other way.
const wchar_t kRecordFormat[] = L"[%04d-%02d-%02d %02d:%02d:%02d][%S %d]%s\r\n";
const wchar_t kHeadFormat[] = L"[%04d-%02d-%02d %02d:%02d:%02d][%S %d]";

long long LimitBytes(int maxSizeKB) { return static_cast<long long>(maxSizeKB) * 1024; }

void WriteUnits(HANDLE file, const wchar_t* text, size_t count) {
    DWORD written = 0;
    if (count) WriteFile(file, text, static_cast<DWORD>(count * sizeof(wchar_t)), &written, nullptr);
}

// The log lies where a standard user can put a link before the elevated installer starts, so
// it is opened without following one and judged by the handle. The handle shares nothing:
// nobody can write, rename or delete the file between the judgement and the use.
HANDLE OpenUnshared(const std::wstring& path, DWORD access, DWORD disposition) {
    return CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, 0, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A link, a second name of another file, or anything the system will not describe is never
// written, measured or deleted.
bool IsPlainFile(HANDLE file, const std::wstring& path) {
    return ClassifyOpenedAt(file, path) == OpenedAs::Plain;
}

long long SizeOf(HANDLE file) {
    LARGE_INTEGER size = {};
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// Deletes the opened file itself, whatever its name leads to by now.
bool DeleteOpened(HANDLE file) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// Formats into buffer when it fits, otherwise into spill sized exactly; returns the text and
// its length, or null when the format cannot be expanded at all.
template <typename... Args>
const wchar_t* FormatFitting(wchar_t* buffer, size_t capacity, std::vector<wchar_t>& spill, size_t& length,
                             const wchar_t* format, Args... args) {
    int n = _snwprintf(buffer, capacity, format, args...);
    if (n >= 0 && static_cast<size_t>(n) < capacity) {
        length = static_cast<size_t>(n);
        return buffer;
    }
    int needed = _scwprintf(format, args...);
    if (needed < 0) return nullptr;
    spill.assign(static_cast<size_t>(needed) + 1, L'\0');
    n = _snwprintf(spill.data(), spill.size(), format, args...);
    if (n < 0) return nullptr;
    length = static_cast<size_t>(n);
    return spill.data();
}

}  // namespace

// The event is the writers' lock, created signalled (free). It resets itself as a waiter is
// released, so taking it is one step: two writers can never both be let through at once, and
// the one that came second still gets its record in after the first has closed the file.
CWriteLogFile::CWriteLogFile()
    : m_hEvent(CreateEventW(nullptr, FALSE, TRUE, nullptr)), m_nMaxSizeKB(0), m_bEnable(true) {}

CWriteLogFile::~CWriteLogFile() {
    // A write that comes after this (from another static object's teardown) finds the
    // handle INVALID_HANDLE_VALUE and leaves.
    m_hEvent.Close();
    m_strLogPath.clear();
}

DWORD CWriteLogFile::GetLogFileSize(const std::wstring& path) {
    try {
        // A handle for attributes alone opens even while a writer holds the file sharing nothing.
        CKernelHandle file(OpenNoFollow(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
        const long long size = file && IsPlainFile(file.Get(), path) ? SizeOf(file.Get()) : 0;
        return size > 0 ? static_cast<DWORD>(size) : 0;
    } catch (...) {
        return 0;
    }
}

void CWriteLogFile::SetLogFile(const std::wstring& path, int maxSizeKB) {
    try {
        CKernelHandle file(OpenUnshared(path, DELETE, OPEN_EXISTING));
        if (file && IsPlainFile(file.Get(), path)) {
            const long long size = SizeOf(file.Get());
            if (size == 0 || size > LimitBytes(maxSizeKB)) DeleteOpened(file.Get());
        }
    } catch (...) {
    }
    m_strLogPath = path;
    m_nMaxSizeKB = maxSizeKB;
}

CKernelHandle CWriteLogFile::OpenForRecord() {
    // Nobody else may open the file while a record goes in: of two overlapping writers the
    // second loses its record instead of interleaving with the first.
    CKernelHandle file(OpenUnshared(m_strLogPath, FILE_APPEND_DATA | DELETE, OPEN_EXISTING));
    if (file) {
        if (!IsPlainFile(file.Get(), m_strLogPath)) return CKernelHandle();
        // A file that cannot be deleted takes the record all the same.
        if (SizeOf(file.Get()) <= LimitBytes(m_nMaxSizeKB) || !DeleteOpened(file.Get())) return file;
        file.Close();
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return CKernelHandle();
    }
    // Made only where nothing lies at all: Wine follows a Unix link that leads nowhere and
    // would create its target.
    file.Reset(OpenUnshared(m_strLogPath, FILE_APPEND_DATA, CREATE_NEW));
    if (!file || !IsPlainFile(file.Get(), m_strLogPath)) return CKernelHandle();
    static const wchar_t kByteOrderMark = 0xFEFF;
    WriteUnits(file.Get(), &kByteOrderMark, 1);
    return file;
}

void CWriteLogFile::WriteHead(HANDLE out, const SYSTEMTIME& now, const char* file, int line) {
    wchar_t buffer[kHeadChars];
    std::vector<wchar_t> spill;
    size_t length = 0;
    const wchar_t* head = FormatFitting(buffer, kHeadChars, spill, length, kHeadFormat, int(now.wYear),
                                        int(now.wMonth), int(now.wDay), int(now.wHour), int(now.wMinute),
                                        int(now.wSecond), file ? file : "", line);
    if (head) WriteUnits(out, head, length);
}

template <class Write>
void CWriteLogFile::WriteRecord(Write write) {
    if (!m_bEnable) return;
    // After destruction there is nothing to wait for.
    if (m_hEvent.Get() == INVALID_HANDLE_VALUE) return;
    // The event is a lock with a time limit: a writer that waited 3000 ms goes on regardless.
    WaitForSingleObject(m_hEvent.Get(), 3000);
    if (m_hEvent.Get() == INVALID_HANDLE_VALUE) return;
    ResetEvent(m_hEvent.Get());

    try {
        const CKernelHandle file = OpenForRecord();
        if (file) {
            SYSTEMTIME now = {};
            GetLocalTime(&now);
            write(file.Get(), now);
        }
    } catch (...) {
    }

    SetEvent(m_hEvent.Get());
}

void CWriteLogFile::WriteLog(const char* file, const int& line, const wchar_t* format, ...) {
    if (!m_bEnable) return;
    wchar_t message[kMessageChars] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        // At most 10,239 characters; the last one stays zero when the text is cut.
        _vsnwprintf(message, kMessageChars - 1, format, args);
        va_end(args);
    }
    WriteRecord([&](HANDLE out, const SYSTEMTIME& now) {
        wchar_t buffer[kMessageChars + kHeadChars];
        std::vector<wchar_t> spill;
        size_t length = 0;
        const wchar_t* record =
            FormatFitting(buffer, kMessageChars + kHeadChars, spill, length, kRecordFormat, int(now.wYear),
                          int(now.wMonth), int(now.wDay), int(now.wHour), int(now.wMinute), int(now.wSecond),
                          file ? file : "", line, static_cast<const wchar_t*>(message));
        if (record) WriteUnits(out, record, length);
    });
}

void CWriteLogFile::WriteLogText(const char* file, const int& line, const std::wstring& text) {
    WriteRecord([&](HANDLE out, const SYSTEMTIME& now) {
        WriteHead(out, now, file, line);
        WriteUnits(out, text.data(), text.size());
        WriteUnits(out, L"\r\n", 2);
    });
}
