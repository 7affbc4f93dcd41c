// Source names and lines of the install's log records. They are fixed values, not __FILE__ and
// __LINE__ of the code that writes them: every installer writes the same tags for the same
// failure, whatever becomes of this code, so the tags must not move when it is edited. Each
// stands here once.
#pragma once

// The source name that every install record carries.
constexpr char kWindowLogSource[] = ".\\MainWnd";

// The window's record of a failed install ("安装失败wParam=…,lParam=…").
constexpr int kLogLineInstallFailed = 389;
// The worker's record when the payload cannot be unpacked ("安装包解压失败,err=…").
constexpr int kLogLineUnzipFailed = 457;
// The worker's record of the path where the extraction or the settings file met a link, or a
// file with a second name, and wrote nothing through it ("拒绝经由链接写入:…").
constexpr int kLogLineRefusedLink = 471;
// The worker's record when the shell gives no desktop folder ("获取桌面路径失败").
constexpr int kLogLineNoDesktop = 509;
// The worker's record when the Start Menu shortcuts could not be made ("创建开始菜单快捷方式失败").
constexpr int kLogLineNoStartMenuLinks = 530;
