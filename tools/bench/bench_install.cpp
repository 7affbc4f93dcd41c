// bench-install MODULE FOLDER RUNS
// Drives the install engine directly, as the main window does, against the payload resource
// ("ZIPINSTALL" 109) of MODULE (a setup.exe, opened as a data file), and breaks the time down.
// Each of RUNS rounds, in a fresh FOLDER\run:
//   install_ms       InstallThreadProc on a new thread, from its start to WM_INSTALL_DONE
//                    (payload copy, extraction, settings file, both shortcuts, uninstall entry);
//   payload_copy_ms  copying the resource's bytes into fresh pages, as the worker does, and
//                    where that time goes: payload_commit_ms (reserving the pages and the
//                    first write to each, what the system charges for fresh memory) and
//                    payload_memcpy_ms (the same copy into pages already written once);
//   unzip_ms         CUnzipPackage::UnzipFromMemory of the same payload copy alone;
//   write_floor_ms   creating the same folders and files and writing the already inflated
//                    bytes through a 16 KB buffer: what the file system costs by itself;
//   inflate_floor_ms zlib's raw inflate of every member into a reused 16 KB buffer, in memory;
//   inflate_crc_floor_ms the same plus the CRC-32 of the output (what a checked unpack needs).
// Prints the medians as "name: value" and the unpacking share of the install.
#include <windows.h>
#include <shlobj.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "install/InstallHost.h"
#include "install/InstallOutcome.h"
#include "install/InstallWorker.h"
#include "install/ProductNames.h"
#include "install/UnzipPackage.h"

