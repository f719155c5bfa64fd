/* Path functions of the main program: the configuration paths, data files, the graphics
 * backend's module name, the default audio capture types, the version string and the
 * names of new recording and screenshot files.  The application object's members of the
 * same names forward here. */
#pragma once

#include <cstddef>
#include <string>

/* The program-data path of `name` into buf (size bytes); its length, 0 or less on
 * failure. */
int ProgramDataPath(char *buf, size_t size, const char *name);
/* The same as a new text the caller frees with bfree; null on failure. */
char *ProgramDataPathPtr(const char *name);

/* In portable mode "../../config/" + name ("../../config" for an empty name), else the
 * per-user configuration path of name.  Returns the length written, -1 when it does not
 * fit or no root is known. */
int UserConfigPath(char *buf, size_t size, const char *name);

/* Looks for "data/tavi/" + name, then "../../data/tavi/" + name, relative to the working
 * folder, printing "Attempted path: %s\n" to standard output for each attempt.  True at
 * the first that exists; `path` holds the last attempted path either way. */
bool LocateDataFile(const std::string &name, std::string &path);

/* "gfx-d3d11.dll" when the [Video] "Renderer" value equals "Direct3D 11" without regard
 * to case, else "gfx-opengl.dll" (null counts as neither). */
const char *RendererModuleName(const char *renderer);

const char *DefaultInputCaptureId();
const char *DefaultOutputCaptureId();

/* "5.4.7.3 (64-bit, windows)". */
std::string VersionString();

/* Puts prefix (plus a space unless it ends with one) before the file-name part of format
 * (after its last "/" or "\") and appends suffix (after a space unless it starts with
 * one); empty parts are left out. */
std::string DecorateFilenameFormat(const std::string &format, const std::string &prefix,
				   const std::string &suffix);

/* Full path of a new recording or screenshot file in folder: the name generated from
 * format and extension (spaces turned into "_" with no_spaces), missing parent folders
 * created, and, unless overwrite, made unique.  Empty when folder is empty or not a
 * folder. */
std::string ComposeOutputFilePath(const std::string &folder, const std::string &extension,
				  bool no_spaces, const std::string &format, bool overwrite);

/* When a file of path exists and path holds a ".", inserts " (n)" (or "_n" with
 * no_spaces) before the last "." for the first n = 2, 3, ... that names no file. */
void MakeFileNameUnique(std::string &path, bool no_spaces);

/* Turns "\" into "/" and creates every missing folder above the file. */
void EnsureParentFolders(std::string &path);
