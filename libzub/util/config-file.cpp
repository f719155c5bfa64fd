// INI configuration files: reading, the two layers, typed access and saving.
#include "config-file.h"
#include "base.h"
#include "darray.h"
#include "dstr.h"
#include "lexer.h"
#include "platform.h"
#include "text-convert.h"
#include "threading.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// Holds an INI file in memory as two lists of sections, a user layer and a defaults layer, and
// turns them back into text for saving. Opening reads the whole file into one block, checks it as
// UTF-8, then feeds it to a lexer-driven parser that appends sections and items. Typed setters
// format their argument as text and pass through one store function; getters find the text by a
// linear scan and convert it on each call. Items own their name and value as heap strings, and
// both layers sit behind one recursive mutex in the configuration.
struct config_item {
	char *name;
	char *value;
};

// Sections and items keep the order of insertion, which serves both as the lookup priority and as
// the order on saving. A name may occur more than once, because the parser appends without looking
// for an earlier match.
struct config_section {
	char *name;
	DARRAY(struct config_item) items;
};

// Both layers share this type, so the same parse, find and set helpers work on whichever list is
// passed in.
typedef DARRAY(struct config_section) section_list;

struct config_data {
	// Owned copy of the path, or null for a configuration read from a string; both save calls
	// return CONFIG_ERROR when it is null.
	char *file;
	section_list sections;
	section_list defaults;
	// Recursive, because config_save_safe holds it while save_to takes it again on the same
	// thread.
	pthread_mutex_t mutex;
	/* Lines of the file read into the user layer that were skipped as unreadable. */
	size_t unread_lines;
};

