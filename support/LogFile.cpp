#include "LogFile.h"

#include "Handles.h"

#include <share.h>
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

// Closes the record's stream on every path out of the write.
struct StreamCloser {
    FILE* stream;
    ~StreamCloser() {
        if (stream) fclose(stream);
    }
};

long long LimitBytes(int maxSizeKB) { return static_cast<long long>(maxSizeKB) * 1024; }

void WriteUnits(FILE* stream, const wchar_t* text, size_t count) {
    if (count) fwrite(text, sizeof(wchar_t), count, stream);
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
        DWORD size = 0;
        WIN32_FIND_DATAW found = {};
        CFindHandle search(FindFirstFileW(path.c_str(), &found));
        if (search) {
            size = found.nFileSizeLow;
            search.Close();
        }
        // Reading lets others read but not write, so a file held by a writer is measured by
        // its directory entry alone.
        if (FILE* stream = _wfsopen(path.c_str(), L"r", _SH_DENYWR)) {
            long length = -1;
            if (fseek(stream, 0, SEEK_END) == 0) length = ftell(stream);
            fclose(stream);
            if (length >= 0 && static_cast<DWORD>(length) != size) return static_cast<DWORD>(length);
        }
        return size;
    } catch (...) {
        return 0;
    }
}

void CWriteLogFile::SetLogFile(const std::wstring& path, int maxSizeKB) {
    const DWORD size = GetLogFileSize(path);
    if (static_cast<long long>(size) > LimitBytes(maxSizeKB) || size == 0) DeleteFileW(path.c_str());
    m_strLogPath = path;
    m_nMaxSizeKB = maxSizeKB;
}

FILE* CWriteLogFile::OpenForRecord() {
    if (static_cast<long long>(GetLogFileSize(m_strLogPath)) > LimitBytes(m_nMaxSizeKB))
        DeleteFileW(m_strLogPath.c_str());

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    const bool existed =
        GetFileAttributesExW(m_strLogPath.c_str(), GetFileExInfoStandard, &attributes) != FALSE;

    // Nobody else may open the file while a record goes in: of two overlapping writers the
    // second loses its record instead of interleaving with the first.
    FILE* stream = _wfsopen(m_strLogPath.c_str(), L"ab+", _SH_DENYRW);
    if (!stream) return nullptr;
    if (!existed) {
        static const unsigned char kByteOrderMark[2] = {0xFF, 0xFE};
        fwrite(kByteOrderMark, 1, sizeof kByteOrderMark, stream);
    }
    return stream;
}

void CWriteLogFile::WriteHead(FILE* stream, const SYSTEMTIME& now, const char* file, int line) {
    wchar_t buffer[kHeadChars];
    std::vector<wchar_t> spill;
    size_t length = 0;
    const wchar_t* head = FormatFitting(buffer, kHeadChars, spill, length, kHeadFormat, int(now.wYear),
                                        int(now.wMonth), int(now.wDay), int(now.wHour), int(now.wMinute),
                                        int(now.wSecond), file ? file : "", line);
    if (head) WriteUnits(stream, head, length);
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
        StreamCloser guard = {OpenForRecord()};
        if (FILE* stream = guard.stream) {
            SYSTEMTIME now = {};
            GetLocalTime(&now);
            write(stream, now);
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
    WriteRecord([&](FILE* stream, const SYSTEMTIME& now) {
        wchar_t buffer[kMessageChars + kHeadChars];
        std::vector<wchar_t> spill;
        size_t length = 0;
        const wchar_t* record =
            FormatFitting(buffer, kMessageChars + kHeadChars, spill, length, kRecordFormat, int(now.wYear),
                          int(now.wMonth), int(now.wDay), int(now.wHour), int(now.wMinute), int(now.wSecond),
                          file ? file : "", line, static_cast<const wchar_t*>(message));
        if (record) WriteUnits(stream, record, length);
    });
}

void CWriteLogFile::WriteLogText(const char* file, const int& line, const std::wstring& text) {
    WriteRecord([&](FILE* stream, const SYSTEMTIME& now) {
        WriteHead(stream, now, file, line);
        WriteUnits(stream, text.data(), text.size());
        WriteUnits(stream, L"\r\n", 2);
    });
}
