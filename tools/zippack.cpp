// Build-time packer for the installer's two archives.
//
//   zippack skin --password-file FILE OUT.zip DIR
//       file members deflated and encrypted (traditional PKWARE) with the password read from
//       FILE, each followed by a data descriptor; directory entries stored, not encrypted.
//   zippack payload OUT.zip DIR
//       members deflated (stored where deflate does not pay), host NTFS, archive attribute,
//       "UT" blocks with the files' modification, access and creation times; directory
//       entries with the directory attribute.
//
// Names that are not plain ASCII are stored as UTF-8 with the UTF-8 flag (general-purpose bit 11).
//
// The output depends on the inputs only: members in byte order of their paths, fixed MS-DOS
// times, encryption headers derived from each member. Times later than SOURCE_DATE_EPOCH (when
// set) are clamped to it. The password never appears in any output.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZipWriter.h"

namespace {

struct Member {
    std::string path;  // relative, "/" separators; directories end with "/"
    bool directory = false;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "zippack: %s\n", message.c_str());
    std::exit(1);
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
            out.push_back({childRel + "/", true});
            Collect(root, childRel, out);
        } else if (S_ISREG(st.st_mode)) {
            out.push_back({childRel, false});
        }
    }
    closedir(d);
}

struct Times {
    int32_t modify = 0, access = 0, create = 0;
};

Times ReadTimes(const std::string& path) {
    Times t;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) Fail("cannot stat " + path);
    t.modify = int32_t(st.st_mtime);
    t.access = int32_t(st.st_atime);
    t.create = t.modify;  // when the file system keeps no birth time
#ifdef STATX_BTIME
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        t.create = int32_t(sx.stx_btime.tv_sec);
#endif
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        long long limit = std::strtoll(epoch, &end, 10);
        if (end != epoch && *end == '\0') {
            t.modify = int32_t(std::min<long long>(t.modify, limit));
            t.access = int32_t(std::min<long long>(t.access, limit));
            t.create = int32_t(std::min<long long>(t.create, limit));
        }
    }
    return t;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // Reading must not change the access time that the next run would pack.
    int fd = open(path.c_str(), O_RDONLY | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) Fail("cannot open " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> data;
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

int Usage() {
    std::fprintf(stderr,
                 "usage: zippack skin --password-file FILE OUT.zip DIR\n"
                 "       zippack payload OUT.zip DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool skin;
    std::string password, out, dir;
    if (args.size() == 5 && args[0] == "skin" && args[1] == "--password-file") {
        skin = true;
        password = ReadPassword(args[2]);
        out = args[3];
        dir = args[4];
    } else if (args.size() == 3 && args[0] == "payload") {
        skin = false;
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
    if (members.size() > 0xffff) Fail("too many members");

    CZipWriter writer;
    for (const Member& m : members) {
        ZipWriterItem item;
        item.name = m.path;
        item.utf8Name = NeedsUtf8Flag(m.path);
        if (m.directory) {
            item.method = ZipWriterItem::Stored;
            item.extAttr = 0x10;
            item.versionNeeded = 10;
        } else {
            std::string full = dir + "/" + m.path;
            if (skin) {
                item.data = ReadFile(full);
                item.method = ZipWriterItem::Deflated;
                item.encrypt = true;
                item.password = password;
                item.dataDescriptor = true;
            } else {
                Times t = ReadTimes(full);
                item.data = ReadFile(full);
                item.localExtra = ZipUnixTimeExtra(7, t.modify, t.access, t.create);
                // As Info-ZIP does: the central block announces the same times, holds the first.
                item.centralExtra = ZipUnixTimeExtra(7, t.modify, t.access, t.create, 1);
            }
            if (item.data.size() > 0x7fffffffu) Fail(m.path + " is too large");
        }
        writer.Add(item);
    }
    WriteArchive(out, writer.Finish());
    return 0;
}
