/* Pausing the leak checker of address-sanitizer builds around set-up whose blocks a system
 * library keeps and never frees (the screens Qt's platform plug-ins make with the
 * application object, a driver's window blocks).  Blocks made while paused are never
 * reported; everything else still is.  Outside such builds this is nothing. */
#pragma once

/* clang before 16 says so only through __has_feature. */
#if defined(__SANITIZE_ADDRESS__)
#define TAVI_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVI_LSAN 1
#endif
#endif

#ifdef TAVI_LSAN
#include <sanitizer/lsan_interface.h>
#endif

class LeakCheckPause {
public:
	LeakCheckPause()
	{
#ifdef TAVI_LSAN
		__lsan_disable();
#endif
	}
	~LeakCheckPause()
	{
#ifdef TAVI_LSAN
		__lsan_enable();
#endif
	}
	LeakCheckPause(const LeakCheckPause &) = delete;
	LeakCheckPause &operator=(const LeakCheckPause &) = delete;
};
