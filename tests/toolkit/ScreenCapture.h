#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// What the screen shows in a rectangle, read back through the display driver.
struct CScreenImage {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;  // 0x00RRGGBB, top-down
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Through Wine: what its window surfaces hold, which need not be what the X server shows.
bool CaptureScreen(const RECT& screenRect, CScreenImage& image);
// The client area as the window's own painting draws it (WM_PRINTCLIENT): no child windows.
bool CaptureClientPrint(HWND hWnd, CScreenImage& image);
// What the X server itself shows there, read from its root window by a host tool. unixDir is
// a host folder for the picture (left there as <name>.ppm for a look afterwards).
bool CaptureXServer(const RECT& screenRect, CScreenImage& image, const std::string& unixDir,
                    const std::string& name);
// What the X server shows, taken again (pumping this thread's messages in between) until
// matches() holds for it or timeoutMs has passed: a paint reaches the server at its own pace.
// False when no picture matched; the last one is left in image.
bool CaptureXServerUntil(const RECT& screenRect, CScreenImage& image, const std::string& unixDir,
                         const std::string& name, const std::function<bool(const CScreenImage&)>& matches,
                         DWORD timeoutMs);
// Writes the image as a PNG file (Windows path). False when it cannot.
bool SavePng(const CScreenImage& image, const std::wstring& path);
// Colour distance: the largest difference of the three channels.
int ColorDistance(DWORD a, DWORD b);
