/*
 * Drives CWriteLogFile against real files in temporary folders and compares what lands on disk
 * with the exact records expected. A typical test sets the log file, takes the time, writes, takes
 * the time again, and passes the raw bytes through FileText, SplitRecords and CheckTimeHead, which
 * leaves the part after the time for an exact comparison. Later tests add what a single thread
 * cannot show: a second process holding the file, two writers on one log, and a writer ended while
 * it owns the lock. The last test uses its own folders and puts links where the log should be.
 */
#include <gtest/gtest.h>

#include <process.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestLinks.h"
#include "TestSupport.h"
#include "support/LogFile.h"

using testsupport::ChildProcess;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// The UTF-16 byte-order mark as it lies in a little-endian file, low byte first.
const unsigned char kBom[2] = {0xFF, 0xFE};

// Joins byte pairs low byte first, so 0x89 0x5B becomes the code unit 0x5B89. The caller chooses
// the offset: 2 skips the byte-order mark, and the size of earlier content skips that content.
std::wstring Utf16At(const std::vector<unsigned char>& bytes, size_t offset) {
    std::wstring text;
    // Testing i + 1 keeps the second byte of a pair in range. An odd last byte is dropped, which
    // is why FileText checks the parity of the size separately.
    for (size_t i = offset; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}

bool StartsWithBom(const std::vector<unsigned char>& bytes) {
    // The size test comes first so that a missing, empty or one-byte file gives false instead of
    // an out-of-range read.
    return bytes.size() >= 2 && bytes[0] == kBom[0] && bytes[1] == kBom[1];
}

// The file as text: the byte-order mark must come first when expected and never otherwise.
std::wstring FileText(const std::wstring& path, bool bomExpected) {
    const std::vector<unsigned char> bytes = ReadBytes(path);
    // EXPECT rather than ASSERT, because the fatal macros return without a value and so cannot
    // stand in a function that returns text. After a mismatch the caller still gets a text to
    // compare.
    EXPECT_EQ(StartsWithBom(bytes), bomExpected);
    EXPECT_EQ(bytes.size() % 2, 0u);
    return Utf16At(bytes, bomExpected ? 2 : 0);
}

// Turns a time into a count of whole seconds so that two times can be compared as numbers. A log
// record carries no milliseconds, so these are cleared: a record written at 12:00:05.700 reads
// 12:00:05 and must not seem earlier than a start time of 12:00:05.600.
long long Seconds(const SYSTEMTIME& t) {
    SYSTEMTIME whole = t;
    whole.wMilliseconds = 0;
    // Stays zero if the conversion refuses the date, for example month 13. The result is then 0,
    // and the lower bound in CheckTimeHead fails.
    FILETIME ft = {};
    SystemTimeToFileTime(&whole, &ft);
    // FILETIME counts in steps of 100 ns, so ten million of them make a second.
    return ((static_cast<long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000000;
}

// Splits a log text into its records; each keeps its CR LF.
std::vector<std::wstring> SplitRecords(const std::wstring& text) {
    std::vector<std::wstring> records;
    size_t start = 0;
    while (start < text.size()) {
        // For "a\r\nb\r\n" the first search finds position 1, so the record is the 3 characters
        // from 0 and the next search starts at 3. An empty text gives no records.
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            // A tail without CR LF becomes a record of its own, so a write that was cut short
            // changes the count or fails the comparison instead of vanishing.
            records.push_back(text.substr(start));
            break;
        }
        records.push_back(text.substr(start, end + 2 - start));
        start = end + 2;
    }
    return records;
}

// Checks the "[yyyy-mm-dd hh:mm:ss]" head of a record: fixed digit positions (so every field is
// zero-padded) and a time between before and after. Returns what follows it.
std::wstring CheckTimeHead(const std::wstring& record, const SYSTEMTIME& before, const SYSTEMTIME& after) {
    // The layout is 21 characters long. Tests that don't check the time skip it with substr(21),
    // so that number must change together with this text.
    const std::wstring layout = L"[dddd-dd-dd dd:dd:dd]";
    // Without this check the loop below would index past the end of a short record.
    if (record.size() < layout.size()) {
        ADD_FAILURE() << "record too short";
        return std::wstring();
    }
    int fields[6] = {};
    int field = 0;
    bool inNumber = false;
    // Digits build up the current field, and the first separator after them moves on to the next.
    // The opening bracket follows no digit and so leaves field at 0. In "[2024-03-07 " the fields
    // become 2024, 3 and 7. The closing bracket raises field to 6, but no digit follows it, so
    // fields[6] is not touched.
    for (size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] == L'd') {
            EXPECT_TRUE(record[i] >= L'0' && record[i] <= L'9') << "position " << i;
            fields[field] = fields[field] * 10 + (record[i] - L'0');
            inNumber = true;
        } else {
            EXPECT_EQ(record[i], layout[i]) << "position " << i;
            if (inNumber) ++field;
            inNumber = false;
        }
    }
    SYSTEMTIME written = {};
    written.wYear = static_cast<WORD>(fields[0]);
    written.wMonth = static_cast<WORD>(fields[1]);
    written.wDay = static_cast<WORD>(fields[2]);
    written.wHour = static_cast<WORD>(fields[3]);
    written.wMinute = static_cast<WORD>(fields[4]);
    written.wSecond = static_cast<WORD>(fields[5]);
    // Both limits are inclusive, since the whole test often runs within one second.
    EXPECT_LE(Seconds(before), Seconds(written));
    EXPECT_LE(Seconds(written), Seconds(after));
    return record.substr(layout.size());
}

