/*
 * Places its children in one column through the container's shared in-line layout.
 */
#include "VerticalLayoutUI.h"

LPCWSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

void CVerticalLayoutUI::LayoutChildren(const RECT& inner) { LayoutInLine(inner, false); }
