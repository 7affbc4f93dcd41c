// The skin of the resource archive checked as the windows will use it: each layout built as
// its window builds it, then held against what its window needs and against the images of the
// archive. The build runs it on every skin it packs (tools/skincheck/skin_check.cpp), so that a skin that
// would end the installer at start, or draw nothing where a picture belongs, fails the build.
#pragma once

#include <string>
#include <vector>

// One fault of a layout, with the line of the layout it concerns (0 when none does).
struct TLayoutProblem {
    unsigned line;
    std::wstring what;
};

// The faults of one of the three layouts (kMainLayout, kErrorBoxLayout, kSuccessBoxLayout):
// it cannot be read or built, the window gets no size, a required control is missing or of
// another kind, an image it names is not in the archive or cannot be decoded. Empty when the
// window can use it. Needs the resource archive set, and no window.
std::vector<TLayoutProblem> CheckSkinLayout(const wchar_t* layout);