// Gives every test a fresh folder and an unset log. The order of the members matters: path is
// built from dir, so dir must come first, and log is destroyed before the folder is.
class LogFileTest : public ::testing::Test {
protected:
    CTempFolder dir;
    std::wstring path = dir / L"log.txt";
    CWriteLogFile log;

    // Local time, because CheckTimeHead compares it with the time written in the record. Callers
    // take it once before and once after the writes to get the two limits.
    SYSTEMTIME Now() {
        SYSTEMTIME t = {};
        GetLocalTime(&t);
        return t;
    }
};

// Setting the path must not create anything. The file appears with the first record, and the mark
// is written once: a second one before the second record would break the exact comparison.
TEST_F(LogFileTest, FirstRecordCreatesTheFileWithByteOrderMark) {
    log.SetLogFile(path, 1024);
    EXPECT_FALSE(FileExists(path));

    const SYSTEMTIME before = Now();
    log.WriteLog(".\\MainWnd", 389, L"安装失败wParam=%ld,lParam=%ld", 5L, -83886080L);
    log.WriteLogText(".\\MainWnd", 77, L"获取桌面路径失败");
    const SYSTEMTIME after = Now();

    const std::vector<std::wstring> records = SplitRecords(FileText(path, true));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(CheckTimeHead(records[0], before, after),
              L"[.\\MainWnd 389]安装失败wParam=5,lParam=-83886080\r\n");
    EXPECT_EQ(CheckTimeHead(records[1], before, after), L"[.\\MainWnd 77]获取桌面路径失败\r\n");
}

