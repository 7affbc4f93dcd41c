#include "install/UnzipPackage.h"

#include "support/SystemHelpers.h"
#include "zip/ZipReader.h"

bool CUnzipPackage::UnzipFromMemory(const void* data, DWORD size, const std::wstring& folder, long& error,
                                    const char* password, ZipBaseFolder folderKind) {
    m_nUnpackedBytes = 0;
    m_strRefusedPath.clear();
    if (data == nullptr || size == 0) {
        error = UNZIP_ERR_NO_DATA;
        return false;
    }
    // A folder that cannot be created shows up as the first file item that cannot be created.
    CreateDirectoryTree(folder);

    CZipHandle zip(OpenZipFromMemory(data, size, password));
    if (!zip) {
        error = UNZIP_ERR_OPEN;
        return false;
    }
    ZRESULT r = SetZipBaseFolder(zip.Get(), folder.c_str(), folderKind);
    // The folder is judged before any item, so that an archive without files cannot let the
    // settings that follow through a link either.
    if (r == ZR_OK) r = CheckZipBaseFolder(zip.Get());
    if (r != ZR_OK) {
        m_strRefusedPath = ZipRefusedPath(zip.Get());
        error = r;
        return false;
    }
    ZIPENTRY ze;
    r = GetZipItem(zip.Get(), -1, &ze);
    if (r != ZR_OK) {
        error = r;
        return false;
    }
    const int count = ze.index;
    for (int i = 0; i < count; ++i) {
        // A damaged entry's information is not fatal here; unpacking it reports what is wrong.
        GetZipItem(zip.Get(), i, &ze);
        r = UnzipItemToFile(zip.Get(), i, ze.name);
        if (r != ZR_OK) {
            m_strRefusedPath = ZipRefusedPath(zip.Get());
            error = r;
            return false;
        }
        m_nUnpackedBytes += static_cast<uint32_t>(ze.unc_size);
    }
    return true;
}
