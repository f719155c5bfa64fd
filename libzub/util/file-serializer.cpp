// File input and output serializers, with the safe output that swaps in a temporary
// file only when it is complete.
#include "file-serializer.h"
#include "bmem.h"
#include "dstr.h"
#include "platform.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

struct file_output_data {
	FILE *file;
	char *temp_name; // null unless safe mode
	char *file_name; // null unless safe mode
	// Set by a short write and not cleared by later good ones, so a single failure is enough to
	// keep the temporary file from replacing the target.
	bool failed;     // a write came up short
};

// With an element size of 1, fread returns a byte count, so a partial read at the end of the file
// is reported exactly.
size_t file_input_read(void *file, void *data, size_t size)
{
	return fread(data, 1, size, static_cast<FILE *>(file));
}

int seek_origin(enum serialize_seek_type type)
{
	switch (type) {
	case SERIALIZE_SEEK_CURRENT:
		return SEEK_CUR;
	case SERIALIZE_SEEK_END:
		return SEEK_END;
	// The start of the file is also the answer for a value outside the enumeration.
	default:
		return SEEK_SET;
	}
}

int64_t file_seek(FILE *file, int64_t offset, enum serialize_seek_type type)
{
	// A successful seek reports only 0, so the new position has to be asked for separately.
	if (os_fseeki64(file, offset, seek_origin(type)) != 0)
		return -1;
	return os_ftelli64(file);
}

int64_t file_input_seek(void *file, int64_t offset, enum serialize_seek_type type)
{
	return file_seek(static_cast<FILE *>(file), offset, type);
}

int64_t file_input_get_pos(void *file)
{
	return os_ftelli64(static_cast<FILE *>(file));
}

size_t file_output_write(void *param, const void *data, size_t size)
{
	auto *out = static_cast<struct file_output_data *>(param);
	size_t written = fwrite(data, 1, size, out->file);
	if (written != size)
		out->failed = true;
	return written;
}

int64_t file_output_seek(void *param, int64_t offset, enum serialize_seek_type type)
{
	auto *out = static_cast<struct file_output_data *>(param);
	return file_seek(out->file, offset, type);
}

int64_t file_output_get_pos(void *param)
{
	auto *out = static_cast<struct file_output_data *>(param);
	return os_ftelli64(out->file);
}

void set_output(struct serializer *s, struct file_output_data *out)
{
	// Clearing first leaves read null, which marks the serializer as write-only.
	memset(s, 0, sizeof(*s));
	s->data = out;
	s->write = file_output_write;
	s->seek = file_output_seek;
	s->get_pos = file_output_get_pos;
}

} // namespace

bool file_input_serializer_init(struct serializer *s, const char *path)
{
	FILE *file = os_fopen(path, "rb");
	if (!file)
		return false;

	memset(s, 0, sizeof(*s));
	s->data = file;
	s->read = file_input_read;
	s->seek = file_input_seek;
	s->get_pos = file_input_get_pos;
	return true;
}

void file_input_serializer_free(struct serializer *s)
{
	if (s->data)
		fclose(static_cast<FILE *>(s->data));
	s->data = NULL;
}

bool file_output_serializer_init(struct serializer *s, const char *path)
{
	FILE *file = os_fopen(path, "wb");
	if (!file)
		return false;

	// The zeroed block leaves both names null, which is how the free function recognizes plain
	// mode.
	auto *out = static_cast<struct file_output_data *>(bzalloc(sizeof(struct file_output_data)));
	out->file = file;
	set_output(s, out);
	return true;
}

bool file_output_serializer_init_safe(struct serializer *s, const char *path, const char *temp_ext)
{
	if (!path || !temp_ext || !*temp_ext)
		return false;

	struct dstr temp;
	dstr_init_copy(&temp, path);
	// For the path "save.json", the extensions "tmp" and ".tmp" both give "save.json.tmp". The
	// temporary file therefore sits in the target's directory, where a rename can replace the
	// target in one step.
	if (*temp_ext != '.')
		dstr_cat_ch(&temp, '.');
	dstr_cat(&temp, temp_ext);

	FILE *file = os_fopen(temp.array, "wb");
	if (!file) {
		dstr_free(&temp);
		return false;
	}

	auto *out = static_cast<struct file_output_data *>(bzalloc(sizeof(struct file_output_data)));
	out->file = file;
	// The record takes over the string's buffer, so temp is not freed on this path;
	// file_output_serializer_free releases it.
	out->temp_name = temp.array;
	out->file_name = bstrdup(path);
	set_output(s, out);
	return true;
}

void file_output_serializer_free(struct serializer *s)
{
	auto *out = static_cast<struct file_output_data *>(s->data);
	if (!out)
		return;

	bool ok = !out->failed;
	if (out->file) {
		// The order matters: fflush hands the stdio buffer to the system, fsync then forces it to
		// disk, and only then may the descriptor close. An fwrite that looked complete may have
		// filled only the buffer, so a full disk can first show up here.
		if (fflush(out->file) != 0)
			ok = false;
		if (out->temp_name && ok && fsync(fileno(out->file)) != 0)
			ok = false;
		if (fclose(out->file) != 0)
			ok = false;
	}

	if (out->temp_name) {
		// One rename replaces the old file; it is never deleted before the new one
		// is complete.
		if (!ok || os_rename(out->temp_name, out->file_name) != 0)
			os_unlink(out->temp_name);
	}

	bfree(out->temp_name);
	bfree(out->file_name);
	bfree(out);
	// A second call then finds no record and returns early.
	s->data = NULL;
}