// In this convention %s takes a wide string and %S a narrow one, while %ls and %hs state the width
// themselves. The standard C meaning of %s in a wide format is the narrow one, so a formatter of
// that kind would fail the first case.
TEST_F(LogFileTest, MessagesExpandInTheWindowsWidePrintfSense) {
    struct Case {
        std::wstring expected;
        // Variable arguments cannot be kept in a table, so each case holds a function that makes
        // the call. The lambdas capture nothing, which is what lets them convert to a plain
        // function pointer.
        void (*write)(CWriteLogFile&, const char*);
    };
    const Case cases[] = {
        {L"wide 宽 text", [](CWriteLogFile& l, const char* f) { l.WriteLog(f, 1, L"wide %s text", L"宽"); }},
        {L"narrow abc", [](CWriteLogFile& l, const char* f) { l.WriteLog(f, 1, L"narrow %S", "abc"); }},
        {L"explicit x y",
         [](CWriteLogFile& l, const char* f) { l.WriteLog(f, 1, L"explicit %ls %hs", L"x", "y"); }},
        {L"-1 4294967295 007 ff",
         [](CWriteLogFile& l, const char* f) {
             // The unsigned value has all 32 bits set and must print as 4294967295, not as -1. 7
             // is padded to 007, and 255 is ff in hexadecimal.
             l.WriteLog(f, 1, L"%ld %lu %03d %x", -1L, 0xFFFFFFFFUL, 7, 255);
         }},
        {L"100% sure", [](CWriteLogFile& l, const char* f) { l.WriteLog(f, 1, L"100%% sure"); }},
    };
    log.SetLogFile(path, 1024);
    const SYSTEMTIME before = Now();
    for (const Case& c : cases) c.write(log, "src.cpp");
    const SYSTEMTIME after = Now();

    const std::vector<std::wstring> records = SplitRecords(FileText(path, true));
    ASSERT_EQ(records.size(), std::size(cases));
    // Relies on the records standing in the order of the cases, one for each, which the count
    // above has established.
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(CheckTimeHead(records[i], before, after), L"[src.cpp 1]" + cases[i].expected + L"\r\n");
}

// Source names are narrow, and a byte above 0x7F must be widened by its value: 0xE9 becomes the
// code unit 0x00E9. Widening it as a signed char would give 0xFFE9 instead.
TEST_F(LogFileTest, SourceNameBytesBecomeCodeUnitsOfTheSameValue) {
    log.SetLogFile(path, 1024);
    const char file[] = "dir\\caf\xE9\xFF.cpp";
    const SYSTEMTIME before = Now();
    // The line number is printed as a signed int; -12 and the largest int cover both signs.
    log.WriteLog(file, -12, L"m");
    log.WriteLogText(file, 2147483647, L"t");
    const SYSTEMTIME after = Now();

    const std::wstring wideName = std::wstring(L"dir\\caf") + wchar_t(0xE9) + wchar_t(0xFF) + L".cpp";
    const std::vector<std::wstring> records = SplitRecords(FileText(path, true));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(CheckTimeHead(records[0], before, after), L"[" + wideName + L" -12]m\r\n");
    EXPECT_EQ(CheckTimeHead(records[1], before, after), L"[" + wideName + L" 2147483647]t\r\n");
}

// WriteLogText takes its message as it stands, so callers may pass text they did not compose.
// WriteLog reads the same characters as a format and needs the matching arguments.
TEST_F(LogFileTest, PerCentSignsAreLiteralOnlyInWriteLogText) {
    log.SetLogFile(path, 1024);
    const SYSTEMTIME before = Now();
    log.WriteLogText("a.cpp", 3, L"value %d and %s stay");
    log.WriteLog("a.cpp", 4, L"value %d and %s stay", 42, L"text");
    const SYSTEMTIME after = Now();

    const std::vector<std::wstring> records = SplitRecords(FileText(path, true));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(CheckTimeHead(records[0], before, after), L"[a.cpp 3]value %d and %s stay\r\n");
    EXPECT_EQ(CheckTimeHead(records[1], before, after), L"[a.cpp 4]value 42 and text stay\r\n");
}

// The limit applies to the expanded message alone: the time, the source head and the CR LF come on
// top, so a cut record still ends properly. WriteLogText stores all 20000 characters.
TEST_F(LogFileTest, LongMessagesAreCutAt10239CharactersButTextIsNot) {
    std::wstring message;
    // The letters repeat every 26 characters, so a cut at the right length but from the wrong
    // place would still differ.
    for (int i = 0; i < 20000; ++i) message.push_back(static_cast<wchar_t>(L'a' + i % 26));
    log.SetLogFile(path, 1024);
    const SYSTEMTIME before = Now();
    log.WriteLog("b.cpp", 5, L"%s", message.c_str());
    log.WriteLogText("b.cpp", 6, message);
    const SYSTEMTIME after = Now();

    const std::vector<std::wstring> records = SplitRecords(FileText(path, true));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(CheckTimeHead(records[0], before, after), L"[b.cpp 5]" + message.substr(0, 10239) + L"\r\n");
    EXPECT_EQ(CheckTimeHead(records[1], before, after), L"[b.cpp 6]" + message + L"\r\n");
}

