// The progress window on a Windows console, for the platform's ChooseConsoleOutput
// and for tests that draw into a screen buffer of their own.
#pragma once

#include <windows.h>

#include <memory>

#include "screen/console.h"

namespace quorix {

// VT sequences where the console acts on them, else the console's buffer API.
// The console's mode is put back when the back end is destroyed.
std::unique_ptr<ConsoleBackend> MakeWindowsConsoleBackend(HANDLE console);

// The screen written cell by cell into the console's buffer, at the top left
// of its visible window; the buffer's attribute and cursor are put back after.
std::unique_ptr<ConsoleBackend> MakeConsoleBufferBackend(HANDLE console);

}  // namespace quorix
