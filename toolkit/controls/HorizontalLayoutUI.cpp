/*
 * Places its children in one row through the container's shared in-line layout.
 */
#include "HorizontalLayoutUI.h"

LPCWSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

void CHorizontalLayoutUI::LayoutChildren(const RECT& inner) { LayoutInLine(inner, true); }