namespace {

// The array also holds the literal's closing NUL, so its size is 4; reading and writing therefore
// use an explicit length of 3.
const char bom[] = "\xEF\xBB\xBF";

// Scope guard: the mutex is released on each return path of the function that declares it. The
// constructor dereferences config, so callers must check for null first.
class config_lock {
public:
	explicit config_lock(config_t *config) : mutex_(&config->mutex)
	{
		pthread_mutex_lock(mutex_);
	}
	~config_lock() { pthread_mutex_unlock(mutex_); }
	// A copy would unlock the same mutex a second time.
	config_lock(const config_lock &) = delete;
	config_lock &operator=(const config_lock &) = delete;

private:
	pthread_mutex_t *mutex_;
};

// Releases what the section owns but not the struct itself, which is a slot inside the list's
// array.
void free_section(struct config_section *section)
{
	for (size_t i = 0; i < section->items.num; i++) {
		bfree(section->items.array[i].name);
		bfree(section->items.array[i].value);
	}
	da_free(section->items);
	bfree(section->name);
}

void free_sections(section_list *list)
{
	for (size_t i = 0; i < list->num; i++)
		free_section(list->array + i);
	da_free(*list);
}

// The references point into the lexer's text, which is freed when parsing ends, so names must be
// copied out. A cleared reference has a null array and becomes an owned empty string.
inline char *copy_ref(const struct strref *ref)
{
	return ref->array ? bstrdup_n(ref->array, ref->len) : bstrdup("");
}

// Resolves "\\", "\r" and "\n" in one pass, so an escaped backslash followed by n stays
// a backslash and an n.
char *unescape_value(const struct strref *ref)
{
	// Unescaping can shorten the text but not lengthen it, so the input length plus the NUL is
	// enough.
	char *out = (char *)bmalloc(ref->len + 1);
	char *w = out;
	const char *p = ref->array;
	const char *end = p + ref->len;
	while (p < end) {
		// A backslash at the very end, or one before another character, is kept as it stands:
		// "a\tb" written with a literal backslash stays four characters. Saving then doubles that
		// backslash, and the next read gives the same value back.
		if (*p == '\\' && p + 1 < end) {
			char next = p[1];
			if (next == '\\' || next == 'r' || next == 'n') {
				*w++ = next == '\\' ? '\\' : (next == 'r' ? '\r' : '\n');
				p += 2;
				continue;
			}
		}
		*w++ = *p++;
	}
	*w = 0;
	return out;
}

// Inverse of unescape_value. A line break ends a value in the file, so CR and LF must not be
// written raw; doubling the backslash keeps a value such as C:\new from reading back with a line
// break in it.
void escape_value(struct dstr *out, const char *value)
{
	for (const char *p = value; *p; p++) {
		if (*p == '\\')
			dstr_cat(out, "\\\\");
		else if (*p == '\r')
			dstr_cat(out, "\\r");
		else if (*p == '\n')
			dstr_cat(out, "\\n");
		else
			dstr_cat_ch(out, *p);
	}
}

inline bool is_newline_token(const struct base_token *t)
{
	return t->type == BASE_TOKEN_WHITESPACE && is_newline(*t->text.array);
}

// Consumes the line break as well, so the next token belongs to the following line. At the end of
// the text it simply stops.
void skip_to_line_end(struct lexer *lex)
{
	struct base_token t;
	while (lexer_getbasetoken(lex, &t, false)) {
		if (is_newline_token(&t))
			return;
	}
}

// Reads the lines of a section; returns how many were dropped as holding no key.
size_t parse_section_lines(struct lexer *lex, struct config_section *section)
{
	size_t dropped = 0;
	struct base_token t;
	while (lexer_getbasetoken(lex, &t, false)) {
		// Covers blank lines and indentation, so spaces before a key are not part of its name.
		if (t.type == BASE_TOKEN_WHITESPACE)
			continue;
		if (*t.text.array == '#') {
			skip_to_line_end(lex);
			continue;
		}
		if (*t.text.array == '[') {
			// Gives the bracket back so that parse_text sees it again and starts the next section.
			// A bracket counts as a header here only as the first token after leading whitespace;
			// in "a[0]=1" it is part of the key.
			lex->offset--;
			return dropped;
		}

		struct strref key = t.text;
		bool have_equals = *t.text.array == '=';
		// A line that starts with "=" is kept with an empty key. The "=" is already consumed, so
		// the key loop must be skipped or it would take the value as key text.
		if (have_equals) {
			strref_set(&key, t.text.array, 0);
		} else {
			// This loop ends in three ways: at "=" a value follows, at a line break the line is
			// dropped, and at the end of the text the key is kept. Spaces before "=" are added to
			// the key, so "a =1" defines the key "a " with a trailing space.
			bool line_ended = false;
			while (lexer_getbasetoken(lex, &t, false)) {
				if (is_newline_token(&t)) {
					line_ended = true;
					break;
				}
				if (*t.text.array == '=') {
					have_equals = true;
					break;
				}
				strref_add(&key, &t.text);
			}
			// A key line without "=" is dropped, except a last line without a
			// line break, which keeps the key with an empty value.
			if (line_ended) {
				dropped++;
				continue;
			}
		}

		struct strref value;
		strref_clear(&value);
		if (have_equals) {
			// Everything up to the line break belongs to the value, including further "=" and "#"
			// characters and surrounding spaces: "a=b=c # d" gives the key "a" and the value "b=c
			// # d".
			while (lexer_getbasetoken(lex, &t, false)) {
				if (is_newline_token(&t))
					break;
				strref_add(&value, &t.text);
			}
		}

		struct config_item item;
		item.name = copy_ref(&key);
		item.value = value.len ? unescape_value(&value) : bstrdup("");
		da_push_back(section->items, &item);
	}
	return dropped;
}

// Reads text (taken over) into sections; returns the number of lines that were skipped
// because they are neither a header, a comment, a key line nor blank.
size_t parse_text(section_list *sections, char *text, const char *file)
{
	size_t unread = 0;
	struct lexer lex;
	lexer_init(&lex);
	// The lexer owns text from here on, and lexer_free releases it at the end; the token
	// references and header stay usable until then.
	lexer_start_move(&lex, text);

	struct base_token t;
	while (lexer_getbasetoken(&lex, &t, false)) {
		if (t.type == BASE_TOKEN_WHITESPACE)
			continue;
		if (*t.text.array != '[') {
			// Before the first header only comments belong; key lines there (for
			// example under a header that a junk line swallowed) have no section.
			if (*t.text.array != '#')
				unread++;
			skip_to_line_end(&lex);
			continue;
		}

		// Kept so that the warning can work out the line number of the header after the lexer has
		// moved on.
		const char *header = t.text.array;
		struct strref name;
		strref_clear(&name);
		bool at_newline = false;
		bool closed = false;
		while (lexer_getbasetoken(&lex, &t, false)) {
			if (is_newline_token(&t)) {
				at_newline = true;
				break;
			}
			if (*t.text.array == ']') {
				closed = true;
				break;
			}
			strref_add(&name, &t.text);
		}

		// A header cut before its "]" (a write that ended early) names no section
		// that was ever saved: its keys would land in a new section and be lost to
		// their own.  Dropping the rest of the file here would make the next save
		// delete every setting after this line.
		if (!closed || !name.len) {
			uint32_t row = 0, col = 0;
			lexer_getstroffset(&lex, header, &row, &col);
			blog(LOG_WARNING, "config: skipped a section %s in '%s', line %u",
			     closed ? "with an empty name" : "header without \"]\"",
			     file ? file : "(text)", row);
			// When the loop stopped at a line break, that line is already consumed, and skipping
			// again would swallow the one after it. After a skipped header the main loop counts
			// the following key lines as unread until the next "[": "[ab", "x=1", "y=2", "[c]"
			// gives 3, and section c is still read.
			if (!at_newline)
				skip_to_line_end(&lex);
			unread++;
			continue;
		}

		// The pointer stays valid during parse_section_lines because nothing is appended to the
		// list meanwhile. The item list is not initialised here, so the code relies on the new
		// element being zeroed.
		struct config_section *section = (struct config_section *)da_push_back_new(*sections);
		section->name = copy_ref(&name);
		// Parsing goes on right behind the "]", so in "[a] x=1" the key x is read into section a.
		unread += parse_section_lines(&lex, section);
	}

	lexer_free(&lex);
	return unread;
}

// The whole file after a byte-order mark into a new NUL-terminated block (null for an
// empty file) and its length; false when it cannot be read.
bool read_text(FILE *f, char **text, size_t *len)
{
	*text = NULL;
	*len = 0;
	const int64_t size = os_fgetsize(f);
	if (size < 0)
		return false;
	// One return serves two cases: an empty file succeeds with a null text, while a failed seek on
	// a non-empty file is a failure.
	if (size == 0 || fseeko(f, 0, SEEK_SET) != 0)
		return size == 0;
	char *buf = (char *)bmalloc((size_t)size + 1);
	const size_t got = fread(buf, 1, (size_t)size, f);
	if (got != (size_t)size) {
		bfree(buf);
		return false;
	}
	buf[got] = 0;
	// A file of just the three mark bytes gives start == got and is treated like an empty file.
	// That is also what saving a configuration without sections produces.
	size_t start = got >= 3 && memcmp(buf, bom, 3) == 0 ? 3 : 0;
	if (start == got) {
		bfree(buf);
		return true;
	}
	// The extra byte moves the closing NUL along with the text.
	if (start)
		memmove(buf, buf + start, got - start + 1);
	*text = buf;
	*len = got - start;
	return true;
}

// Nothing is appended to sections until the whole text has been read and checked, so a failure
// leaves the layer as it was, and *unread is not written.
int parse_file(section_list *sections, const char *file, bool always_open,
	       size_t *unread = nullptr)
{
	FILE *f = os_fopen(file, "rb");
	// A file created here has size 0, which read_text reports as success with a null text, so the
	// result is an empty layer and CONFIG_OK.
	if (!f && always_open)
		f = os_fopen(file, "w+");
	if (!f)
		return CONFIG_FILE_NOT_FOUND;

	char *text = NULL;
	size_t len = 0;
	const bool read = read_text(f, &text, &len);
	fclose(f);
	if (!read)
		return CONFIG_FILE_NOT_FOUND;
	// Binary bytes are no settings: reading them as lines would give the caller a
	// layer of garbage keys that its next save writes over the file.
	if (!utf8_is_valid(text, len)) {
		bfree(text);
		return CONFIG_FILE_DAMAGED;
	}
	// parse_text takes over the block, so it is not freed here.
	const size_t skipped = text ? parse_text(sections, text, file) : 0;
	if (unread)
		*unread = skipped;
	return CONFIG_OK;
}

config_t *new_config(const char *file)
{
	// Zeroed memory makes both section lists valid empty ones, so config_close can run on a
	// configuration whose file could not be read.
	config_t *config = (config_t *)bzalloc(sizeof(struct config_data));
	if (init_recursive_mutex(&config->mutex) != 0) {
		bfree(config);
		return NULL;
	}
	config->file = file ? bstrdup(file) : NULL;
	return config;
}

// The caller must hold the lock for as long as it uses the returned item. The scan goes on past a
// matching section without the key, so sections with the same name act as one: with "[A] x=1" and
// a later "[a] x=2 y=3", x gives "1" and y gives "3".
struct config_item *find_item(section_list *list, const char *section, const char *name)
{
	for (size_t i = 0; i < list->num; i++) {
		struct config_section *sec = list->array + i;
		if (astrcmpi(sec->name, section) != 0)
			continue;
		for (size_t j = 0; j < sec->items.num; j++) {
			if (astrcmpi(sec->items.array[j].name, name) == 0)
				return sec->items.array + j;
		}
	}
	return NULL;
}

// Stores value (taken over) under section/name in the layer.
void set_item(config_t *config, section_list *list, const char *section, const char *name,
	      char *value)
{
	// Ownership of value passes in on this path too, so it is freed even when nothing is stored.
	if (!config || !section || !name) {
		bfree(value);
		return;
	}

	config_lock lock(config);
	struct config_section *sec = NULL;
	// Takes the first section of that name and looks for the key just there. If the key exists
	// only in a later section of the same name, a new item is added to the first one, and
	// find_item reaches it before the older item.
	for (size_t i = 0; i < list->num; i++) {
		if (astrcmpi(list->array[i].name, section) == 0) {
			sec = list->array + i;
			break;
		}
	}
	if (!sec) {
		sec = (struct config_section *)da_push_back_new(*list);
		sec->name = bstrdup(section);
	}

	for (size_t j = 0; j < sec->items.num; j++) {
		struct config_item *item = sec->items.array + j;
		if (astrcmpi(item->name, name) == 0) {
			// The setters copy or format their argument before calling here, so passing a text
			// obtained from config_get_string for this same key still works.
			bfree(item->value);
			item->value = value;
			return;
		}
	}

	struct config_item item;
	item.name = bstrdup(name);
	item.value = value;
	da_push_back(sec->items, &item);
}

char *format_value(const char *format, ...) PRINTFATTR(1, 2);
char *format_value(const char *format, ...)
{
	// 64 bytes cover the callers' formats: a 64-bit integer needs at most 20 characters in
	// decimal, as in "-9223372036854775808".
	char buf[64];
	va_list args;
	va_start(args, format);
	vsnprintf(buf, sizeof(buf), format, args);
	va_end(args);
	return bstrdup(buf);
}

// Returns the stored text itself, not a copy. Adding other keys may move the item array, but the
// value is a separate heap block and stays where it is.
const char *get_string(config_t *config, section_list *list, const char *section,
		       const char *name, bool fall_back)
{
	if (!config || !section || !name)
		return NULL;
	config_lock lock(config);
	struct config_item *item = find_item(list, section, name);
	if (!item && fall_back)
		item = find_item(&config->defaults, section, name);
	return item ? item->value : NULL;
}

// The typed getters convert while the lock is held: another thread setting the same key
// frees the text a plain string lookup would hand out.
template <typename Convert>
auto get_converted(config_t *config, section_list *list, const char *section, const char *name,
		   bool fall_back, Convert convert) -> decltype(convert(NULL))
{
	// Missing arguments and missing keys both go through convert(NULL), so each converter must
	// accept null and thereby defines the result for "not found".
	if (!config || !section || !name)
		return convert(NULL);
	config_lock lock(config);
	struct config_item *item = find_item(list, section, name);
	if (!item && fall_back)
		item = find_item(&config->defaults, section, name);
	return convert(item ? item->value : NULL);
}

int64_t str_to_int(const char *value)
{
	if (!value || !*value)
		return 0;
	// The prefix test is case-sensitive and expects no sign: "0x1F" gives 31, while "0X1F" and
	// "-0x10" are read as decimal and give 0. Numbers out of range are clamped by strtoll to the
	// limits of the type.
	if (value[0] == '0' && value[1] == 'x')
		return (int64_t)strtoll(value + 2, NULL, 16);
	return (int64_t)strtoll(value, NULL, 10);
}

uint64_t str_to_uint(const char *value)
{
	if (!value || !*value)
		return 0;
	if (value[0] == '0' && value[1] == 'x')
		return (uint64_t)strtoull(value + 2, NULL, 16);
	return (uint64_t)strtoull(value, NULL, 10);
}

bool str_to_bool(const char *value)
{
	if (!value || !*value)
		return false;
	// Words other than "true" go through the number conversion, so "yes" and "0.5" are false,
	// while "2", "0x10" and "-1" are true.
	return astrcmpi(value, "true") == 0 || str_to_uint(value) != 0;
}

double str_to_double(const char *value)
{
	return value ? os_strtod(value) : 0.0;
}

// The caller holds the lock. A section without items still gets its header line, and comments from
// the original file are absent because the parser does not store them.
void build_text(config_t *config, struct dstr *text)
{
	for (size_t i = 0; i < config->sections.num; i++) {
		struct config_section *sec = config->sections.array + i;
		// Puts a blank line between sections but none before the first: "[A]", "x=1", "", "[B]".
		if (i)
			dstr_cat(text, "\n");
		dstr_cat(text, "[");
		dstr_cat(text, sec->name);
		dstr_cat(text, "]\n");
		for (size_t j = 0; j < sec->items.num; j++) {
			struct config_item *item = sec->items.array + j;
			dstr_cat(text, item->name);
			dstr_cat(text, "=");
			escape_value(text, item->value);
			dstr_cat(text, "\n");
		}
	}
}

// Writes the user layer to path.  sync makes sure the bytes are on disk before the
// caller renames the file into place.
int save_to(config_t *config, const char *path, bool sync)
{
	config_lock lock(config);
	// Opening truncates the target at once, before any text is built.
	FILE *f = os_fopen(path, "wb");
	if (!f)
		return CONFIG_FILE_NOT_FOUND;

	struct dstr text;
	dstr_init(&text);
	build_text(config, &text);

	bool ok = fwrite(bom, 1, 3, f) == 3;
	if (ok && text.len)
		ok = fwrite(text.array, 1, text.len, f) == text.len;
	// A full disk often shows only when the buffer is flushed.
	if (fflush(f) != 0)
		ok = false;
	// fsync acts on what the system has already received, so it has to come after the fflush
	// above.
	if (ok && sync && fsync(fileno(f)) != 0)
		ok = false;
	// Closing must happen whatever failed before, and its own error also counts as a failed save.
	if (fclose(f) != 0)
		ok = false;

	dstr_free(&text);
	return ok ? CONFIG_OK : CONFIG_ERROR;
}

// With the file "a.ini", both "tmp" and ".tmp" give "a.ini.tmp". ext must not be null;
// config_save_safe checks for null and empty extensions before calling.
void build_ext_path(struct dstr *out, const char *file, const char *ext)
{
	dstr_copy(out, file);
	if (*ext != '.')
		dstr_cat(out, ".");
	dstr_cat(out, ext);
}

} // namespace

