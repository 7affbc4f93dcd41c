/*
 * Single-line text by default: the constructor turns the end ellipsis on, and assistive tools meet
 * the control as static text.
 */
#include "LabelUI.h"
#include <oleacc.h>

CLabelUI::CLabelUI() { m_bEndEllipsis = true; }

LPCWSTR CLabelUI::GetClass() const { return L"Label"; }

bool CLabelUI::IsKind(ControlKind kind) const { return kind == kKind || CControlUI::IsKind(kind); }

DWORD CLabelUI::GetDefaultAccessibleRole() const { return ROLE_SYSTEM_STATICTEXT; }
