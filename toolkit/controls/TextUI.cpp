/*
 * Turns a label into wrapping text by changing the defaults the label's constructor set.
 */
#include "TextUI.h"

CTextUI::CTextUI() {
    m_bMultiLine = true;
    m_bEndEllipsis = false;
    m_uTextAlign = UI_ALIGN_LEFT | UI_VALIGN_TOP;
}

LPCWSTR CTextUI::GetClass() const { return L"Text"; }
