// unzip-bench ARCHIVE FOLDER RUNS
// Times the installer's extraction inside this process (Wine's start-up is not counted): each
// run unpacks the archive held in memory into a fresh sub-folder FOLDER\runN. Prints the
// median and the fastest run in milliseconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "install/UnzipPackage.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: unzip-bench ARCHIVE FOLDER RUNS\n");
        return 2;
    }
    HANDLE h = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 2;
    DWORD size = GetFileSize(h, nullptr);
    std::vector<char> archive(size);
    DWORD done = 0;
    BOOL read = ReadFile(h, archive.data(), size, &done, nullptr);
    CloseHandle(h);
    if (!read || done != size) return 2;
    int runs = std::max(1, _wtoi(argv[3]));

    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        std::wstring folder = std::wstring(argv[2]) + L"\\run" + std::to_wstring(i);
        CUnzipPackage unzip;
        long error = 0;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        bool ok = unzip.UnzipFromMemory(archive.data(), size, folder, error);
        QueryPerformanceCounter(&t1);
        if (!ok) {
            std::fprintf(stderr, "unzip-bench: extraction failed with %ld\n", error);
            return 1;
        }
        ms.push_back(double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(freq.QuadPart));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("median_ms %.2f\nmin_ms %.2f\n", ms[ms.size() / 2], ms.front());
    return 0;
}
