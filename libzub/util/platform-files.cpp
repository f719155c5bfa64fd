// Opening, reading and writing whole files, file status, folder trees and extensions.
#include "platform.h"
#include "base.h"
#include "bmem.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// Reads and writes whole files through stdio, opens regular files without blocking, copies out
// file status, creates folder trees and finds file extensions. The helpers that take a path and
// read or write content open it through os_fopen, which turns folders away, and the readers
// measure the file with os_fgetsize before they allocate. Text from the UTF-8 readers is a
// zero-terminated bmalloc buffer that belongs to the caller. The safe writer fills and syncs a
// temporary file first and lets os_safe_replace swap it in, so the target name never shows a
// half-written file.
static const unsigned char utf8_mark[3] = {0xEF, 0xBB, 0xBF};

FILE *os_fopen(const char *path, const char *mode)
{
	if (!path || !mode)
		return nullptr;
	/* "e": close on exec, so a child process started meanwhile never holds our files
	 * (a recording it kept open could not be replaced or deleted). */
	std::string m(mode);
	if (m.find('e') == std::string::npos)
		m += 'e';
	FILE *file = fopen(path, m.c_str());

	/* A folder opens for reading here but not where the design comes from; its "size" would
	 * send every reader after a huge allocation. */
	struct stat st;
	if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
		fclose(file);
		// Set after fclose, which may change errno itself.
		errno = EISDIR;
		return nullptr;
	}
	return file;
}

// Opens first and checks the type on the descriptor, so the file checked is the file returned even
// if the name changes meanwhile. Failure gives -1 with errno set: EISDIR for a folder, EINVAL for
// null or another kind such as a FIFO.
int os_open_regular(const char *path)
{
	if (!path) {
		errno = EINVAL;
		return -1;
	}
	/* O_NONBLOCK: opening a FIFO for reading waits for a writer, a device may wait for
	 * its hardware; O_NOCTTY: a terminal never becomes ours. */
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	struct stat st;
	int err = EINVAL;
	if (fstat(fd, &st) != 0) {
		err = errno;
	} else if (S_ISDIR(st.st_mode)) {
		err = EISDIR;
	} else if (S_ISREG(st.st_mode)) {
		// O_NONBLOCK was needed only for the open; the caller gets a blocking descriptor with its
		// other status flags kept.
		int flags = fcntl(fd, F_GETFL);
		if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
			return fd;
		err = errno;
	}
	close(fd);
	errno = err;
	return -1;
}

FILE *os_fopen_regular(const char *path)
{
	int fd = os_open_regular(path);
	if (fd < 0)
		return nullptr;
	// On success the stream owns the descriptor and fclose closes it; on failure it is still ours
	// to close.
	FILE *file = fdopen(fd, "rb");
	if (!file) {
		int err = errno;
		close(fd);
		errno = err;
	}
	return file;
}

FILE *os_wfopen(const wchar_t *path, const char *mode)
{
	if (!path)
		return nullptr;
	char *utf8 = nullptr;
	os_wcs_to_utf8_ptr(path, 0, &utf8);
	// A conversion that yields nothing or an empty string counts as a failed open.
	FILE *file = utf8 && *utf8 ? os_fopen(utf8, mode) : nullptr;
	bfree(utf8);
	return file;
}

// Seeks to the end and back, so the caller's position survives. Gives -1 for null and for streams
// that cannot seek, such as pipes.
int64_t os_fgetsize(FILE *file)
{
	if (!file)
		return -1;
	off_t cur = ftello(file);
	if (cur < 0)
		return -1;
	if (fseeko(file, 0, SEEK_END) != 0)
		return -1;
	off_t size = ftello(file);
	fseeko(file, cur, SEEK_SET);
	return (int64_t)size;
}

int64_t os_get_file_size(const char *path)
{
	FILE *f = os_fopen(path, "rb");
	if (!f)
		return -1;
	int64_t size = os_fgetsize(f);
	fclose(f);
	return size;
}

int os_fseeki64(FILE *file, int64_t offset, int origin)
{
	return file && fseeko(file, (off_t)offset, origin) == 0 ? 0 : -1;
}

int64_t os_ftelli64(FILE *file)
{
	return file ? (int64_t)ftello(file) : -1;
}

/* 3 when the file starts with the UTF-8 byte-order mark, else 0. */
static int64_t utf8_mark_length(FILE *file)
{
	// Moves the file position, so callers must seek to their own start afterwards. A file shorter
	// than three bytes gives 0.
	unsigned char head[3] = {0};
	return fseeko(file, 0, SEEK_SET) == 0 && fread(head, 1, 3, file) == 3 &&
		       memcmp(head, utf8_mark, 3) == 0
		   ? 3
		   : 0;
}

