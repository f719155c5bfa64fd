/* The picture record ("image_source") and the slide show record ("slideshow") with the
 * helpers that create, write and read them.  Interface thread. */
#pragma once

#include "source-param-types.h"

#include "zub.h"

#include <cstdint>
#include <string>

struct ImageSourceParam {
	std::string name;
	std::string file; /* "file": the picture's path */

	/* A new "image_source" (an empty name becomes the type's unique name first) with
	 * "file" written, updated.  Null when it could not be created; else a new reference
	 * the caller releases. */
	zub_source_t *CreateSource();
};

struct SlideshowParam {
	std::string name;
	DataArrayRef files; /* "files": the pictures as the slide dialog builds them */
	bool loop = true;
	/* Seconds each picture stays when written ("slide_time" = slide_seconds x 1000);
	 * after ReadSlideshowParam the stored "slide_time" unchanged, in milliseconds, which
	 * the edit path hands to the slide dialog before putting its seconds back. */
	int64_t slide_seconds = 10000;

	/* A new "slideshow" (an empty name becomes the type's unique name first) written as
	 * UpdateSlideshowSource writes it.  Null or a new reference, as above. */
	zub_source_t *CreateSource();
};

/* Writes the slide show keys (always playing, fade transitions of 1000 ms, "loop",
 * "slide_time", "files") into the source and updates it; consumes the record.  Always
 * true. */
bool UpdateSlideshowSource(zub_source_t *source, SlideshowParam param);

/* Reads "loop", "slide_time" (milliseconds, into slide_seconds) and "files"; a source
 * without settings reads the defaults of an empty object. */
void ReadSlideshowParam(zub_source_t *source, SlideshowParam &param);