// SetLogFile keeps a file of up to the limit and drops anything larger, or empty.
TEST_F(LogFileTest, StartRuleKeepsFilesUpToTheLimitAndDropsLargerOrEmptyOnes) {
    struct Case {
        int limitKB;
        // In bytes, while limitKB counts units of 1024 bytes.
        long long size;  // -1: no file
        bool kept;
    };
    // The limit itself is still allowed: 1024 KiB is 1048576 bytes, kept, and one byte more is
    // dropped. With a limit of 0 even 2 bytes are too many.
    const Case cases[] = {
        {1024, 1048576, true}, {1024, 1048577, false}, {1, 1024, true}, {1, 1025, false},
        {1, 0, false},         {1, -1, false},         {1, 2, true},    {0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limitKB << " KiB, size " << c.size);
        // Removes what the previous case left, since its record was written to the same path.
        DeleteFileW(path.c_str());
        std::vector<unsigned char> old;
        if (c.size >= 0) {
            old.assign(static_cast<size_t>(c.size), 'x');
            WriteBytes(path, old);
        }
        // A new object for each case, so nothing remembered from an earlier one affects the
        // result.
        CWriteLogFile fresh;
        fresh.SetLogFile(path, c.limitKB);
        EXPECT_EQ(FileExists(path), c.kept);

        fresh.WriteLogText("c.cpp", 1, L"r");
        const std::vector<unsigned char> bytes = ReadBytes(path);
        if (c.kept) {
            // A kept file must have grown, with its old bytes untouched at the front. The new
            // record begins right at old.size(), so a byte-order mark in the middle of the file
            // would shift the text and fail the comparison.
            ASSERT_GT(bytes.size(), old.size());
            EXPECT_TRUE(std::equal(old.begin(), old.end(), bytes.begin()));
            EXPECT_EQ(Utf16At(bytes, old.size()).substr(21), L"[c.cpp 1]r\r\n");
        } else {
            // A dropped file starts anew, so the mark is back at the front and the record follows
            // at byte 2.
            ASSERT_TRUE(StartsWithBom(bytes));
            EXPECT_EQ(Utf16At(bytes, 2).substr(21), L"[c.cpp 1]r\r\n");
        }
    }
}

// The mark belongs to the creation of the file, not to its being empty. Here the empty file
// appears after the start rule has run, so the writer finds it existing and adds the record alone.
TEST_F(LogFileTest, EmptyFileAppearingLaterIsAppendedToWithoutByteOrderMark) {
    log.SetLogFile(path, 1024);
    WriteBytes(path, {});
    ASSERT_TRUE(FileExists(path));
    const SYSTEMTIME before = Now();
    log.WriteLog("d.cpp", 9, L"after");
    const SYSTEMTIME after = Now();
    const std::vector<std::wstring> records = SplitRecords(FileText(path, false));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(CheckTimeHead(records[0], before, after), L"[d.cpp 9]after\r\n");
}

