// Build-time packer for the installer's two archives.
//
//   zippack skin --password-file FILE OUT.zip DIR
//       file members deflated and encrypted (traditional PKWARE) with the password read from
//       FILE, each followed by a data descriptor; directory entries stored, not encrypted.
//   zippack payload [--creation-times] OUT.zip DIR
//       members deflated (stored where deflate does not pay), host NTFS, archive attribute,
//       the MS-DOS time and a "UT" block with the file's modification time (and its creation
//       time with --creation-times); directory entries with the directory attribute.
//   zippack list OUT.list DIR
//       writes what packing DIR depends on (every name, and each file's size, modification
//       and status-change times and inode) to OUT.list, and leaves the file untouched when it
//       holds that already: the build runs this every time and packs again only when the
//       list was rewritten. The status-change time moves with every write, so new bytes are
//       seen even behind a size and modification time put back as they were.
//
// Names that are not plain ASCII are stored as UTF-8 with the UTF-8 flag (general-purpose bit 11).
//
// The output depends on the names, contents and modification times alone (no access time: a
// backup or a virus scan reading the folder changes nothing): members in byte order of their
// paths, encryption headers derived from each member, the skin's MS-DOS times fixed. Times
// later than SOURCE_DATE_EPOCH (when set) are clamped to it. The password never appears in any
// output. Files are deflated (libdeflate) on every core (ZIPPACK_THREADS sets how many); each
// member's bytes are the same whatever the number.
#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZipWriter.h"

namespace {

struct Member {
    std::string path;  // relative, "/" separators; directories end with "/"
    bool directory = false;
    struct stat st = {};
};

// libdeflate's level, chosen on measurement (docs/performance.md, "Packing"): on 185 MB of
// Windows programs 7 is the knee, smaller than Info-ZIP's zip -9 in half of zip -6's time on
// one core; 8 costs twice the time for 0.4 % less, 6 is 0.7 % larger.
constexpr int kDeflateLevel = 7;

// Any thread may fail: the first one reports, and the process ends without running the
// other threads' destructors under them.
[[noreturn]] void Fail(const std::string& message) {
    static std::mutex once;
    once.lock();
    std::fprintf(stderr, "zippack: %s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void Collect(const std::string& root, const std::string& rel, std::vector<Member>& out) {
    std::string dirPath = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dirPath.c_str());
    if (d == nullptr) Fail("cannot read folder " + dirPath + ": " + std::strerror(errno));
    while (dirent* ent = readdir(d)) {
        std::string name = ent->d_name;
        if (name == "." || name == "..") continue;
        std::string childRel = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((root + "/" + childRel).c_str(), &st) != 0) Fail("cannot stat " + childRel);
        if (S_ISDIR(st.st_mode)) {
            out.push_back({childRel + "/", true, st});
            Collect(root, childRel, out);
        } else if (S_ISREG(st.st_mode)) {
            out.push_back({childRel, false, st});
        }
    }
    closedir(d);
}

std::optional<long long> SourceDateEpoch() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr) return std::nullopt;
    char* end = nullptr;
    long long limit = std::strtoll(epoch, &end, 10);
    if (end == epoch || *end != '\0') return std::nullopt;
    return limit;
}

int32_t Clamp(long long t, std::optional<long long> limit) {
    return int32_t(limit ? std::min(t, *limit) : t);
}

// The creation time, or the modification time where the file system keeps none.
long long BirthTime(const std::string& path, const struct stat& st) {
#ifdef STATX_BTIME
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return sx.stx_btime.tv_sec;
#else
    (void)path;
#endif
    return st.st_mtime;
}