namespace {

const wchar_t kHostClass[] = L"BenchInstallHost";
// Both the piece size of Expand and the write size of WriteTree, so the two floors work in equal
// steps. The buffer passed to Expand must hold at least this many bytes.
const size_t kChunk = 16384;

// Stands in for the main window when the engine asks for its settings. Both options answer true,
// so that the timed install includes both shortcuts. The fields must be filled before the worker
// thread starts.
class CBenchHost : public IInstallHost {
public:
    HWND window = nullptr;
    HINSTANCE module = nullptr;
    std::wstring folder;
    HWND GetInstallWindow() override { return window; }
    HINSTANCE GetInstallInstance() override { return module; }
    std::wstring GetInstallPath() override { return folder; }
    bool IsDesktopOptionSelected() override { return true; }
    bool IsStartMenuOptionSelected() override { return true; }
};

DWORD WINAPI WorkerThread(void*) {
    InstallThreadProc(nullptr);
    return 0;
}

// One member of the archive, as its central directory describes it.
struct Member {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t packed = 0;
    uint32_t size = 0;
    // Points into the archive's buffer and owns nothing: that buffer must outlive the list and
    // must not be reallocated.
    const unsigned char* data = nullptr;
};

// Reads byte by byte, so the address needs no alignment. The bytes 50 4b give 0x4b50.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) { return uint32_t(U16(p)) | (uint32_t(U16(p + 2)) << 16); }

// A plain walk of the central directory (no ZIP64, no spanning): enough for the floor.
bool ListMembers(const unsigned char* zip, size_t size, std::vector<Member>& out) {
    // 22 bytes is an end record without a comment, the smallest archive there can be.
    if (size < 22) return false;
    size_t eocd = size - 22;
    while (U32(zip + eocd) != 0x06054b50) {
        // The end record may be followed by a comment of up to 65535 bytes, so the search moves
        // back from the end byte by byte and gives up beyond that distance or at the start of the
        // buffer.
        if (eocd == 0 || size - eocd > 22 + 65535) return false;
        --eocd;
    }
    const uint16_t count = U16(zip + eocd + 10);
    size_t p = U32(zip + eocd + 16);
    for (uint16_t i = 0; i < count; ++i) {
        // The range test comes first, so the signature is not read past the end of the buffer.
        if (p + 46 > size || U32(zip + p) != 0x02014b50) return false;
        Member m;
        m.flags = U16(zip + p + 8);
        m.method = U16(zip + p + 10);
        m.packed = U32(zip + p + 20);
        m.size = U32(zip + p + 24);
        const uint16_t nameLen = U16(zip + p + 28), extraLen = U16(zip + p + 30),
                       commentLen = U16(zip + p + 32);
        const size_t local = U32(zip + p + 42);
        m.name.assign(reinterpret_cast<const char*>(zip + p + 46), nameLen);
        if (local + 30 > size || U32(zip + local) != 0x04034b50) return false;
        // The local header's own name and extra lengths count here, because its extra field may
        // differ in length from the central one. With an 8-byte name and no extra field the data
        // starts at local + 38.
        const size_t data = local + 30 + U16(zip + local + 26) + U16(zip + local + 28);
        if (data + m.packed > size) return false;
        m.data = zip + data;
        out.push_back(m);
        p += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

// Inflates (or copies) one member in 16 KB pieces, handing each piece to `sink`.
template <class Sink>
bool Expand(const Member& m, unsigned char* buffer, Sink sink) {
    // Stored members also go through the buffer, so the sink sees the same kind of pieces for both
    // methods. 40000 bytes arrive as 16384, 16384 and 7232; an empty member succeeds without a
    // call.
    if (m.method == 0) {
        for (uint32_t done = 0; done < m.size;) {
            const uint32_t n = std::min<uint32_t>(uint32_t(kChunk), m.size - done);
            std::memcpy(buffer, m.data + done, n);
            sink(buffer, n);
            done += n;
        }
        return true;
    }
    // Stored and deflated are the two methods handled; any other makes the caller see a failure.
    if (m.method != 8) return false;
    z_stream zs = {};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    zs.next_in = const_cast<unsigned char*>(m.data);
    zs.avail_in = m.packed;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // The whole input is supplied up front and the output space is renewed on each pass,
        // overwriting the last piece, so the sink must use or copy its bytes at once. Truncated
        // input stops making progress, inflate returns Z_BUF_ERROR, and the loop ends. The last
        // piece may be empty.
        zs.next_out = buffer;
        zs.avail_out = uInt(kChunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        sink(buffer, uint32_t(kChunk - zs.avail_out));
    }
    // Reached after success and failure alike, so the stream's memory is released in both cases.
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

std::wstring Widen(const std::string& s) {
    // One extra character for the terminator, which the length of -1 makes the call convert and
    // count. UTF-16 needs no more units than UTF-8 has bytes, so the space suffices. "bin/a.txt"
    // has 9 bytes, n is 10, and the result is the 9 characters "bin\a.txt". A failed conversion
    // gives an empty string.
    std::wstring w(s.size() + 1, L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], int(w.size()));
    w.resize(n > 0 ? n - 1 : 0);
    for (auto& c : w)
        if (c == L'/') c = L'\\';
    return w;
}

void CreateParents(const std::wstring& path) {
    // Starting at index 3 skips the root of a drive path. C:\t\run\a.txt creates C:\t and then
    // C:\t\run; the part after the last backslash is not created. Results are ignored because most
    // of these folders exist already, and a folder that is really missing makes the later
    // CreateFileW fail.
    for (size_t i = path.find(L'\\', 3); i != std::wstring::npos; i = path.find(L'\\', i + 1))
        ::CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

// The file-system floor: the members' folders and files written from memory.
bool WriteTree(const std::vector<Member>& members, const std::vector<std::vector<unsigned char>>& plain,
               const std::wstring& folder) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // One index serves both lists, so plain must hold one entry per member in the same order.
    for (size_t i = 0; i < members.size(); ++i) {
        const std::wstring path = folder + L"\\" + Widen(members[i].name);
        // A folder's name ends in a slash, which Widen turns into a backslash, so CreateParents
        // creates the folder itself as well.
        if (!members[i].name.empty() && members[i].name.back() == '/') {
            CreateParents(path);
            continue;
        }
        CreateParents(path);
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_ARCHIVE, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const auto& bytes = plain[i];
        for (size_t done = 0; done < bytes.size();) {
            const DWORD n = DWORD(std::min(kChunk, bytes.size() - done));
            DWORD written = 0;
            // A short write counts as a failure, and the handle is closed before leaving.
            if (!::WriteFile(h, bytes.data() + done, n, &written, nullptr) || written != n) {
                ::CloseHandle(h);
                return false;
            }
            done += n;
        }
        ::CloseHandle(h);
    }
    return true;
}

// Needs no cases of its own: TimeInstall picks the install messages out of its loop before they
// are dispatched.
LRESULT CALLBACK HostProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return ::DefWindowProcW(h, msg, w, l); }

// One engine run: start to WM_INSTALL_DONE. Returns the time, or a negative value on failure.
double TimeInstall(CBenchHost& host) {
    // Taken before CreateThread, so starting the thread is part of the figure.
    const double t0 = bench::NowMs();
    HANDLE thread = ::CreateThread(nullptr, 0, WorkerThread, nullptr, 0, nullptr);
    if (!thread) return -1;
    double ms = -1;
    MSG msg;
    // A thread fetches messages for its own windows only, so this must run on the thread that
    // created host.window. Other messages are dispatched as usual.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == host.window && msg.message == WM_INSTALL_DONE) {
            // Stamped when the message is fetched, so the thread's winding down afterwards is not
            // counted.
            ms = bench::NowMs() - t0;
            break;
        }
        if (msg.hwnd == host.window && msg.message == WM_INSTALL_FAILED) {
            std::fprintf(stderr, "bench-install: install failed, code %ld detail %ld\n", long(msg.wParam),
                         long(msg.lParam));
            // Leaves ms at -1, the failure value. Success and failure both go on to wait for the
            // thread, so no worker is still running when the next round removes its folder.
            break;
        }
        ::DispatchMessageW(&msg);
    }
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    return ms;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-install MODULE FOLDER RUNS\n");
        return 2;
    }
    const std::wstring folder = argv[2];
    // Text that is not a number gives 0 and so one round.
    const int runs = std::max(1, _wtoi(argv[3]));

    // Opened for its resources alone: none of the module's code runs.
    HMODULE module =
        ::LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        std::fprintf(stderr, "bench-install: cannot open %ls (%lu)\n", argv[1], ::GetLastError());
        return 2;
    }
    HRSRC res = ::FindResourceW(module, MAKEINTRESOURCEW(109), L"ZIPINSTALL");
    HGLOBAL loaded = res ? ::LoadResource(module, res) : nullptr;
    const DWORD size = res ? ::SizeofResource(module, res) : 0;
    const unsigned char* payload =
        loaded ? static_cast<const unsigned char*>(::LockResource(loaded)) : nullptr;
    if (!payload || size == 0) {
        std::fprintf(stderr, "bench-install: %ls carries no payload\n", argv[1]);
        return 2;
    }
    // The members point into this copy, so it stays unchanged for the rest of the run.
    std::vector<unsigned char> copy(payload, payload + size);
    std::vector<Member> members;
    if (!ListMembers(copy.data(), copy.size(), members)) {
        std::fprintf(stderr, "bench-install: cannot read the payload's directory\n");
        return 2;
    }
    std::vector<unsigned char> buffer(kChunk);
    std::vector<std::vector<unsigned char>> plain(members.size());
    uint64_t unpacked = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        plain[i].reserve(members[i].size);
        // Inflates everything once, off the clock. This supplies the bytes WriteTree writes and
        // shows that each member can be expanded, and the total is what the timed passes are
        // compared with.
        if (!Expand(members[i], buffer.data(),
                    [&](const unsigned char* p, uint32_t n) { plain[i].insert(plain[i].end(), p, p + n); })) {
            std::fprintf(stderr, "bench-install: cannot inflate %s\n", members[i].name.c_str());
            return 2;
        }
        unpacked += plain[i].size();
    }

    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostClass;
    ::RegisterClassW(&wc);
    CBenchHost host;
    host.window = ::CreateWindowExW(0, kHostClass, L"bench-install", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                    nullptr, wc.hInstance, nullptr);
    host.module = module;
    host.folder = folder + L"\\run";
    // Set before the first round, since the engine takes no host as an argument. The host is a
    // local, so the pointer is cleared again after the last round.
    g_pMainWnd = &host;
    ::CoInitialize(nullptr);

    std::vector<double> copyMs, commitMs, memcpyMs, install, unzip, write, inflateOnly, inflateCrc;
    SYSTEM_INFO system = {};
    ::GetSystemInfo(&system);
    for (int i = 0; i < runs; ++i) {
        // Removing the previous tree stays outside the timing, and the install does not meet files
        // of an earlier round.
        RemoveTree(host.folder);
        const double ms = TimeInstall(host);
        if (ms < 0) return 1;
        // A done message alone is not accepted as proof of an install; the settings file has to be
        // there too.
        if (!FileExists(host.folder + L"\\" + kSettingsFileName)) {
            std::fprintf(stderr, "bench-install: the run reported success but wrote no settings file\n");
            return 1;
        }
        install.push_back(ms);

        const std::wstring unzipFolder = folder + L"\\unzip";
        RemoveTree(unzipFolder);
        // Allocated before the clock starts, but not yet touched, so the copy below also pays for
        // the first write to each page.
        void* pages = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!pages) {
            std::fprintf(stderr, "bench-install: cannot allocate %lu bytes\n", size);
            return 1;
        }
        double t0 = bench::NowMs();
        std::memcpy(pages, payload, size);
        copyMs.push_back(bench::NowMs() - t0);

        // Here the clock starts before the allocation, so that reserving the pages counts as well
        // as touching them.
        t0 = bench::NowMs();
        auto* fresh = static_cast<unsigned char*>(::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!fresh) {
            std::fprintf(stderr, "bench-install: cannot allocate %lu bytes\n", size);
            return 1;
        }
        // One write per page is enough to make the system supply it. With 4096-byte pages, 10000
        // bytes are touched at 0, 4096 and 8192.
        for (DWORD at = 0; at < size; at += system.dwPageSize) fresh[at] = 1;
        commitMs.push_back(bench::NowMs() - t0);
        t0 = bench::NowMs();
        std::memcpy(fresh, payload, size);
        memcpyMs.push_back(bench::NowMs() - t0);
        // Compared after the sample is taken, so the check costs the figure nothing.
        if (std::memcmp(fresh, payload, size) != 0) {
            std::fprintf(stderr, "bench-install: the copy differs from the resource\n");
            return 1;
        }
        ::VirtualFree(fresh, 0, MEM_RELEASE);
        t0 = bench::NowMs();
        long error = 0;
        CUnzipPackage unzipper;
        // Works on the pages filled by the first copy, which therefore have to stay allocated
        // until it returns.
        const bool ok = unzipper.UnzipFromMemory(pages, size, unzipFolder, error);
        unzip.push_back(bench::NowMs() - t0);
        ::VirtualFree(pages, 0, MEM_RELEASE);
        if (!ok) {
            std::fprintf(stderr, "bench-install: UnzipFromMemory failed with %ld\n", error);
            return 1;
        }

        const std::wstring writeFolder = folder + L"\\write";
        RemoveTree(writeFolder);
        t0 = bench::NowMs();
        // The bytes were inflated before the rounds began, so this times folders, files and writes
        // without any decompression.
        if (!WriteTree(members, plain, writeFolder)) {
            std::fprintf(stderr, "bench-install: cannot write the floor's tree\n");
            return 1;
        }
        write.push_back(bench::NowMs() - t0);

        uint64_t total = 0;
        t0 = bench::NowMs();
        // The results of Expand are not looked at here; a member that stops short shows up in the
        // comparison of total with unpacked below.
        for (const auto& m : members)
            Expand(m, buffer.data(), [&](const unsigned char*, uint32_t n) { total += n; });
        inflateOnly.push_back(bench::NowMs() - t0);
        // Runs on across all members and is compared with nothing, since this pass is there for
        // its time. An empty last piece leaves it unchanged.
        uLong crc = 0;
        t0 = bench::NowMs();
        for (const auto& m : members)
            Expand(m, buffer.data(), [&](const unsigned char* p, uint32_t n) { crc = crc32(crc, p, n); });
        inflateCrc.push_back(bench::NowMs() - t0);
        // Checked after both passes, outside their timings.
        if (total != unpacked) {
            std::fprintf(stderr, "bench-install: the floor inflated %llu bytes, expected %llu\n",
                         (unsigned long long)total, (unsigned long long)unpacked);
            return 1;
        }
    }
    g_pMainWnd = nullptr;
    // The last round's install in the run folder is left in place.
    RemoveTree(folder + L"\\write");
    RemoveTree(folder + L"\\unzip");
    ::CoUninitialize();

    std::printf("runs: %d\n", runs);
    std::printf("payload_bytes: %lu\n", size);
    std::printf("payload_entries: %zu\n", members.size());
    std::printf("unpacked_bytes: %llu\n", (unsigned long long)unpacked);
    const double installMs = bench::Median(install), unzipMs = bench::Median(unzip);
    const double inflateMs = bench::Median(inflateOnly), inflateCrcMs = bench::Median(inflateCrc);
    const double writeMs = bench::Median(write);
    bench::Figure("install_ms", installMs);
    bench::Figure("payload_copy_ms", bench::Median(copyMs));
    // Three decimals, as these two can be fractions of a millisecond for a small payload.
    bench::Figure("payload_commit_ms", bench::Median(commitMs), 3);
    bench::Figure("payload_memcpy_ms", bench::Median(memcpyMs), 3);
    bench::Figure("unzip_ms", unzipMs);
    bench::Figure("write_floor_ms", writeMs);
    bench::Figure("inflate_floor_ms", inflateMs);
    bench::Figure("inflate_crc_floor_ms", inflateCrcMs);
    bench::Figure("unzip_share", bench::Ratio(unzipMs, installMs));
    // Near 1 the engine costs about as much as its two floors together. With 30 ms for the unzip,
    // 12 for inflate and CRC and 8 for writing, it prints 1.50.
    bench::Figure("unzip_to_inflate_crc_plus_write", bench::Ratio(unzipMs, inflateCrcMs + writeMs));
    return 0;
}