config_t *config_create(const char *file)
{
	FILE *f = os_fopen(file, "wb");
	if (!f)
		return NULL;
	fclose(f);
	return new_config(file);
}

int config_open(config_t **config, const char *file, enum config_open_type open_type)
{
	if (!config)
		return CONFIG_ERROR;

	*config = new_config(file);
	if (!*config)
		return CONFIG_ERROR;

	// Parsing and storing the count need no lock, because the new configuration has not been
	// returned to the caller yet.
	int ret = parse_file(&(*config)->sections, file, open_type == CONFIG_OPEN_ALWAYS,
			     &(*config)->unread_lines);
	if (ret != CONFIG_OK) {
		config_close(*config);
		*config = NULL;
	}
	return ret;
}

int config_open_string(config_t **config, const char *str)
{
	if (!config)
		return CONFIG_ERROR;

	*config = new_config(NULL);
	if (!*config)
		return CONFIG_ERROR;

	// parse_text frees the text it is given, hence the copy. A null or empty string gives an empty
	// configuration and still succeeds.
	if (str && *str)
		(*config)->unread_lines = parse_text(&(*config)->sections, bstrdup(str), NULL);
	return CONFIG_OK;
}

// Sections from the file are appended behind defaults already present, so a default set in code
// before this call wins over the same key in the file. Skipped lines are not reported for this
// layer.
int config_open_defaults(config_t *config, const char *file)
{
	if (!config)
		return CONFIG_ERROR;
	return parse_file(&config->defaults, file, false);
}

