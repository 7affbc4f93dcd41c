/*
 * Defines the fixed texts; the window title is no literal of its own but points to the product's
 * title, so the two cannot drift apart.
 */
#include "ui/WindowTexts.h"

#include "install/ProductNames.h"

const wchar_t* const kWindowTitle = kMainWindowTitle;
const wchar_t kOkCaption[] = L"确定";
const wchar_t kCancelCaption[] = L"取消";

const wchar_t kTextProductRunning[] = L"Kavro加速器正在运行中，请勿重复安装！";
const wchar_t kTextRunFromFavorites[] = L"缺少必要权限！请勿在 收藏夹 或者包含 Favorites 的目录下运行。";
const wchar_t kTextDriveMissing[] = L"目标磁盘不存在，无法安装";
const wchar_t kTextCloseUnfinished[] = L"安装尚未完成，确定退出吗？";
const wchar_t kTextBrowseTitle[] = L"请选择要安装的路径";
const wchar_t kTextShutdownBlocked[] = L"正在安装Kavro加速器，请稍候…";