// An MS-DOS date and time of a Unix time, read as UTC so that the archive is the same in every
// time zone (years outside 1980 to 2107 are held at the ends). The installer takes it as local
// time for the times that the "UT" block does not carry.
void SetDosTime(ZipWriterItem& item, int32_t unixTime) {
    time_t t = unixTime;
    struct tm tm = {};
    gmtime_r(&t, &tm);
    if (tm.tm_year < 80) tm = {0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
    if (tm.tm_year > 207) tm = {58, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr};
    item.dosDate = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    item.dosTime = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // Packing leaves the files' access times as they were, where the system lets it.
    int fd = open(path.c_str(), O_RDONLY | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) Fail("cannot open " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> data;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(size_t(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot read " + path);
        }
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
    }
    close(fd);
    return data;
}

std::string ReadPassword(const std::string& file) {
    std::vector<uint8_t> raw = ReadFile(file);
    std::string password(raw.begin(), raw.end());
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    if (password.empty()) Fail("the password file is empty");
    if (password.find('\0') != std::string::npos || password.find('\n') != std::string::npos)
        Fail("the password file must hold one line of text");
    return password;
}

void WriteArchive(const std::string& out, const std::vector<uint8_t>& bytes) {
    std::string tmp = out + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) Fail("cannot create " + tmp + ": " + std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::remove(tmp.c_str());
        Fail("cannot write " + out);
    }
}

// Well-formed UTF-8 with at least one byte outside ASCII: such a name is stored with the UTF-8
// flag, so that every reader, whatever its code page, makes the same name of it. Plain ASCII
// names stay unflagged (their archives stay byte for byte as they were), and so do names that
// are not UTF-8 at all, which no flag would describe truly.
bool NeedsUtf8Flag(const std::string& name) {
    bool wide = false;
    for (size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        if (extra == 4 || name.size() - i <= extra || (extra == 1 && c < 0xC2)) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
        wide = wide || extra > 0;
        i += extra + 1;
    }
    return wide;
}

// The stored body of one file: deflated by libdeflate (plain deflate, which any reader takes),
// stored when that does not make it smaller, or always deflated when `always` (the skin).
ZipWriterBody MakeBody(libdeflate_compressor* c, const std::vector<uint8_t>& data, bool always) {
    ZipWriterBody b;
    b.crc = libdeflate_crc32(0, data.data(), data.size());
    b.uncSize = uint32_t(data.size());
    if (data.empty() && !always) return b;
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, data.size()));
    size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
    if (n == 0) Fail("deflate failed");
    if (always || n < data.size()) {
        out.resize(n);
        b.method = 8;
        b.bytes = std::move(out);
    } else {
        b.bytes = data;
    }
    return b;
}

// One thread for each processor this process may run on (a CPU set or affinity mask counts,
// as nproc counts it), unless ZIPPACK_THREADS says otherwise.
unsigned ThreadCount(size_t members) {
    unsigned n = std::thread::hardware_concurrency();
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) n = unsigned(CPU_COUNT(&cpus));
    if (const char* given = std::getenv("ZIPPACK_THREADS")) {
        char* end = nullptr;
        long v = std::strtol(given, &end, 10);
        if (end == given || *end != '\0' || v < 1 || v > 256) Fail("ZIPPACK_THREADS must be a number from 1 to 256");
        n = unsigned(v);
    }
    if (n == 0) n = 1;
    return unsigned(std::min<size_t>(n, std::max<size_t>(members, 1)));
}

struct Options {
    bool skin = false;
    bool creationTimes = false;
    std::string password;
};