// With a one-digit number a record takes (21 + 9 + 100 + 2) * 2 = 264 bytes. Three of them and the
// mark make 794 bytes, which is within 1024, so a fourth is written and the file ends at 1058. The
// next write finds it past the limit and starts over.
TEST_F(LogFileTest, FileGrownPastTheLimitIsDeletedBeforeTheNextRecord) {
    log.SetLogFile(path, 1);
    const std::wstring message(100, L'm');
    DWORD size = 0;
    int written = 0;
    while ((size = log.GetLogFileSize(path)) <= 1024) {
        log.WriteLogText("e.cpp", written, message);
        ++written;
        // Ends the loop if the reported size does not grow; otherwise it would run forever.
        ASSERT_LT(written, 100);
    }
    // The check comes before the write, so the file overshoots by less than one record.
    const DWORD recordBytes = static_cast<DWORD>((21 + 12 + message.size() + 2) * 2);
    // recordBytes allows 12 characters for the source head, enough for a four-digit number, so it
    // is an upper bound: 270 bytes here.
    EXPECT_LT(size, 1024 + recordBytes);

    // Of everything written before, nothing may remain: one mark and this one record.
    log.WriteLogText("e.cpp", 1000, L"fresh");
    const std::vector<unsigned char> bytes = ReadBytes(path);
    ASSERT_TRUE(StartsWithBom(bytes));
    const std::vector<std::wstring> records = SplitRecords(Utf16At(bytes, 2));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].substr(21), L"[e.cpp 1000]fresh\r\n");
}

TEST_F(LogFileTest, GetLogFileSizeMeasuresBytesAndIsZeroForMissingFiles) {
    // 70000 does not fit in 16 bits, so a size cut to that width would show.
    const size_t sizes[] = {0, 1, 4095, 70000};
    for (size_t size : sizes) {
        WriteBytes(path, std::vector<unsigned char>(size, 7));
        EXPECT_EQ(log.GetLogFileSize(path), size);
    }
    EXPECT_EQ(log.GetLogFileSize(dir / L"missing.txt"), 0u);
    EXPECT_EQ(log.GetLogFileSize(L""), 0u);
}

TEST_F(LogFileTest, WriteBeforeSetLogFileLeavesNoFileBehind) {
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // A log without a path could at worst create something relative to the current folder. Moving
    // there first makes such a file show up in the listing below.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    CWriteLogFile unset;
    unset.WriteLog("f.cpp", 1, L"nowhere %d", 1);
    unset.WriteLogText("f.cpp", 2, L"nowhere");
    // Goes back before the folder is removed, because Windows does not delete a folder that is a
    // process's current one.
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(testsupport::ListDir(dir.Path()).empty());
}

TEST_F(LogFileTest, RecordIsLostWhileAnotherProcessHoldsTheFile) {
    log.SetLogFile(path, 1024);
    log.WriteLogText("g.cpp", 1, L"before");
    const std::vector<unsigned char> beforeBytes = ReadBytes(path);

    // The process id keeps two test runs on one machine from sharing the event.
    const std::wstring eventName = L"support_test_hold_" + std::to_wstring(GetCurrentProcessId());
    CKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_TRUE(ready);
    ChildProcess holder(testsupport::ProgramDir() + L"\\SupportSleeper.exe",
                        L"hold \"" + path + L"\" " + eventName);
    ASSERT_TRUE(holder.Started());
    // The helper sets the event after it has opened the file with no sharing, so from here on the
    // file is known to be held.
    ASSERT_EQ(WaitForSingleObject(ready.Get(), 20000), WAIT_OBJECT_0);

    // The size is still known from the directory entry while the file cannot be opened.
    EXPECT_EQ(log.GetLogFileSize(path), beforeBytes.size());
    // The holder keeps the file until it is ended, after the writes: writes that waited for
    // it would never return while it lives.
    struct Writes {
        // Both ways of writing are tried; neither may block or leave a trace.
        static DWORD WINAPI Run(void* logFile) {
            CWriteLogFile& l = *static_cast<CWriteLogFile*>(logFile);
            l.WriteLog("g.cpp", 2, L"lost %d", 2);
            l.WriteLogText("g.cpp", 3, L"lost too");
            return 0;
        }
    };
    // The writes run on their own thread so that one that blocks makes the test fail after a
    // minute instead of hanging it.
    CKernelHandle writer(CreateThread(nullptr, 0, &Writes::Run, &log, 0, nullptr));
    ASSERT_TRUE(writer);
    const bool returned = WaitForSingleObject(writer.Get(), 60000) == WAIT_OBJECT_0;
    // The holder is ended and the writer waited for before the assertion, because a failed
    // assertion leaves the test and destroys the log that the thread uses.
    holder.Terminate();
    WaitForSingleObject(writer.Get(), 60000);
    ASSERT_TRUE(returned) << "a write waits for the holder";

    // Records 2 and 3 are gone for good: the file is unchanged, and once it is free again record 4
    // follows record 1 directly.
    EXPECT_EQ(ReadBytes(path), beforeBytes);
    log.WriteLogText("g.cpp", 4, L"after");
    const std::vector<std::wstring> records = SplitRecords(FileText(path, true));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].substr(21), L"[g.cpp 1]before\r\n");
    EXPECT_EQ(records[1].substr(21), L"[g.cpp 4]after\r\n");
}

