/* The folder where a test area keeps the fixture files it makes (with ffmpeg and the like),
 * so later test processes can reuse them. */
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

/* Creates `name` under the working folder when missing and returns its absolute path (the
 * relative name when the working folder cannot be read). */
inline std::string fixture_dir(const std::string &name)
{
	mkdir(name.c_str(), 0755);
	char buf[4096];
	if (!getcwd(buf, sizeof(buf)))
		return name;
	return std::string(buf) + "/" + name;
}
