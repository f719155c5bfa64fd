/* Reading the program headers and the dynamic section of a library file, for the core's
 * module loader. */
#pragma once

#include <string>
#include <vector>

/* The names of the libraries that the 64-bit ELF shared object at path needs (its
 * DT_NEEDED entries), in order, into *names.  The file is read, never loaded, and every
 * offset is checked; false for a file that cannot be read or is damaged. */
bool os_elf_needed_libraries(const char *path, std::vector<std::string> *names);

/* True when path is a 64-bit ELF shared object whose loadable segments all lie inside the
 * file, so that the loader can map it without touching pages past its end. */
bool os_elf_segments_complete(const char *path);
