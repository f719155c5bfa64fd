/* The library-wide log callback and the formatting of log lines. */
#include "log.hpp"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace DShow
{

namespace
{

LogCallback logCallback = nullptr;
void *logParam = nullptr;

/* Longest line handed over, in characters. */
constexpr size_t maxLine = 4095;

void LogVA(LogType type, const wchar_t *format, va_list args)
{
	if (!logCallback)
		return;
	std::vector<wchar_t> buffer(maxLine + 1);
	va_list copy;
	// vswprintf uses up the argument list it is given, so every attempt works on its own copy and
	// args stays intact for the next one.
	va_copy(copy, args);
	// A buffer that is too small yields a negative result, not the length needed, so the size is
	// found by doubling: 4096 characters first, then 8192, 16384 and so on up to 16777216.
	int n = vswprintf(buffer.data(), buffer.size(), format, copy);
	va_end(copy);
	/* A longer line is formatted whole, then cut. */
	for (size_t size = buffer.size() * 2; n < 0 && size <= (1u << 24); size *= 2) {
		buffer.assign(size, 0);
		va_copy(copy, args);
		n = vswprintf(buffer.data(), buffer.size(), format, copy);
		va_end(copy);
	}
	// When no attempt succeeded the contents are unspecified; the callback then gets an empty
	// line.
	if (n < 0)
		buffer[0] = 0;
	// The buffer has at least 4096 elements, so this index exists. A shorter line keeps its own
	// earlier terminator.
	buffer[maxLine] = 0;
	logCallback(type, buffer.data(), logParam);
}

void LogHR(LogType type, const wchar_t *text, HRESULT hr)
{
	// Checked here as well as in LogVA, to spare the system lookup of the description when nobody
	// listens.
	if (!logCallback)
		return;
	std::wstring description = FormatSystemMessage(hr);
	// The code is narrowed to 32 bits and then widened to match %08lX, so E_FAIL prints as
	// 0x80004005.
	const wchar_t *format = L"%ls (0x%08lX): %ls";
	if (type == LogType::Error)
		Error(format, text, (unsigned long)(uint32_t)hr, description.c_str());
	else
		Warning(format, text, (unsigned long)(uint32_t)hr, description.c_str());
}

} // namespace

void SetLogCallback(LogCallback callback, void *param)
{
	// A null callback turns logging off: LogVA and LogHR then return at once.
	logCallback = callback;
	logParam = param;
}

// A variadic function cannot pass its "..." on, so each generated function opens a va_list and
// gives that to LogVA.
#define LOG_FUNCTION(name, type)                                                                   \
	void name(const wchar_t *format, ...)                                                      \
	{                                                                                          \
		va_list args;                                                                      \
		va_start(args, format);                                                            \
		LogVA(type, format, args);                                                         \
		va_end(args);                                                                      \
	}
LOG_FUNCTION(Error, LogType::Error)
LOG_FUNCTION(Warning, LogType::Warning)
LOG_FUNCTION(Info, LogType::Info)
LOG_FUNCTION(Debug, LogType::Debug)
#undef LOG_FUNCTION

void ErrorHR(const wchar_t *text, HRESULT hr)
{
	LogHR(LogType::Error, text, hr);
}

void WarningHR(const wchar_t *text, HRESULT hr)
{
	LogHR(LogType::Warning, text, hr);
}

std::wstring FormatSystemMessage(HRESULT hr)
{
	wchar_t *text = nullptr;
	// With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
	// argument, hence the cast of &text and the LocalFree below. IGNORE_INSERTS leaves
	// placeholders such as %1 as they are, because no arguments are supplied for them.
	DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
		      FORMAT_MESSAGE_ALLOCATE_BUFFER;
	DWORD n = FormatMessageW(flags, nullptr, (DWORD)hr, 1033,
				 reinterpret_cast<wchar_t *>(&text), 0, nullptr);
	std::wstring result;
	if (n && text)
		result.assign(text, n);
	if (text)
		LocalFree(text);
	return result;
}

} // namespace DShow
