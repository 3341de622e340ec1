// The converter's window on the plain Win32 API: the form, its controls and
// the host table that connects the handlers to them.
#pragma once
#include "tarvo_form.h"
#include "tarvo_logic.h"

#include <string>
#include <windows.h>

std::wstring tarvoWide(const std::string &utf8);
std::string tarvoUtf8(const std::wstring &wide);

extern HWND tarvoWindow;                  // the form
extern HWND tarvoHwnd[tarvoControlCount]; // its controls, in table order

// Creates the form and its controls from the table; nullptr on failure.
HWND tarvoCreateForm(HINSTANCE instance);

// Runs the message loop until the form is closed; returns the exit status.
int tarvoMessageLoop();

extern const TarvoHost tarvoWin32Host;
