/* The MD5 check of a downloaded file. */
#pragma once

#include <string>

/* True when the MD5 of the file at path, as 32 lower-case hexadecimal digits, equals
 * expected exactly (so an upper-case expectation never matches).  False when the file
 * cannot be read.  The file is read in blocks.  Any thread. */
bool CheckFileMd5(const std::string &path, const std::string &expected);