int config_save(config_t *config)
{
	if (!config || !config->file)
		return CONFIG_ERROR;
	return save_to(config, config->file, false);
}

int config_save_safe(config_t *config, const char *temp_ext, const char *backup_ext)
{
	if (!temp_ext || !*temp_ext) {
		blog(LOG_ERROR, "config_save_safe: invalid temporary extension specified");
		return CONFIG_ERROR;
	}
	if (!config || !config->file)
		return CONFIG_ERROR;

	// Held across both writing and replacing, so two threads saving this configuration cannot work
	// on the same temporary file at once.
	config_lock lock(config);
	struct dstr temp, backup;
	dstr_init(&temp);
	dstr_init(&backup);
	build_ext_path(&temp, config->file, temp_ext);

	int ret = save_to(config, temp.array, true);
	if (ret != CONFIG_OK) {
		blog(LOG_ERROR, "config_save_safe: failed to write to %s", temp.array);
		// Removes a partly written temporary file; the real file has not been touched at this
		// point.
		os_unlink(temp.array);
	} else {
		/* The replacement keeps the file's permissions: a file holding a saved
		 * account stays readable by its user only. */
		struct stat st;
		// The mask drops the file-type bits and keeps the permission bits: 0100600 becomes 0600.
		// When there is no old file, stat fails and the new file keeps the mode it was created
		// with.
		if (stat(config->file, &st) == 0)
			chmod(temp.array, st.st_mode & 07777);
		if (backup_ext && *backup_ext)
			build_ext_path(&backup, config->file, backup_ext);
		if (os_safe_replace(config->file, temp.array, backup.array) != 0)
			ret = CONFIG_ERROR;
	}

	dstr_free(&temp);
	dstr_free(&backup);
	return ret;
}

