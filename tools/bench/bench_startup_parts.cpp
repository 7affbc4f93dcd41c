// bench-startup-parts MODULE
// Where the installer's start-up goes: the pieces of work between its process start and
// "windowinit", each timed once, cold, in a fresh process (run it several times and take the
// medians). MODULE is a setup.exe, opened as a data file for its skin archive.
//   libraries_ms   first load of the system libraries that the window needs
//   skin_open_ms   copying "ZIPRES" 102 and opening it as the toolkit's archive
//   layout_read_ms reading (decrypting, inflating) "main.xml"
//   images_read_ms / images_decode_ms  every PNG of the skin: read, then decoded as the
//                  toolkit decodes it (plain PNGs without the imaging component)
//   first_image_decode_ms  the first of those decodes alone
//   images_codec_decode_ms / first_image_codec_decode_ms  the same decodes through the imaging
//                  component (WIC) alone, which the first of them loads and starts
//   fonts_ms       creating and realising the layout's fonts with a Chinese text
//   product_check_ms  the running-product check (process snapshot)
//   registry_ms    reading the earlier install's uninstall entry
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "SkinConfig.h"
#include "install/ProductNames.h"
#include "install/Registration.h"
#include "zip/ZipReader.h"
#include "support/SystemHelpers.h"
#include "toolkit/images/ImageLoader.h"
#include "toolkit/base/ResourceArchive.h"
#include "toolkit/base/SystemLibrary.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-startup-parts MODULE\n");
        return 2;
    }
    ::CoInitialize(nullptr);

    double t = bench::NowMs();
    for (const wchar_t* lib : {L"xmllite.dll", L"windowscodecs.dll", L"comctl32.dll"})
        if (!LoadSystemLibrary(lib)) {
            std::fprintf(stderr, "bench-startup-parts: no %ls\n", lib);
            return 1;
        }
    bench::Figure("libraries_ms", bench::NowMs() - t);

    HMODULE module =
        ::LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    t = bench::NowMs();
    HRSRC res = module ? ::FindResourceW(module, MAKEINTRESOURCEW(102), L"ZIPRES") : nullptr;
    HGLOBAL loaded = res ? ::LoadResource(module, res) : nullptr;
    const DWORD size = res ? ::SizeofResource(module, res) : 0;
    if (!loaded || size == 0) {
        std::fprintf(stderr, "bench-startup-parts: %ls carries no skin\n", argv[1]);
        return 2;
    }
    unsigned char* skin = new unsigned char[size];  // kept for the process, as the toolkit needs
    std::memcpy(skin, ::LockResource(loaded), size);
    if (!CResourceArchive::SetResourceZip(skin, size, SKIN_PASSWORD_TEXT)) {
        std::fprintf(stderr, "bench-startup-parts: the skin does not open\n");
        return 1;
    }
    bench::Figure("skin_open_ms", bench::NowMs() - t);

    std::vector<unsigned char> data;
    t = bench::NowMs();
    if (!CResourceArchive::ReadFile(L"main.xml", data)) return 1;
    bench::Figure("layout_read_ms", bench::NowMs() - t);

    // The images' names, from the archive's own directory.
    std::vector<std::wstring> images;
    // Every image is timed, or the breakdown fails: a sum over some of them is no figure.
    HZIP hz = OpenZipFromMemory(skin, size, SKIN_PASSWORD_TEXT);
    ZIPENTRY ze = {};
    if (!hz || GetZipItem(hz, -1, &ze) != ZR_OK) {
        std::fprintf(stderr, "bench-startup-parts: the skin's directory cannot be read\n");
        return 1;
    }
    {
        const int count = ze.index;
        for (int i = 0; i < count; ++i) {
            if (GetZipItem(hz, i, &ze) != ZR_OK) {
                std::fprintf(stderr, "bench-startup-parts: the skin's entry %d cannot be read\n", i);
                return 1;
            }
            std::wstring name(ze.name, ze.name + std::char_traits<ZipChar>::length(ze.name));
            for (auto& c : name)
                if (c == L'\\') c = L'/';
            if (name.size() > 4 && name.compare(name.size() - 4, 4, L".png") == 0) images.push_back(name);
        }
    }
    CloseZip(hz);
    if (images.empty()) {
        std::fprintf(stderr, "bench-startup-parts: the skin has no images to time\n");
        return 1;
    }
    // Every image read and decoded by `decode`: the total, the first decode alone, the pixels.
    double readMs = 0;
    size_t pixels = 0;
    auto decodeAll = [&](std::unique_ptr<TImageInfo> (*decode)(const std::vector<unsigned char>&), double& total,
                         double& first) {
        total = 0;
        first = -1;
        pixels = 0;
        for (const auto& name : images) {
            double r = bench::NowMs();
            if (!CResourceArchive::ReadFile(name, data)) return false;
            readMs += bench::NowMs() - r;
            r = bench::NowMs();
            auto image = decode(data);
            const double ms = bench::NowMs() - r;
            total += ms;
            if (first < 0) first = ms;
            if (!image) {
                std::fprintf(stderr, "bench-startup-parts: %ls does not decode\n", name.c_str());
                return false;
            }
            pixels += size_t(image->width) * size_t(image->height);
        }
        return true;
    };
    double decodeMs = 0, firstDecodeMs = 0, codecMs = 0, firstCodecMs = 0;
    if (!decodeAll(&DecodeImage, decodeMs, firstDecodeMs)) return 1;
    const double plainReadMs = readMs;
    if (!decodeAll(&DecodeImageWithCodec, codecMs, firstCodecMs)) return 1;
    readMs = plainReadMs;
    std::printf("images: %zu\nimage_pixels: %zu\n", images.size(), pixels);
    bench::Figure("images_read_ms", readMs);
    bench::Figure("images_decode_ms", decodeMs);
    bench::Figure("first_image_decode_ms", firstDecodeMs);
    bench::Figure("images_codec_decode_ms", codecMs);
    bench::Figure("first_image_codec_decode_ms", firstCodecMs);

    t = bench::NowMs();
    HDC dc = ::CreateCompatibleDC(nullptr);
    const wchar_t text[] = L"安装向导-Kavro加速器 稳定、快速、安全";
    for (int px : {13, 30, 14, 16, 18}) {
        HFONT font = ::CreateFontW(-px, 0, 0, 0, px >= 16 ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   CLEARTYPE_QUALITY, DEFAULT_PITCH, L"微软雅黑");
        HGDIOBJ old = ::SelectObject(dc, font);
        SIZE extent;
        ::GetTextExtentPoint32W(dc, text, int(wcslen(text)), &extent);
        ::SelectObject(dc, old);
        ::DeleteObject(font);
    }
    ::DeleteDC(dc);
    bench::Figure("fonts_ms", bench::NowMs() - t);

    t = bench::NowMs();
    FindProcessByName(kProductExeName, false);
    bench::Figure("product_check_ms", bench::NowMs() - t);

    t = bench::NowMs();
    EarlierInstallFolder();
    bench::Figure("registry_ms", bench::NowMs() - t);
    return 0;
}