// The argument block of one WriterThread. The thread number also serves as the record's line
// number, so the head and the message can be checked against each other.
struct WriterArgs {
    CWriteLogFile* log;
    int thread;
    int count;
};

unsigned __stdcall WriterThread(void* raw) {
    WriterArgs* args = static_cast<WriterArgs*>(raw);
    // Odd numbers go through WriteLog and even ones through WriteLogText, and both produce the
    // same wording: thread 1 and i = 3 give "[h.cpp 1]thread 1 record 3 end". The two calls must
    // therefore respect the same lock.
    for (int i = 0; i < args->count; ++i) {
        if (i % 2)
            args->log->WriteLog("h.cpp", args->thread, L"thread %d record %d %s", args->thread, i, L"end");
        else
            args->log->WriteLogText(
                "h.cpp", args->thread,
                L"thread " + std::to_wstring(args->thread) + L" record " + std::to_wstring(i) + L" end");
    }
    return 0;
}

TEST_F(LogFileTest, ConcurrentWritersTakeTurnsAndEveryRecordLandsWhole) {
    // 300 records of at most 110 bytes make about 33 KB, far below the limit, so the size rule
    // cannot remove any of them.
    log.SetLogFile(path, 1024);
    const int kPerThread = 150;
    WriterArgs args[2] = {{&log, 1, kPerThread}, {&log, 2, kPerThread}};
    HANDLE threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] =
            reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WriterThread, &args[t], 0, nullptr));
        ASSERT_NE(threads[t], nullptr);
    }
    ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, 120000), WAIT_OBJECT_0);
    for (HANDLE h : threads) CloseHandle(h);

    // Every record that landed is whole and each thread's records keep their order.
    const std::vector<std::wstring> records = SplitRecords(FileText(path, true));
    // Indexed by the thread numbers 1 and 2, hence three elements.
    int next[3] = {0, 0, 0};
    int landed[3] = {0, 0, 0};
    for (const std::wstring& record : records) {
        const std::wstring rest = record.size() > 21 ? record.substr(21) : record;
        int thread = 0, index = -1;
        wchar_t tail[8] = {};
        // The starred field is skipped and not counted, so a full match returns 3. The width 3
        // keeps the last word within tail.
        ASSERT_EQ(swscanf(rest.c_str(), L"[h.cpp %*d]thread %d record %d %3ls", &thread, &index, tail), 3)
            << rest;
        ASSERT_TRUE(thread == 1 || thread == 2) << rest;
        // The scan tolerates extra or missing characters at the end, so the record is rebuilt from
        // its numbers and compared as a whole, CR LF included.
        EXPECT_EQ(rest, L"[h.cpp " + std::to_wstring(thread) + L"]thread " + std::to_wstring(thread) +
                            L" record " + std::to_wstring(index) + L" end\r\n");
        // Repeats and steps backwards fail here, while gaps pass; the totals at the end catch
        // those.
        EXPECT_GE(index, next[thread]) << rest;
        next[thread] = index + 1;
        ++landed[thread];
    }
    // The writers take turns: none is let through while the other holds the file.
    EXPECT_EQ(landed[1], kPerThread);
    EXPECT_EQ(landed[2], kPerThread);
}

