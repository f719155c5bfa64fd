/* The capture library's log lines: formatted wide text handed to the library-wide log
 * callback (dshowcapture.hpp), at most 4095 characters, and the system's description of
 * result codes.  Any thread. */
#pragma once

#include "dshowcapture.hpp"

#include <string>

namespace DShow
{

/* printf-style wide formats (wide string arguments with %ls). */
void Error(const wchar_t *format, ...);
void Warning(const wchar_t *format, ...);
void Info(const wchar_t *format, ...);
void Debug(const wchar_t *format, ...);

/* "text (0x%08lX): description" at Error or Warning. */
void ErrorHR(const wchar_t *text, HRESULT hr);
void WarningHR(const wchar_t *text, HRESULT hr);

/* The system's text for a result code (English), empty when the system has none. */
std::wstring FormatSystemMessage(HRESULT hr);

} // namespace DShow
