/* The core's portable platform layer: files, paths, folders, modules, time and system
 * information, over POSIX.
 *
 * Conventions of every function here:
 * - Paths and texts are UTF-8 (Linux takes them as they are); functions with wcs in their
 *   name take wide text, functions with mbs in their name use the multibyte encoding of
 *   the current locale.
 * - Results are 0 for success and -1 for failure unless stated.
 * - Functions whose names end in _ptr return a new block that the caller releases with
 *   bfree; their siblings write into a caller buffer of the given size and return the
 *   number of bytes written without the terminator.
 * - Nothing here logs unless stated; every function may be called from any thread.
 *
 * Threads, events and semaphores are in threading.h, process pipes in pipe.h. */
#pragma once

#include "c99defs.h"
#include "text-convert.h"
#include <stdio.h>

ZUB_EXTERN_C_BEGIN

/* Always true: the studio only runs as a 64-bit program. */
EXPORT bool is_64_bit_windows(void);

/* ---------------------------------------------------------------------------------------
 * Opening, reading and writing files */

/* Opens a file by UTF-8 path with a fopen mode.  The descriptor is closed on exec, so
 * child processes never inherit it.  Null for a null path or mode, or on failure. */
EXPORT FILE *os_fopen(const char *path, const char *mode);
/* The same for a wide path. */
EXPORT FILE *os_wfopen(const wchar_t *path, const char *mode);

/* Opens path for reading without ever waiting on it, and only when it is a regular file.
 * A path that a scene names may be a FIFO, a device or a socket, whose open() or read()
 * would hold the caller for good: the file is opened with O_NONBLOCK, refused unless
 * fstat shows a regular file, then set back to blocking reads (which a regular file
 * answers at once).  Result: a descriptor closed on exec, or -1 with errno set: EISDIR
 * for a folder, EINVAL for anything else that is no regular file.  Any thread. */
EXPORT int os_open_regular(const char *path);
/* The same as a binary stdio stream; null with errno set. */
EXPORT FILE *os_fopen_regular(const char *path);

/* Reads at most max_bytes of UTF-8 text from an open file into a new terminated text
 * (*pstr, bfree): from its start (a leading byte-order mark skipped), or with tail its
 * last bytes.  A cut never splits a character.  *pstr is null when nothing was read.
 * Result: true when the file held more than was read (the text was cut). */
EXPORT bool os_fread_utf8_bounded(FILE *file, size_t max_bytes, bool tail, char **pstr);

/* Size of an open file; the file position is kept.  -1 when the file cannot be sought. */
EXPORT int64_t os_fgetsize(FILE *file);
/* Size of the file at path, or -1 when it cannot be opened. */
EXPORT int64_t os_get_file_size(const char *path);

/* 64-bit seek (origin SEEK_SET/SEEK_CUR/SEEK_END; 0 on success) and tell (-1 on failure). */
EXPORT int os_fseeki64(FILE *file, int64_t offset, int origin);
EXPORT int64_t os_ftelli64(FILE *file);

/* Reads the whole file from its start into a new terminated text (*pstr, bfree), skipping
 * a leading UTF-8 byte-order mark.  *pstr is null for an empty file, a file holding only
 * the mark, or when nothing could be read.  Always returns 0. */
EXPORT size_t os_fread_utf8(FILE *file, char **pstr);
/* Reads the whole file as multibyte text and converts it to UTF-8 into *pstr (bfree).
 * Returns the UTF-8 length; *pstr is null for an empty file. */
EXPORT size_t os_fread_mbs(FILE *file, char **pstr);

/* The whole file at path as UTF-8 text (mark skipped) or converted from multibyte text;
 * null when it cannot be opened or is empty.  Release with bfree. */
EXPORT char *os_quick_read_utf8_file(const char *path);
EXPORT char *os_quick_read_mbs_file(const char *path);

/* Creates or truncates path and writes the bytes EF BB BF when marker is set, then len
 * bytes of str (nothing when len is 0).  False when the file cannot be created or a
 * write, flush or close fails. */
EXPORT bool os_quick_write_utf8_file(const char *path, const char *str, size_t len, bool marker);
/* Creates or truncates path and writes str (len bytes, 0: up to the terminator) converted
 * to multibyte text.  False when the file cannot be created or written. */
EXPORT bool os_quick_write_mbs_file(const char *path, const char *str, size_t len);

/* Writes the text to path plus temp_ext (a "." is put in front unless temp_ext starts
 * with one), syncs it to disk and only then puts it in place with os_safe_replace,
 * keeping the old file under path plus backup_ext when backup_ext is not empty.  The old
 * file stays untouched when anything fails.  Logs and returns false for a null or empty
 * temp_ext or a failed write. */