// Takes no lock, since the mutex itself is destroyed here: no other thread may still be using the
// configuration, and texts returned by the string getters become invalid.
void config_close(config_t *config)
{
	if (!config)
		return;
	free_sections(&config->sections);
	free_sections(&config->defaults);
	bfree(config->file);
	pthread_mutex_destroy(&config->mutex);
	bfree(config);
}

// The count is set once while opening; later setters, removals and saves do not change it.
size_t config_unread_lines(config_t *config)
{
	return config ? config->unread_lines : 0;
}

size_t config_num_sections(config_t *config)
{
	return config ? config->sections.num : 0;
}

// Indices follow file order, with sections added by setters at the end. A name that occurs twice
// in the file appears at two indices.
const char *config_get_section(config_t *config, size_t idx)
{
	if (!config)
		return NULL;
	config_lock lock(config);
	return idx < config->sections.num ? config->sections.array[idx].name : NULL;
}

void config_set_string(config_t *config, const char *section, const char *name, const char *value)
{
	// The null test avoids forming a member address from a null pointer; set_item then rejects the
	// call and frees the copy. The other setters follow the same pattern.
	set_item(config, config ? &config->sections : NULL, section, name,
		 bstrdup(value ? value : ""));
}

void config_set_int(config_t *config, const char *section, const char *name, int64_t value)
{
	set_item(config, config ? &config->sections : NULL, section, name,
		 format_value("%lld", (long long)value));
}

