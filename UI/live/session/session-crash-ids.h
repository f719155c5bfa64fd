/* The signed-in session id and account id as the crash report reads them: copies kept in
 * fixed buffers of atomic characters, so the crashed thread reads them without taking the
 * store's lock or allocating.  The session store publishes each new value; a value longer
 * than the buffer is kept cut. */
#pragma once

#include <cstddef>
#include <string>

/* Publishes a new value (the store's setters call these).  Any thread. */
void PublishCrashSessionId(const std::string &id);
void PublishCrashTaviid(const std::string &id);

/* Copy the last published value into buf (size > 0, terminated, cut to size - 1 bytes);
 * "" before the first publication.  No lock, no allocation: safe on a crashed thread. */
void CopyCrashSessionId(char *buf, size_t size);
void CopyCrashTaviid(char *buf, size_t size);