// Packs the members: files are read and deflated by worker threads in any order, and added to
// the archive in the members' order as each one is ready, so that the bytes do not depend on
// the number of threads or on which finished first.
std::vector<uint8_t> Pack(const std::string& dir, const std::vector<Member>& members, const Options& opt) {
    struct Slot {
        ZipWriterItem item;
        ZipWriterBody body;
        bool ready = false;
    };
    std::vector<Slot> slots(members.size());
    std::optional<long long> epoch = SourceDateEpoch();
    std::mutex lock;
    std::condition_variable readyChanged;
    std::atomic<size_t> next{0};

    auto work = [&]() {
        libdeflate_compressor* c = libdeflate_alloc_compressor(kDeflateLevel);
        if (c == nullptr) Fail("out of memory");
        for (size_t i; (i = next.fetch_add(1)) < members.size();) {
            const Member& m = members[i];
            Slot& s = slots[i];
            s.item.name = m.path;
            s.item.utf8Name = NeedsUtf8Flag(m.path);
            if (m.directory) {
                s.item.method = ZipWriterItem::Stored;
                s.item.extAttr = 0x10;
                s.item.versionNeeded = 10;
            } else {
                std::string full = dir + "/" + m.path;
                std::vector<uint8_t> data = ReadFile(full);
                if (data.size() > 0x7fffffffu) Fail(m.path + " is too large");
                s.body = MakeBody(c, data, opt.skin);
                if (opt.skin) {
                    s.item.encrypt = true;
                    s.item.password = opt.password;
                    s.item.dataDescriptor = true;
                    s.item.data = std::move(data);  // seeds the encryption header
                } else {
                    int32_t modify = Clamp(m.st.st_mtime, epoch);
                    SetDosTime(s.item, modify);
                    if (opt.creationTimes) {
                        int32_t create = Clamp(BirthTime(full, m.st), epoch);
                        s.item.localExtra = ZipUnixTimeExtra(5, modify, 0, create);
                    } else {
                        s.item.localExtra = ZipUnixTimeExtra(1, modify, 0, 0);
                    }
                    // As Info-ZIP does: the central block announces the same times, holds the first.
                    s.item.centralExtra = ZipUnixTimeExtra(opt.creationTimes ? 5 : 1, modify, 0, 0, 1);
                }
            }
            std::lock_guard<std::mutex> g(lock);
            s.ready = true;
            readyChanged.notify_all();
        }
        libdeflate_free_compressor(c);
    };

    std::vector<std::thread> threads;
    unsigned count = ThreadCount(members.size());
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
    CZipWriter writer;
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        {
            std::unique_lock<std::mutex> g(lock);
            readyChanged.wait(g, [&] { return s.ready; });
        }
        if (members[i].directory)
            writer.Add(s.item);
        else
            writer.Add(s.item, std::move(s.body));
        s = Slot{};
    }
    for (std::thread& t : threads) t.join();
    return writer.Finish();
}

// One line per member: what the archive is made of, and what tells that a file was written.
// Names cannot hold a line break on Windows; one is escaped all the same, so that no two
// listings read alike.
std::string Listing(const std::vector<Member>& members) {
    std::string text = "zippack list 1\n";
    char buf[160];
    for (const Member& m : members) {
        if (m.directory) {
            text += "d ";
        } else {
            std::snprintf(buf, sizeof buf, "f %lld %lld.%09ld %lld.%09ld %llu ", (long long)m.st.st_size,
                          (long long)m.st.st_mtim.tv_sec, (long)m.st.st_mtim.tv_nsec, (long long)m.st.st_ctim.tv_sec,
                          (long)m.st.st_ctim.tv_nsec, (unsigned long long)m.st.st_ino);
            text += buf;
        }
        for (char ch : m.path) {
            if (ch == '\\') text += "\\\\";
            else if (ch == '\n') text += "\\n";
            else text += ch;
        }
        text += '\n';
    }
    return text;
}

void WriteListing(const std::string& out, const std::string& text) {
    std::string old;
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) old.append(buf, n);
        std::fclose(f);
        if (old == text) return;  // the same folder: the archive stays as it is
    }
    WriteArchive(out, std::vector<uint8_t>(text.begin(), text.end()));
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zippack skin --password-file FILE OUT.zip DIR\n"
                 "       zippack payload [--creation-times] OUT.zip DIR\n"
                 "       zippack list OUT.list DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options opt;
    bool list = false;
    std::string out, dir;
    if (args.size() == 5 && args[0] == "skin" && args[1] == "--password-file") {
        opt.skin = true;
        opt.password = ReadPassword(args[2]);
        out = args[3];
        dir = args[4];
    } else if (args.size() == 4 && args[0] == "payload" && args[1] == "--creation-times") {
        opt.creationTimes = true;
        out = args[2];
        dir = args[3];
    } else if (args.size() == 3 && (args[0] == "payload" || args[0] == "list")) {
        list = args[0] == "list";
        out = args[1];
        dir = args[2];
    } else {
        return Usage();
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();

    std::vector<Member> members;
    Collect(dir, "", members);
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return a.path < b.path; });
    if (list) {
        WriteListing(out, Listing(members));
        return 0;
    }
    if (members.size() > 0xffff) Fail("too many members");
    WriteArchive(out, Pack(dir, members, opt));
    return 0;
}
