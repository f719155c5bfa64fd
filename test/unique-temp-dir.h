/* A temporary folder of this test process's own, made on first use and removed with all it
 * holds when the process ends.  ctest runs the cases of one program as parallel processes,
 * and other suites may run beside them: files under fixed names in the shared temporary
 * folder were overwritten by each other's runs. */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

/* The folder's path, ending in "/". */
inline const std::string &unique_temp_dir()
{
	struct Folder {
		std::string path;
		Folder()
		{
			std::string templ =
			    (std::filesystem::temp_directory_path() / "tavi-test-XXXXXX").string();
			path = mkdtemp(templ.data()) ? templ + "/" : "/tmp/";
		}
		~Folder()
		{
			std::error_code ec;
			if (path != "/tmp/")
				std::filesystem::remove_all(path, ec);
		}
	};
	static const Folder folder;
	return folder.path;
}
