// Archive reader: ZIP archives held in memory (stored and deflated members, traditional
// PKWARE encryption). The format logic is plain C++; only unpacking to files, the ANSI code
// page and local-time conversion touch Windows, so the reader also builds natively.
//
// Typical use (the skin archive):
//   HZIP hz = OpenZipFromMemory(bytes, size, password);
//   int index; ZIPENTRY ze;
//   if (FindZipItem(hz, L"bk/bg.png", true, &index, &ze) == ZR_OK) {
//       std::vector<unsigned char> data;
//       ReadZipItem(hz, index, data);
//   }
//   CloseZip(hz);
#pragma once

#include <cstdint>
#include <vector>
#include "zip/ZipTypes.h"

struct ZipArchive;  // opaque
typedef ZipArchive* HZIP;

// Opens an archive that lies at data[0..size). The block is read in place and must stay alive
// and unchanged until CloseZip. password may be null (no password). Returns null on failure.
HZIP OpenZipFromMemory(const void* data, uint32_t size, const char* password);

// Releases the handle; null is accepted.
ZRESULT CloseZip(HZIP hz);

// Item information by index (-1: the number of items).
ZRESULT GetZipItem(HZIP hz, int index, ZIPENTRY* ze);

// Finds an item by member path ("dir/file.png"; "\" and "/" match each other). The comparison
// uses the sanitised name; ignoreCase folds ASCII letters only. On success *index and, when ze
// is not null, *ze are filled.
ZRESULT FindZipItem(HZIP hz, const ZipChar* name, bool ignoreCase, int* index, ZIPENTRY* ze);
// The same with an 8-bit member path (converted as stored names are).
ZRESULT FindZipItemA(HZIP hz, const char* name, bool ignoreCase, int* index, ZIPENTRY* ze);

// Reads an item's whole data into out (replacing its content).
ZRESULT ReadZipItem(HZIP hz, int index, std::vector<unsigned char>& out);

// Reads an item's whole data into a caller's buffer of the given size; *written (optional)
// receives the count. A buffer smaller than the item gives ZR_MEMSIZE.
ZRESULT UnzipItemToMemory(HZIP hz, int index, void* buffer, uint32_t size, uint32_t* written);

#ifdef _WIN32
// Whether the base folder itself may be a link. Nothing below it ever may.
enum class ZipBaseFolder {
    MayBeLink,   // the user named it: a link there is where the user wants the files
    MustBePlain, // it was only proposed: a link there, made by someone else, is refused
};

// Sets the folder that UnzipItemToFile's names are relative to (at most 259 characters; a
// "/" is appended unless it ends with a separator).
ZRESULT SetZipBaseFolder(HZIP hz, const wchar_t* folder, ZipBaseFolder kind = ZipBaseFolder::MayBeLink);

// Opens and holds the base folder when it exists, before any item: ZR_NOFILE when it is a link
// that the base folder's kind refuses, ZR_OK otherwise (a folder that cannot be opened yet
// shows up with the first item).
ZRESULT CheckZipBaseFolder(HZIP hz);

// The path at which the last unpack refused to write because a link or a file with more than
// one name was there; empty when it refused nothing.
const wchar_t* ZipRefusedPath(HZIP hz);

// Unpacks an item to base folder + name: directory items become folders; file items are
// created (write access, no sharing, replacing an existing file) with the item's
// attributes, filled and given the item's times once completely written. name is
// sanitised again so that it cannot reach outside the base folder. A folder or file on the
// way that is a link, or a file with a second name, is never written through: ZR_NOFILE, and
// ZipRefusedPath names it. Every folder on the way stays open (no delete sharing) until the
// next item leaves it or the handle is closed, so none can be replaced by a link meanwhile.
ZRESULT UnzipItemToFile(HZIP hz, int index, const wchar_t* name);
#endif

// Small owner for a handle.
class CZipHandle {
public:
    CZipHandle() = default;
    explicit CZipHandle(HZIP hz) : m_hZip(hz) {}
    ~CZipHandle() { CloseZip(m_hZip); }
    CZipHandle(const CZipHandle&) = delete;
    CZipHandle& operator=(const CZipHandle&) = delete;
    void Reset(HZIP hz = nullptr) {
        CloseZip(m_hZip);
        m_hZip = hz;
    }
    HZIP Get() const { return m_hZip; }
    explicit operator bool() const { return m_hZip != nullptr; }

private:
    HZIP m_hZip = nullptr;
};
