/* Path functions of the main program. */
#include "config-paths.h"
#include "portable-mode.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

int ProgramDataPath(char *buf, size_t size, const char *name)
{
	return os_get_program_data_path(buf, size, name);
}

char *ProgramDataPathPtr(const char *name)
{
	return os_get_program_data_path_ptr(name);
}

int UserConfigPath(char *buf, size_t size, const char *name)
{
	if (!IsPortableMode())
		return os_get_config_path(buf, size, name);
	// This path is relative, so it resolves against the process's working directory.
	std::string path = "../../config";
	if (name && *name)
		path += std::string("/") + name;
	// The zero byte needs room too: "../../config" has 12 characters, so a size of 12 gives -1,
	// while 13 succeeds and returns 12.
	if (!buf || path.size() + 1 > size)
		return -1;
	memcpy(buf, path.c_str(), path.size() + 1);
	return (int)path.size();
}

bool LocateDataFile(const std::string &name, std::string &path)
{
	for (const char *base : {"data/tavi/", "../../data/tavi/"}) {
		// path is overwritten on each attempt, so after a failure it holds the last candidate and
		// not the caller's old value.
		path = base + name;
		printf("Attempted path: %s\n", path.c_str());
		fflush(stdout);
		if (os_file_exists(path.c_str()))
			return true;
	}
	return false;
}

const char *RendererModuleName(const char *renderer)
{
	// A null or unrecognised renderer name falls through to OpenGL.
	if (renderer && strcasecmp(renderer, "Direct3D 11") == 0)
		return "gfx-d3d11.dll";
	return "gfx-opengl.dll";
}

const char *DefaultInputCaptureId()
{
	return "wasapi_input_capture";
}

const char *DefaultOutputCaptureId()
{
	return "wasapi_output_capture";
}

std::string VersionString()
{
	return std::string("5.4.7.3") + " (" + "64-bit, " + "windows)";
}

std::string DecorateFilenameFormat(const std::string &format, const std::string &prefix,
				   const std::string &suffix)
{
	std::string result = format;
	if (!prefix.empty()) {
		std::string spaced = prefix;
		if (spaced.back() != ' ')
			spaced += ' ';
		// The prefix belongs to the file name, not to a folder in the format: "a/b" with prefix
		// "Replay" and suffix "x" becomes "a/Replay b x".
		size_t slash = result.find_last_of("/\\");
		result.insert(slash == std::string::npos ? 0 : slash + 1, spaced);
	}
	if (!suffix.empty()) {
		if (suffix.front() != ' ')
			result += ' ';
		result += suffix;
	}
	return result;
}

void EnsureParentFolders(std::string &path)
{
	// The caller's string itself is changed to forward slashes, which lets the single rfind below
	// find the last separator whichever kind was used.
	std::replace(path.begin(), path.end(), '\\', '/');
	size_t slash = path.rfind('/');
	if (slash != std::string::npos && slash > 0)
		os_mkdirs(path.substr(0, slash).c_str());
}

void MakeFileNameUnique(std::string &path, bool no_spaces)
{
	size_t dot = path.rfind('.');
	if (!os_file_exists(path.c_str()) || dot == std::string::npos)
		return;
	// Counting starts at 2: if "a.mkv" exists, the first candidate is "a (2).mkv", or "a_2.mkv"
	// with no_spaces, then 3 and so on until a name is free.
	for (int n = 2;; n++) {
		std::string mark =
		    no_spaces ? "_" + std::to_string(n) : " (" + std::to_string(n) + ")";
		std::string candidate = path.substr(0, dot) + mark + path.substr(dot);
		if (!os_file_exists(candidate.c_str())) {
			path = candidate;
			return;
		}
	}
}

std::string ComposeOutputFilePath(const std::string &folder, const std::string &extension,
				  bool no_spaces, const std::string &format, bool overwrite)
{
	if (folder.empty())
		return std::string();
	// The folder is opened only to learn whether it exists; a missing one yields an empty string
	// and is not created.
	os_dir_t *dir = os_opendir(folder.c_str());
	if (!dir)
		return std::string();
	os_closedir(dir);

	std::string path = folder;
	if (path.back() != '/' && path.back() != '\\')
		path += '/';
	char *name = os_generate_formatted_filename(extension.c_str(), !no_spaces, format.c_str());
	path += name ? name : "";
	bfree(name);

	// Runs after the name is appended because the format may itself contain subfolders, which have
	// to exist before the file can be written.
	EnsureParentFolders(path);
	if (!overwrite)
		MakeFileNameUnique(path, no_spaces);
	return path;
}
