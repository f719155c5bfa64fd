/* The folder of the running benchmark, where the run tree's other programs sit. */
#pragma once

#include <cstdlib>
#include <string>

/* The folder of this program, with its final '/': the run tree's bin/64bit. */
inline std::string ProgramFolder()
{
	char *self = realpath("/proc/self/exe", nullptr);
	std::string dir = self ? self : "";
	free(self);
	return dir.substr(0, dir.rfind('/') + 1);
}
