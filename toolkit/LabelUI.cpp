#include "LabelUI.h"

CLabelUI::CLabelUI() { m_bEndEllipsis = true; }

LPCWSTR CLabelUI::GetClass() const { return L"Label"; }
