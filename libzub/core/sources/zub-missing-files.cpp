// Missing-file records, the lists that carry them, and a source's part in reporting and
// replacing them.
#include "zub-missing-files-internal.h"
#include "zub-source-internal.h"
#include "util/base.h"

// The record starts with one reference, which belongs to the caller. The path is copied, but src
// and data are kept as plain pointers and must stay valid for as long as the callback may be
// issued.
zub_missing_file_t *zub_missing_file_create(const char *path, zub_missing_file_cb callback,
					    int src_type, void *src, void *data)
{
	zub_missing_file_t *file =
	    static_cast<zub_missing_file_t *>(bzalloc(sizeof(zub_missing_file_t)));
	file->refs = 1;
	file->file_path = bstrdup(path);
	file->callback = callback;
	file->src_type = src_type;
	file->src = src;
	file->data = data;
	// The name is copied now, so it can still be shown if the source is renamed; for other types
	// it stays null.
	if (src_type == ZUB_MISSING_FILE_SOURCE)
		file->src_name = bstrdup(zub_source_get_name(static_cast<zub_source_t *>(src)));
	return file;
}

static void free_file(zub_missing_file_t *file)
{
	bfree(file->src_name);
	bfree(file->file_path);
	bfree(file);
}

void zub_missing_file_release(zub_missing_file_t *file)
{
	if (file && __atomic_sub_fetch(&file->refs, 1, __ATOMIC_ACQ_REL) == 0)
		free_file(file);
}

void zub_missing_file_destroy(zub_missing_file_t *file)
{
	/* Another owner still holding the record keeps it alive. */
	zub_missing_file_release(file);
}

const char *zub_missing_file_get_path(const zub_missing_file_t *file)
{
	return file ? file->file_path : nullptr;
}

const char *zub_missing_file_get_source_name(const zub_missing_file_t *file)
{
	return file ? file->src_name : nullptr;
}

void zub_missing_file_issue_callback(zub_missing_file_t *file, const char *new_path)
{
	// Records of other types are ignored. src is used as a source without a reference of the
	// record's own, so the source must still exist.
	if (file && file->src_type == ZUB_MISSING_FILE_SOURCE)
		zub_source_replace_missing_file(
		    file->callback, static_cast<zub_source_t *>(file->src), new_path, file->data);
}

zub_missing_files_t *zub_missing_files_create(void)
{
	return static_cast<zub_missing_files_t *>(bzalloc(sizeof(zub_missing_files_t)));
}

void zub_missing_files_destroy(zub_missing_files_t *files)
{
	if (!files)
		return;
	// The list gives up its one reference per entry; a record that another list or owner also
	// holds lives on.
	for (size_t i = 0; i < files->files.num; i++)
		zub_missing_file_release(files->files.array[i]);
	da_free(files->files);
	bfree(files);
}

// The list takes over the caller's reference, as no new one is added; the caller must not release
// it afterwards.
void zub_missing_files_add_file(zub_missing_files_t *files, zub_missing_file_t *file)
{
	if (files && file)
		da_push_back(files->files, &file);
}

void zub_missing_files_append(zub_missing_files_t *dst, zub_missing_files_t *src)
{
	if (!dst || !src)
		return;
	/* Counted first, so that appending a list to itself ends. */
	const size_t count = src->files.num;
	for (size_t i = 0; i < count; i++) {
		// The pointer is copied out first because pushing may move the array when both lists are
		// the same. Each entry gains a reference, so src keeps its own and both lists still have
		// to be destroyed.
		zub_missing_file_t *file = src->files.array[i];
		__atomic_add_fetch(&file->refs, 1, __ATOMIC_ACQ_REL);
		da_push_back(dst->files, &file);
	}
}

size_t zub_missing_files_count(zub_missing_files_t *files)
{
	return files ? files->files.num : 0;
}

zub_missing_file_t *zub_missing_files_get_file(zub_missing_files_t *files, size_t idx)
{
	if (!files || idx >= files->files.num) {
		blog(LOG_WARNING, "%s: index %zu is past the %zu missing files", __func__, idx,
		     files ? files->files.num : (size_t)0);
		return nullptr;
	}
	// The record still belongs to the list; no reference is added for the caller.
	return files->files.array[idx];
}

zub_missing_files_t *zub_source_get_missing_files(const zub_source_t *source)
{
	if (!zub_source_valid(source, __func__, "source"))
		return zub_missing_files_create();

	// A source without data or callback, or whose callback returns null, falls through to an empty
	// list, so callers can count and destroy the result alike.
	if (source->context.data && source->info.missing_files) {
		zub_missing_files_t *files = source->info.missing_files(source->context.data);
		if (files)
			return files;
	}
	return zub_missing_files_create();
}

void zub_source_replace_missing_file(zub_missing_file_cb callback, zub_source_t *source,
				     const char *new_path, void *data)
{
	CHECK_SOURCE();
	if (source->context.data && callback)
		callback(source->context.data, new_path, data);
}