size_t os_fread_utf8(FILE *file, char **pstr)
{
	if (!pstr)
		return 0;
	*pstr = nullptr;
	if (!file)
		return 0;

	int64_t size = os_fgetsize(file);
	if (size <= 0)
		return 0;

	int64_t start = utf8_mark_length(file);
	// A file holding only the mark (3 == 3) has no text, and *pstr stays null just as for an empty
	// file.
	if (start == size)
		return 0;

	size_t want = (size_t)(size - start);
	char *buf = (char *)bmalloc(want + 1);
	size_t got = 0;
	if (fseeko(file, start, SEEK_SET) == 0)
		got = fread(buf, 1, want, file);
	if (got == 0) {
		bfree(buf);
		return 0;
	}
	// Terminates at the bytes really read, which are fewer than want if the file shrank after it
	// was measured.
	buf[got] = 0;
	*pstr = buf;
	return 0;
}

/* Bytes of text[0..len) that end on a whole UTF-8 character. */
static size_t utf8_whole_prefix(const unsigned char *text, size_t len)
{
	// Walks back over continuation bytes to the last lead byte and keeps that character only if
	// all its bytes fit. With "ab" followed by E2 82 (len 4), the lead is at 2 and needs 3 bytes;
	// 2 + 3 > 4, so 2 is returned.
	size_t lead = len;
	for (int back = 0; back < 4 && lead > 0; back++) {
		unsigned char c = text[--lead];
		if ((c & 0xC0) == 0x80)
			continue;
		size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
		return lead + need <= len ? len : lead;
	}
	return len;
}

// The result says whether text was left out, not whether reading worked: it can be true with *pstr
// null, for example when max_bytes is 0.
bool os_fread_utf8_bounded(FILE *file, size_t max_bytes, bool tail, char **pstr)
{
	if (!pstr)
		return false;
	*pstr = nullptr;
	int64_t size = os_fgetsize(file);
	if (size <= 0)
		return false;

	int64_t start = utf8_mark_length(file);
	// The mark does not count towards the limit. A 10-byte file with a mark has 7 bytes of text;
	// with max_bytes 4 it is cut, and the read starts at 6 for the tail or at 3 for the head.
	const bool cut = size - start > (int64_t)max_bytes;
	int64_t from = cut && tail ? size - (int64_t)max_bytes : start;
	size_t want = cut ? max_bytes : (size_t)(size - start);
	if (!want || fseeko(file, from, SEEK_SET) != 0)
		return cut;

	unsigned char *buf = (unsigned char *)bmalloc(want + 1);
	size_t got = fread(buf, 1, want, file);
	size_t skip = 0;
	// A tail may start inside a character, so up to three leftover continuation bytes are dropped;
	// a head may end inside one and is shortened instead.
	if (cut && tail)
		while (skip < got && skip < 3 && (buf[skip] & 0xC0) == 0x80)
			skip++;
	else if (cut)
		got = utf8_whole_prefix(buf, got);
	if (got <= skip) {
		bfree(buf);
		return cut;
	}
	// Shifts the text to the front, because the caller must get the address that bmalloc returned.
	memmove(buf, buf + skip, got - skip);
	buf[got - skip] = 0;
	*pstr = (char *)buf;
	return cut;
}

size_t os_fread_mbs(FILE *file, char **pstr)
{
	if (!pstr)
		return 0;
	*pstr = nullptr;
	if (!file)
		return 0;

	int64_t size = os_fgetsize(file);
	if (size <= 0 || fseeko(file, 0, SEEK_SET) != 0)
		return 0;

	// Holds the raw multibyte text only until it is converted; the string handed out is the
	// converter's.
	char *mbs = (char *)bmalloc((size_t)size + 1);
	size_t got = fread(mbs, 1, (size_t)size, file);
	mbs[got] = 0;
	size_t len = 0;
	if (got)
		len = os_mbs_to_utf8_ptr(mbs, got, pstr);
	bfree(mbs);
	return len;
}

char *os_quick_read_utf8_file(const char *path)
{
	FILE *f = os_fopen(path, "rb");
	if (!f)
		return nullptr;
	char *str = nullptr;
	os_fread_utf8(f, &str);
	fclose(f);
	return str;
}

char *os_quick_read_mbs_file(const char *path)
{
	FILE *f = os_fopen(path, "rb");
	if (!f)
		return nullptr;
	char *str = nullptr;
	os_fread_mbs(f, &str);
	fclose(f);
	return str;
}

/* Writes the parts in order; with sync the data reaches the disk before the file is
 * closed (needed before a rename may replace an older copy). */
static bool write_file(const char *path, const void *mark, size_t mark_len, const char *data,
		       size_t len, bool sync)
{
	FILE *f = os_fopen(path, "wb");
	if (!f)
		return false;
	// A failed step skips the remaining writes but still reaches fclose, so the stream is not
	// leaked.
	bool ok = true;
	if (mark_len && fwrite(mark, 1, mark_len, f) != mark_len)
		ok = false;
	if (ok && len && data && fwrite(data, 1, len, f) != len)
		ok = false;
	// Must come before fsync, which sees only what has left stdio's buffer. Errors such as a full
	// disk may first show here or in fclose, so both results count.
	if (fflush(f) != 0)
		ok = false;
	if (ok && sync && fsync(fileno(f)) != 0)
		ok = false;
	if (fclose(f) != 0)
		ok = false;
	return ok;
}