void config_set_uint(config_t *config, const char *section, const char *name, uint64_t value)
{
	set_item(config, config ? &config->sections : NULL, section, name,
		 format_value("%llu", (unsigned long long)value));
}

void config_set_bool(config_t *config, const char *section, const char *name, bool value)
{
	set_item(config, config ? &config->sections : NULL, section, name,
		 bstrdup(value ? "true" : "false"));
}

void config_set_double(config_t *config, const char *section, const char *name, double value)
{
	char buf[64];
	// A failed conversion is stored as an empty text, so the key still exists and hides a default
	// of the same name.
	if (os_dtostr(value, buf, sizeof(buf)) < 0)
		buf[0] = 0;
	set_item(config, config ? &config->sections : NULL, section, name, bstrdup(buf));
}

void config_set_default_string(config_t *config, const char *section, const char *name,
			       const char *value)
{
	set_item(config, config ? &config->defaults : NULL, section, name,
		 bstrdup(value ? value : ""));
}

void config_set_default_int(config_t *config, const char *section, const char *name,
			    int64_t value)
{
	set_item(config, config ? &config->defaults : NULL, section, name,
		 format_value("%lld", (long long)value));
}

void config_set_default_uint(config_t *config, const char *section, const char *name,
			     uint64_t value)
{
	set_item(config, config ? &config->defaults : NULL, section, name,
		 format_value("%llu", (unsigned long long)value));
}

