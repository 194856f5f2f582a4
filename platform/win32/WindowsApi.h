// <windows.h> for the host layer's Windows sources. Its ANSI/Unicode macros (GetEnvironmentVariable
// standing for GetEnvironmentVariableA, ...) would rename the layer's own functions, which carry the
// names of the calls they stand for; here they are undone, and the sources call the A or W forms by
// their full names.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef ExpandEnvironmentStrings
#undef LoadLibrary
#undef MessageBox
#undef CreateDirectory
#undef RemoveDirectory
#undef DeleteFile
#undef MoveFile
#undef MoveFileEx
#undef CopyFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef GetTempPath
#undef GetShortPathName
#undef GetFullPathName
#undef SetCurrentDirectory
#undef GetCurrentDirectory
#undef FindResource
#undef GetVersionEx
#undef PostMessage
#undef PostThreadMessage
#undef SendMessage
#undef PeekMessage
#undef GetMessage
#undef DispatchMessage
#undef CreateWindowEx
#undef DefWindowProc
#undef GetWindowLong
#undef SetWindowLong
#undef GetWindowText
#undef SetWindowText
#undef GetClassName
#undef FindWindow
#undef SetWindowsHookEx
#undef ExitWindows
#undef AnsiUpper
#undef AnsiLower
#undef GetWindowProc
#undef RegisterWindowClass
