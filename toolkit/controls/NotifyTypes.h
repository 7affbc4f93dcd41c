#pragma once

// The types of the notifications, compared exactly and case-sensitively. Every sender and
// receiver names a type by its constant, so a misspelt type fails to compile instead of never
// matching.
inline constexpr wchar_t kNotifyWindowInit[] = L"windowinit";        // the first layout of the window
inline constexpr wchar_t kNotifyClick[] = L"click";                  // a control was activated
inline constexpr wchar_t kNotifyTimer[] = L"timer";                  // a control's timer; wParam its id
inline constexpr wchar_t kNotifyTextChanged[] = L"textchanged";      // an edit's text changed
inline constexpr wchar_t kNotifyTabSelect[] = L"tabselect";          // wParam new page, lParam old page
inline constexpr wchar_t kNotifySelectChanged[] = L"selectchanged";  // an option; wParam 1 selected
inline constexpr wchar_t kNotifyItemSelect[] = L"itemselect";        // a combo; wParam new, lParam old index
inline constexpr wchar_t kNotifySetFocus[] = L"setfocus";
inline constexpr wchar_t kNotifyKillFocus[] = L"killfocus";