void config_set_default_bool(config_t *config, const char *section, const char *name, bool value)
{
	set_item(config, config ? &config->defaults : NULL, section, name,
		 bstrdup(value ? "true" : "false"));
}

void config_set_default_double(config_t *config, const char *section, const char *name,
			       double value)
{
	set_item(config, config ? &config->defaults : NULL, section, name,
		 format_value("%g", value));
}

const char *config_get_string(config_t *config, const char *section, const char *name)
{
	return get_string(config, config ? &config->sections : NULL, section, name, true);
}

// Fallback depends on whether the key exists, not on its content: a user value that is empty or
// not a number gives 0 even when a default is set.
int64_t config_get_int(config_t *config, const char *section, const char *name)
{
	return get_converted(config, config ? &config->sections : NULL, section, name, true,
			     str_to_int);
}

uint64_t config_get_uint(config_t *config, const char *section, const char *name)
{
	return get_converted(config, config ? &config->sections : NULL, section, name, true,
			     str_to_uint);
}

bool config_get_bool(config_t *config, const char *section, const char *name)
{
	return get_converted(config, config ? &config->sections : NULL, section, name, true,
			     str_to_bool);
}

double config_get_double(config_t *config, const char *section, const char *name)
{
	return get_converted(config, config ? &config->sections : NULL, section, name, true,
			     str_to_double);
}

const char *config_get_default_string(config_t *config, const char *section, const char *name)
{
	return get_string(config, config ? &config->defaults : NULL, section, name, false);
}

int64_t config_get_default_int(config_t *config, const char *section, const char *name)
{
	return get_converted(config, config ? &config->defaults : NULL, section, name, false,
			     str_to_int);
}

uint64_t config_get_default_uint(config_t *config, const char *section, const char *name)
{
	return get_converted(config, config ? &config->defaults : NULL, section, name, false,
			     str_to_uint);
}

bool config_get_default_bool(config_t *config, const char *section, const char *name)
{
	return get_converted(config, config ? &config->defaults : NULL, section, name, false,
			     str_to_bool);
}

double config_get_default_double(config_t *config, const char *section, const char *name)
{
	return get_converted(config, config ? &config->defaults : NULL, section, name, false,
			     str_to_double);
}

// Defaults are left alone, so after a removal the getters fall back to the default, or to a later
// duplicate of the key in the user layer.
bool config_remove_value(config_t *config, const char *section, const char *name)
{
	if (!config || !section || !name)
		return false;

	config_lock lock(config);
	for (size_t i = 0; i < config->sections.num; i++) {
		struct config_section *sec = config->sections.array + i;
		if (astrcmpi(sec->name, section) != 0)
			continue;
		for (size_t j = 0; j < sec->items.num; j++) {
			struct config_item *item = sec->items.array + j;
			if (astrcmpi(item->name, name) == 0) {
				// Both strings are freed before the slot goes, because the erase moves the
				// following items over it. Returning straight away means the shifted indices are
				// not used again.
				bfree(item->name);
				bfree(item->value);
				da_erase(sec->items, j);
				return true;
			}
		}
	}
	return false;
}

// Looks without fallback, so a default does not count, but a key with an empty value does.
bool config_has_user_value(config_t *config, const char *section, const char *name)
{
	return get_string(config, config ? &config->sections : NULL, section, name, false) != NULL;
}

bool config_has_default_value(config_t *config, const char *section, const char *name)
{
	return get_string(config, config ? &config->defaults : NULL, section, name, false) !=
	       NULL;
}
