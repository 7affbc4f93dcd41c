// The installer's diagnostic log: UTF-16LE records appended to one file, which is opened and
// closed for every record and deleted whole once it outgrows its limit.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

class CWriteLogFile {
public:
    CWriteLogFile();
    virtual ~CWriteLogFile();

    CWriteLogFile(const CWriteLogFile&) = delete;
    CWriteLogFile& operator=(const CWriteLogFile&) = delete;

    // Fixes the file and its size limit in KiB. A plain file already over the limit, or empty,
    // is deleted so that the run starts with a fresh file; a link is left as it is.
    void SetLogFile(const std::wstring& path, int maxSizeKB);

    // Appends "[yyyy-mm-dd hh:mm:ss][file line]message" with the message expanded from
    // format in the Windows wide printf sense (%s wide, %S 8-bit, %ld 32-bit). A message longer
    // than 10,239 characters is cut there.
    void WriteLog(const char* file, const int& line, const wchar_t* format, ...);

    // As WriteLog, with text written exactly as given (a per-cent sign is just a character)
    // and of any length.
    void WriteLogText(const char* file, const int& line, const std::wstring& text);

    // The file's size in bytes (low 32 bits), 0 when it is missing, unreadable or not a plain
    // file (a link's target is never measured).
    DWORD GetLogFileSize(const std::wstring& path);

private:
    // Opens the file for appending, sharing nothing, once it is judged a plain file (never a
    // link or a second name of another file); drops it first when oversized and writes the
    // byte-order mark first when the file is new. Empty when it cannot be opened or is not plain.
    CKernelHandle OpenForRecord();
    // Writes the record head ("[time][file line]") to the open file.
    static void WriteHead(HANDLE out, const SYSTEMTIME& now, const char* file, int line);
    // Takes the writers' lock, opens the file and hands its handle and the local time to
    // `write`; every failure is swallowed and the lock is always given back.
    template <class Write>
    void WriteRecord(Write write);

    CKernelHandleOrInvalid m_hEvent;  // INVALID_HANDLE_VALUE once closed, null if never made
    std::wstring m_strLogPath;
    int m_nMaxSizeKB;
    bool m_bEnable;
};

extern CWriteLogFile g_LogFile;