EXPORT bool os_quick_write_utf8_file_safe(const char *path, const char *str, size_t len,
					  bool marker, const char *temp_ext,
					  const char *backup_ext);

/* File status.  Sizes are 64-bit, so files past 2 GiB report their true size. */
struct os_stat_record {
	uint64_t dev;
	uint64_t ino;
	uint32_t mode; /* type and permission bits, as S_IFDIR, S_IFREG, 0644... */
	uint32_t nlink;
	uint32_t uid;
	uint32_t gid;
	uint64_t rdev;
	int64_t size;
	int64_t atime; /* seconds since 1970-01-01 UTC */
	int64_t mtime;
	int64_t ctime;
};

/* Fills *st for path (symbolic links followed); -1 for a null argument or a missing or
 * unreadable path. */
EXPORT int os_stat(const char *path, struct os_stat_record *st);

/* Creates the folder and every missing parent ("\" counts as "/"): 0 when the last folder
 * was created, 1 when it already existed, -1 on failure. */
EXPORT int os_mkdirs(const char *path);

/* Pointer into path at the "." that starts the extension of its last component ("\"
 * counts as a separator), or null when that component has none or path is null/empty. */
EXPORT const char *os_get_path_extension(const char *path);

/* ---------------------------------------------------------------------------------------
 * Numbers as text, whatever the locale */

/* Writes the shortest text that reads back as the same double ("%.17g"), always with "."
 * as decimal point, ".0" added to integral values and the exponent without "+" or leading
 * zeros ("1e20", "9.9999999999999995e-8").  Returns its length, or -1 when it does not
 * fit into size bytes with its terminator. */
EXPORT int os_dtostr(double value, char *dst, size_t size);
/* Reads a double written with "." as decimal point (at most its first 63 characters). */
EXPORT double os_strtod(const char *str);

/* ---------------------------------------------------------------------------------------
 * Recording file names */

/* The video facts the file-name generator puts into %FPS, %CRES, %ORES and %VF. */
struct os_filename_video_info {
	uint32_t fps_num;
	uint32_t fps_den;
	uint32_t base_width;
	uint32_t base_height;
	uint32_t output_width;
	uint32_t output_height;
	int output_format; /* video format code: 1 "I420" ... 18 "P010" */
};

/* Supplies the active video settings; returns false (record untouched) when no video is
 * active.  The core runtime installs one that reads zub_get_video_info; tests install
 * their own. */
typedef bool (*os_filename_video_info_cb)(struct os_filename_video_info *info);

/* Installs the video-settings source of os_generate_formatted_filename (null: none, so
 * video placeholders give zeros and "None").  Any thread. */
EXPORT void os_set_filename_video_info_cb(os_filename_video_info_cb cb);

/* Builds a recording file name from format: date and time placeholders ("%CCYY", "%YY",
 * "%MM", "%DD", "%hh", "%mm", "%ss", "%%" and the strftime forms "%a" "%A" "%b" "%B" "%d"
 * "%H" "%I" "%m" "%M" "%p" "%S" "%y" "%Y" "%z" "%Z") with the current local time, and
 * "%FPS", "%CRES", "%ORES", "%VF" from the video settings.  An unknown placeholder loses
 * its "%".  Spaces become "_" unless space is set; "." and extension (when not empty) are
 * appended; the result is cut to at most 255 bytes, never inside a UTF-8 sequence.
 * Returns a new text (bfree). */
EXPORT char *os_generate_formatted_filename(const char *extension, bool space, const char *format);

/* ---------------------------------------------------------------------------------------
 * Files, folders and paths */

struct os_dir;
typedef struct os_dir os_dir_t;

struct os_dir_entry {
	char d_name[256]; /* UTF-8, at most 255 bytes */
	bool directory;
};

struct os_glob_entry {
	char *path; /* owned by the os_glob_t */
	bool directory;
};

struct os_glob_info {
	size_t gl_pathc;
	struct os_glob_entry *gl_pathv;
};
typedef struct os_glob_info os_glob_t;

EXPORT int os_chdir(const char *path);
/* Current folder into path (size bytes); returns path, or null when it cannot be read or
 * does not fit. */
EXPORT char *os_getcwd(char *path, size_t size);

/* Creates one folder: 0 created, 1 when something of that name already exists, -1 on any
 * other failure. */
EXPORT int os_mkdir(const char *path);
/* Removes an empty folder. */
EXPORT int os_rmdir(const char *path);
/* Deletes a file. */
EXPORT int os_unlink(const char *path);
/* Moves or renames a file, replacing an existing target (same file system only). */
EXPORT int os_rename(const char *old_path, const char *new_path);
/* Copies a file with its permission bits; fails, leaving it unchanged, when the
 * destination exists.  A failed copy leaves no partial destination behind. */