bool os_quick_write_utf8_file(const char *path, const char *str, size_t len, bool marker)
{
	return write_file(path, utf8_mark, marker ? 3 : 0, str, len, false);
}

bool os_quick_write_mbs_file(const char *path, const char *str, size_t len)
{
	char *mbs = nullptr;
	// A null str writes an empty file.
	size_t mbs_len = str ? os_utf8_to_mbs_ptr(str, len, &mbs) : 0;
	bool ok = write_file(path, nullptr, 0, mbs, mbs_len, false);
	bfree(mbs);
	return ok;
}

/* path, then a "." unless ext starts with one, then ext. */
static std::string path_with_ext(const char *path, const char *ext)
{
	std::string out(path);
	if (*ext != '.')
		out += '.';
	out += ext;
	return out;
}

// An existing target stays untouched until the temporary file is complete and on disk. Both
// extensions are appended to the full name: "a.json" with "tmp" or ".tmp" gives "a.json.tmp".
bool os_quick_write_utf8_file_safe(const char *path, const char *str, size_t len, bool marker,
				   const char *temp_ext, const char *backup_ext)
{
	if (!temp_ext || !*temp_ext) {
		blog(LOG_ERROR, "os_quick_write_utf8_file_safe: invalid "
				"temporary extension specified");
		return false;
	}
	if (!path)
		return false;

	std::string temp_path = path_with_ext(path, temp_ext);
	if (!write_file(temp_path.c_str(), utf8_mark, marker ? 3 : 0, str, len, true)) {
		blog(LOG_ERROR, "os_quick_write_utf8_file_safe: failed to write to %s",
		     temp_path.c_str());
		os_unlink(temp_path.c_str());
		return false;
	}

	std::string backup_path;
	// No backup extension means no backup: os_safe_replace then gets null.
	if (backup_ext && *backup_ext)
		backup_path = path_with_ext(path, backup_ext);

	return os_safe_replace(path, temp_path.c_str(),
			       backup_path.empty() ? nullptr : backup_path.c_str()) == 0;
}

// Follows symbolic links, so a link reports its target. Times are whole seconds, with the
// nanoseconds dropped.
int os_stat(const char *path, struct os_stat_record *st)
{
	if (!path || !st)
		return -1;
	struct stat s;
	if (stat(path, &s) != 0)
		return -1;
	st->dev = (uint64_t)s.st_dev;
	st->ino = (uint64_t)s.st_ino;
	st->mode = (uint32_t)s.st_mode;
	st->nlink = (uint32_t)s.st_nlink;
	st->uid = (uint32_t)s.st_uid;
	st->gid = (uint32_t)s.st_gid;
	st->rdev = (uint64_t)s.st_rdev;
	st->size = (int64_t)s.st_size;
	st->atime = (int64_t)s.st_atim.tv_sec;
	st->mtime = (int64_t)s.st_mtim.tv_sec;
	st->ctime = (int64_t)s.st_ctim.tv_sec;
	return 0;
}

/* Creates path (slash-separated, written in place) and its missing parents. */
static int mkdirs_in_place(char *path)
{
	// Tries the full path first and climbs only on failure. For "a/b/c" with only "a" present,
	// "a/b/c" fails, "a/b" is created, then "a/b/c" is tried again. The result is os_mkdir's for
	// the last folder: 0 when created, 1 when the name was already there.
	int ret = os_mkdir(path);
	if (ret != -1)
		return ret;

	// With no parent left to create, or only the root, the failure is final.
	char *slash = strrchr(path, '/');
	if (!slash || slash == path)
		return -1;
	*slash = 0;
	ret = mkdirs_in_place(path);
	*slash = '/';
	if (ret == -1)
		return -1;
	return os_mkdir(path);
}

int os_mkdirs(const char *path)
{
	if (!path || !*path)
		return -1;
	std::string copy(path);
	for (char &c : copy)
		if (c == '\\')
			c = '/';
	/* A trailing "/" would make the parent step create the same folder twice. */
	while (copy.size() > 1 && copy.back() == '/')
		copy.pop_back();
	return mkdirs_in_place(&copy[0]);
}

// Returns a pointer into path at the last ".", dot included, so it lives only as long as path. A
// dot before the last separator does not count: "a.b/c" gives null, while ".profile" is all
// extension.
const char *os_get_path_extension(const char *path)
{
	if (!path || !*path)
		return nullptr;
	const char *slash = nullptr;
	const char *dot = nullptr;
	for (const char *p = path; *p; p++) {
		if (*p == '/' || *p == '\\')
			slash = p;
		else if (*p == '.')
			dot = p;
	}
	if (!dot || (slash && dot < slash))
		return nullptr;
	return dot;
}
