/* The missing-file record and list behind their opaque handles. */
#pragma once

#include "zub-missing-files.h"
#include "util/darray.h"

struct zub_missing_file {
	volatile int32_t refs;
	char *file_path;
	zub_missing_file_cb callback;
	int src_type;
	void *src;
	char *src_name;
	void *data;
};

struct zub_missing_files {
	DARRAY(struct zub_missing_file *) files;
};