// A writer that dies inside its record leaves the lock taken for good. The next writer waits
// for it 3 s at most and then goes ahead; the one after it finds the lock free again.
// The dying writer is stopped inside its record by a source name that runs into a page it may
// not read, and is then ended there.
HANDLE g_insideRecord = nullptr;
// Must be set before that thread can fault, or the handler would pass the fault on.
DWORD g_doomedWriter = 0;

// Runs on the faulting thread itself. By not returning it freezes that thread in the middle of
// WriteLogText, with the lock taken. Other faults, and faults on other threads, go on to the usual
// handlers.
LONG CALLBACK StopTheDoomedWriter(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
        GetCurrentThreadId() != g_doomedWriter)
        return EXCEPTION_CONTINUE_SEARCH;
    SetEvent(g_insideRecord);
    Sleep(INFINITE);
    return EXCEPTION_CONTINUE_SEARCH;
}

struct DoomedArgs {
    CWriteLogFile* log;
    const char* source;
};

// Hands over the source name that has no end; the fault occurs while the log reads it.
unsigned __stdcall DoomedWriter(void* p) {
    DoomedArgs* args = static_cast<DoomedArgs*>(p);
    args->log->WriteLogText(args->source, 1, L"never finished");
    return 0;
}

TEST_F(LogFileTest, AWriterEndedInsideItsRecordHoldsTheNextOneUpFor3sOnly) {
    log.SetLogFile(path, 1024);
    // A source name without its terminating zero, right before a page that cannot be read.
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    char* pages = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * system.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    // The second page becomes unreadable. The name fills the last 8 bytes of the first, so with
    // pages of 4096 bytes it occupies 4088 to 4095, and the search for its end faults at 4096.
    ASSERT_TRUE(VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old));
    char* source = pages + system.dwPageSize - 8;
    memset(source, 'x', 8);

    g_insideRecord = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The 1 puts the handler at the front of the list, so it sees the fault before the others.
    PVOID handler = AddVectoredExceptionHandler(1, &StopTheDoomedWriter);
    DoomedArgs args = {&log, source};
    unsigned id = 0;
    // Created suspended so that g_doomedWriter holds its id before it runs.
    HANDLE doomed =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DoomedWriter, &args, CREATE_SUSPENDED, &id));
    ASSERT_NE(doomed, nullptr);
    g_doomedWriter = id;
    ResumeThread(doomed);
    ASSERT_EQ(WaitForSingleObject(g_insideRecord, 10000), WAIT_OBJECT_0)
        << "the writer never reached its record";
    // Ending a thread this way runs none of its destructors, so nothing gives the lock back.
    TerminateThread(doomed, 0);
    WaitForSingleObject(doomed, 5000);
    CloseHandle(doomed);
    RemoveVectoredExceptionHandler(handler);

    // The ended writer's file stays open: the next records go to another file.
    const std::wstring next = dir / L"next.txt";
    log.SetLogFile(next, 1024);
    const ULONGLONG before = GetTickCount64();
    log.WriteLogText("n.cpp", 2, L"after the wait");
    const ULONGLONG waited = GetTickCount64() - before;
    const ULONGLONG beforeThird = GetTickCount64();
    log.WriteLogText("n.cpp", 3, L"no wait");
    const ULONGLONG third = GetTickCount64() - beforeThird;
    std::printf("the next writer waited %llu ms, the one after it %llu ms\n",
                static_cast<unsigned long long>(waited), static_cast<unsigned long long>(third));
    // The bound lies a little below 3 s because the tick count advances in coarse steps.
    EXPECT_GE(waited, 2900u) << "the next writer did not wait for the lock";
    EXPECT_LE(waited, 6000u) << "the next writer waited far longer than 3 s";
    EXPECT_LT(third, 1000u) << "the lock was not given back";
    const std::vector<std::wstring> records = SplitRecords(FileText(next, true));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].find(L"[n.cpp 2]after the wait"), std::wstring::npos);
    EXPECT_NE(records[1].find(L"[n.cpp 3]no wait"), std::wstring::npos);
    CloseHandle(g_insideRecord);
}

