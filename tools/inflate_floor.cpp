// inflate-floor ARCHIVE RUNS
// The floor for unpacking an archive: zlib's raw inflate of every member into memory, nothing
// else (no files, no CRC-32, no copies). Prints the median and the fastest run in milliseconds.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zip/ZipFormat.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: inflate-floor ARCHIVE RUNS\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) return 2;
    std::vector<uint8_t> archive;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) archive.insert(archive.end(), buf, buf + n);
    std::fclose(f);

    zipfmt::Directory dir;
    if (!zipfmt::FindDirectory(archive.data(), uint32_t(archive.size()), dir)) return 1;
    struct Member {
        const uint8_t* data;
        uint32_t comp, unc;
        uint16_t method;
    };
    std::vector<Member> members;
    // The central directory is walked from entry to entry: an entry's length is known once it has
    // been parsed, so `at` moves on by TotalSize() at the end of each round. One unreadable entry
    // ends the program with 1.
    uint32_t at = dir.cdStart;
    for (uint32_t i = 0; i < dir.count; ++i) {
        zipfmt::CentralEntry e;
        zipfmt::LocalHeader lh;
        if (!zipfmt::ParseCentral(archive.data(), dir, at, e) ||
            zipfmt::ReadLocal(archive.data(), uint32_t(archive.size()), dir, e, lh) !=
                zipfmt::LocalResult::Ok)
            return 1;
        members.push_back({archive.data() + lh.dataOffset, e.compSize, e.uncSize, e.method});
        at += e.TotalSize();
    }
    uint32_t largest = 0;
    for (const Member& m : members) largest = std::max(largest, m.unc);
    // The extra byte keeps the buffer from being empty when all members are, and shows a stream
    // that is too long: if the largest member states 100 bytes, a 101st still fits, and total_out
    // no longer equals `unc`.
    std::vector<uint8_t> out(largest + 1);

    // atoi gives 0 for text that is no number; at least one run is needed because the figures
    // index into `ms`.
    int runs = std::max(1, std::atoi(argv[2]));
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (const Member& m : members) {
            if (m.method == 0) {
                std::memcpy(out.data(), m.data, m.unc);
                continue;
            }
            z_stream zs = {};
            // Negative window bits select raw deflate, which is how a ZIP stores its members,
            // without zlib's header and checksum.
            inflateInit2(&zs, -MAX_WBITS);
            zs.next_in = const_cast<Bytef*>(m.data);
            zs.avail_in = m.comp;
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            int rc = inflate(&zs, Z_FINISH);
            inflateEnd(&zs);
            if (rc != Z_STREAM_END || zs.total_out != m.unc) return 1;
        }
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // With an even number of runs this is the upper of the two middle values: of 4 runs, index 2,
    // the third fastest.
    std::printf("median_ms %.2f\nmin_ms %.2f\n", ms[ms.size() / 2], ms.front());
    return 0;
}