EXPORT int os_copyfile(const char *file_in, const char *file_out);

/* Puts the already written file `from` in place of target in one atomic step.  When
 * backup is not null and target exists, the old target is kept under backup (an older
 * backup is replaced).  When target does not exist, from is simply moved there.  The
 * target's permission bits carry over to the new file, so a private file stays private. */
EXPORT int os_safe_replace(const char *target, const char *from, const char *backup);

/* True when something (file, folder, link) exists at path. */
EXPORT bool os_file_exists(const char *path);

/* Iterates a folder; null when it cannot be read.  Entries come in the system's order,
 * "." and ".." included.  An entry pointer stays valid until the next os_readdir; after
 * the last entry os_readdir keeps returning null.  Null iterators are ignored. */
EXPORT os_dir_t *os_opendir(const char *path);
EXPORT struct os_dir_entry *os_readdir(os_dir_t *dir);
EXPORT void os_closedir(os_dir_t *dir);

/* Finds the entries matching pattern, whose last component may hold "*" (any run of
 * characters) and "?" (one character); every other character, "[" included, is literal.
 * Each path is the pattern's text up to its last "/" followed by the entry's name (bare
 * names without "/").  Entries come sorted by name.  flags is ignored.  Returns 0 with a
 * new result of at least one entry, or -1 with *pglob null when nothing matches. */
EXPORT int os_glob(const char *pattern, int flags, os_glob_t **pglob);
EXPORT void os_globfree(os_glob_t *pglob);

/* Absolute, normalised form of path ("." and ".." resolved by text, the path need not
 * exist) into abspath (size bytes); returns its length, 0 on failure or a null buffer. */
EXPORT size_t os_get_abs_path(const char *path, char *abspath, size_t size);
/* The same as a new text (bfree); null on failure. */
EXPORT char *os_get_abs_path_ptr(const char *path);

/* The per-user configuration root: $TAVI_CONFIG_ROOT when set and not empty, else
 * $XDG_CONFIG_HOME/tavi, else $HOME/.config/tavi.  The root is created with mode 0700
 * when it is missing.  os_get_config_path writes the root, then "/" and name when name is
 * not empty, and returns the length, -1 when it does not fit or no root is known.
 * os_get_config_path_ptr always appends the "/" (then name), null when no root is known. */
EXPORT int os_get_config_path(char *dst, size_t size, const char *name);
EXPORT char *os_get_config_path_ptr(const char *name);
/* The machine-wide data folder of the design maps to the same per-user root here. */
EXPORT int os_get_program_data_path(char *dst, size_t size, const char *name);
EXPORT char *os_get_program_data_path_ptr(const char *name);

/* Folder of the running program with a trailing "/", then name when not empty (bfree). */
EXPORT char *os_get_executable_path_ptr(const char *name);

/* Bytes available to the caller on the volume holding path, 0 on failure. */
EXPORT uint64_t os_get_free_disk_space(const char *path);
/* The same after making path absolute; all bits set on failure. */
EXPORT uint64_t os_get_free_space(const char *path);

/* ---------------------------------------------------------------------------------------
 * Dynamic libraries */

/* Maps a module file name of the design to the Linux one (new text, bfree): backslashes
 * become "/", a trailing ".dll" becomes ".so", and ".so" is appended when the name holds
 * neither ".so" nor ".dll" ("gfx-opengl.dll" -> "gfx-opengl.so", "plugins/text" ->
 * "plugins/text.so", "libGL.so.1" unchanged).  Null for null. */
EXPORT char *os_module_file_name(const char *name);

/* Loads a library by the name as os_module_file_name maps it.  A name with a "/" is
 * loaded from that path; a bare name through the system search order.  On failure logs
 * "LoadLibrary failed for '%s': %s (%lu)" (info) with the caller's name, the loader's
 * message and the error number (ENOENT for a missing file, ENOEXEC for a file that
 * is no loadable library), except for a missing symbol in a dependency, which fails quietly.
 * Null for a null path or on failure.  Meant for one loading thread at a time. */
EXPORT void *os_dlopen(const char *path);
/* Address of an exported function, or null. */
EXPORT void *os_dlsym(void *module, const char *func);
/* Releases a library; non-zero on success, 0 on failure or for null. */
EXPORT int os_dlclose(void *module);

/* True when the file (name mapped as for os_dlopen) is a 64-bit ELF shared object whose
 * dynamic symbol table defines "zub_module_load".  The file is read, never loaded; every
 * offset and size is checked, so a damaged file gives false.  Never logs. */
EXPORT bool os_is_zub_plugin(const char *path);