// What a standard user can leave at log.txt, beside the installer, for the elevated installer
// to write into or delete another file: a symbolic link or a second name (hard link) of it. The
// link is planted before the start rule runs, or only after it, before the records.
TEST(LogFilePlantedTest, NothingIsWrittenMeasuredOrDeletedThroughALink) {
    struct Case {
        const char* name;
        bool symbolic;         // a symbolic link, otherwise a second name of the target
        long long targetSize;  // -1: the link leads nowhere
    };
    // The sizes aim at different branches: 9 bytes would be appended to, while an empty target or
    // one byte past 1024 KiB would be deleted by the start rule if the link were followed.
    const Case cases[] = {
        {"symbolic link to a file", true, 9},
        {"symbolic link to an empty file", true, 0},
        {"symbolic link to a file past the limit", true, 1048577},
        {"symbolic link to a missing file", true, -1},
        {"hard link to a file", false, 9},
        {"hard link to an empty file", false, 0},
        {"hard link to a file past the limit", false, 1048577},
    };
    for (const Case& c : cases) {
        for (const bool plantedFirst : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (plantedFirst ? ", before" : ", after") << " the start");
            CTempFolder dir(L"planted");
            const std::wstring path = dir / L"log.txt";
            const std::wstring target = dir / L"target.txt";
            std::vector<unsigned char> bytes;
            // Does not run for 0 or -1, so bytes is then empty and the comparisons below expect no
            // content.
            for (long long i = 0; i < c.targetSize; ++i)
                bytes.push_back(static_cast<unsigned char>('a' + i % 26));
            if (c.targetSize >= 0) WriteBytes(target, bytes);
            // Removed before the folder, which would otherwise be emptied through it; the link
            // must still be there to be removed.
            struct Unplant {
                std::wstring link;
                ~Unplant() {
                    if (!link.empty()) {
                        EXPECT_TRUE(RemoveSymbolicLink(link)) << "the link was replaced";
                    }
                }
            } unplant = {c.symbolic ? path : std::wstring()};
            // The symbolic link names its target relative to its own folder; the hard link needs
            // the full path of an existing file, which is why no hard link case has the size -1.
            auto plant = [&] {
                return c.symbolic ? PlantSymbolicLink(path, L"target.txt")
                                  : CreateHardLinkW(path.c_str(), target.c_str(), nullptr) != FALSE;
            };

            CWriteLogFile log;
            if (plantedFirst) {
                ASSERT_TRUE(plant()) << "cannot plant the link";
            }
            log.SetLogFile(path, 1024);
            if (!plantedFirst) {
                ASSERT_TRUE(plant()) << "cannot plant the link";
            }
            // Zero even for the target of 1048577 bytes: a link is reported like a missing file.
            EXPECT_EQ(log.GetLogFileSize(path), 0u) << "the link's target was measured";
            log.WriteLog("p.cpp", 1, L"through %s", L"the link");
            log.WriteLogText("p.cpp", 2, L"through the link");

            // Wine lists no link that leads nowhere; nothing else may have appeared.
            for (const std::wstring& name : testsupport::ListDir(dir.Path()))
                EXPECT_TRUE(name == L"log.txt" || name == L"target.txt") << "a record went into " << name;
            EXPECT_EQ(FileExists(target), c.targetSize >= 0) << "the link's target was made or deleted";
            EXPECT_EQ(ReadBytes(target), bytes) << "the link's target changed";
            // This read goes through the link, so it also shows that no log file has taken the
            // link's place.
            EXPECT_EQ(ReadBytes(path), bytes);
        }
    }
}

}  // namespace
