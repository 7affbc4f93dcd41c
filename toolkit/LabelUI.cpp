/*
 * Label control that sets m_bEndEllipsis at construction and reports the static text role.
 */
#include "LabelUI.h"
#include <oleacc.h>

CLabelUI::CLabelUI() { m_bEndEllipsis = true; }

LPCWSTR CLabelUI::GetClass() const { return L"Label"; }

DWORD CLabelUI::GetDefaultAccessibleRole() const { return ROLE_SYSTEM_STATICTEXT; }