struct win_version_info {
	int major;
	int minor;
	int build;
	int revis;
};

/* File version of a library or program.  Linux files carry no version resource, so the
 * answer comes from the win-compat stand-in (tests set it); otherwise logs "Failed to get
 * %s version info size" (error) and returns false. */
EXPORT bool get_dll_ver(const wchar_t *lib, struct win_version_info *info);

/* ---------------------------------------------------------------------------------------
 * Time and sleeping */

/* Monotonic time in nanoseconds (CLOCK_MONOTONIC). */
EXPORT uint64_t os_gettime_ns(void);
/* Sleeps for ms milliseconds (one less on Windows 8 or later versions, whose sleeps run
 * long; the version comes from get_win_ver_int). */
EXPORT void os_sleep_ms(uint32_t ms);
/* Sleeps until time_target (os_gettime_ns clock): sleeps to within a millisecond, then
 * spins.  True when the time was still ahead, false at once when it had passed. */
EXPORT bool os_sleepto_ns(uint64_t time_target);

/* ---------------------------------------------------------------------------------------
 * Processor and memory */

struct os_cpu_usage_info;
typedef struct os_cpu_usage_info os_cpu_usage_info_t;

/* A new record holding the current sample of the process's CPU time. */
EXPORT os_cpu_usage_info_t *os_cpu_usage_info_start(void);
/* CPU usage of the process since the previous sample, in percent of the whole machine,
 * and takes a new sample.  0 for null or when no time has passed since the last sample. */
EXPORT double os_cpu_usage_info_query(os_cpu_usage_info_t *info);
EXPORT void os_cpu_usage_info_destroy(os_cpu_usage_info_t *info);

/* Logical processors and physical cores (computed once; 0 when unknown). */
EXPORT int os_get_logical_cores(void);
EXPORT int os_get_physical_cores(void);

/* Memory available to new programs (MemAvailable), 0 on failure. */
EXPORT uint64_t os_get_sys_free_size(void);

struct os_proc_memory_usage {
	uint64_t resident_size;
	uint64_t virtual_size;
};
typedef struct os_proc_memory_usage os_proc_memory_usage_t;

/* Fills both sizes; false when they cannot be read. */
EXPORT bool os_get_proc_memory_usage(os_proc_memory_usage_t *usage);
/* Resident set of the process in bytes, 0 on failure. */
EXPORT uint64_t os_get_proc_resident_size(void);
/* Private committed memory of the process (data and stack segments) in bytes, 0 on
 * failure. */
EXPORT uint64_t os_get_proc_virtual_size(void);

/* ---------------------------------------------------------------------------------------
 * Keeping the machine awake */

struct os_inhibit_info;
typedef struct os_inhibit_info os_inhibit_t;

/* A new, inactive inhibitor.  The execution state it sets belongs to the calling thread
 * and goes through the win-compat stand-in (no Linux power state is changed). */
EXPORT os_inhibit_t *os_inhibit_sleep_create(void);
/* True when the state changed; false for null or an unchanged state. */
EXPORT bool os_inhibit_sleep_set_active(os_inhibit_t *info, bool active);
/* Restores the normal state when active, then frees; null ignored. */
EXPORT void os_inhibit_sleep_destroy(os_inhibit_t *info);

/* ---------------------------------------------------------------------------------------
 * Windows version and registry numbers (answered by the win-compat stand-in) */

/* The greatest of the registry's, the system call's and the kernel file's versions, read
 * once and cached (all zero here unless the stand-in is given values).  Null ignored. */
EXPORT void get_win_ver(struct win_version_info *info);
/* (major << 8) | minor of get_win_ver, cached once non-zero. */
EXPORT uint32_t get_win_ver_int(void);
/* The release id text read with the version ("unavailable" until one is read). */
EXPORT const char *get_win_release_id(void);

/* Registry root keys (the values the design's predefined keys carry). */
typedef uintptr_t os_reg_root_t;
#define OS_HKEY_CLASSES_ROOT ((os_reg_root_t)0x80000000u)
#define OS_HKEY_CURRENT_USER ((os_reg_root_t)0x80000001u)
#define OS_HKEY_LOCAL_MACHINE ((os_reg_root_t)0x80000002u)

struct reg_dword_result {
	int32_t status; /* 0, or the error code (2: key or value not found) */
	uint32_t size;  /* bytes read */
	uint32_t return_value;
};

/* Reads a 32-bit registry number; a missing key gives status 2, size 0 and value 0. */
EXPORT void get_reg_dword(os_reg_root_t hkey, const wchar_t *path, const wchar_t *value,
			  struct reg_dword_result *info);

ZUB_EXTERN_C_END
