// The fixed texts that the installer's windows show.
#pragma once

// Title of the main window and of both message boxes: the product's window title, by which
// a second start finds the running copy.
extern const wchar_t* const kWindowTitle;
// Captions of the message boxes' two buttons.
extern const wchar_t kOkCaption[];
extern const wchar_t kCancelCaption[];

extern const wchar_t kTextProductRunning[];
extern const wchar_t kTextRunFromFavorites[];
extern const wchar_t kTextDriveMissing[];
extern const wchar_t kTextCloseUnfinished[];
extern const wchar_t kTextBrowseTitle[];
// What Windows shows in its shutdown and sign-out screen while an install runs.
extern const wchar_t kTextShutdownBlocked[];
