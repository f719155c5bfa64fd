/* The media record ("ffmpeg_source"): a local play list or a network stream, the helpers
 * that create, write and read it, and the still picture of a media file that play-list
 * thumbnails use.  Interface thread. */
#pragma once

#include "source-param-types.h"

#include "zub.h"

#include <cstdint>
#include <string>

struct MediaSourceParam {
	std::string name;
	std::string url; /* the network address as last read ("input") */
	bool is_local_file = true;
	bool looping = false;
	bool restart_on_activate = false;
	bool hw_decode = false;
	bool clear_on_media_end = true;
	bool monitor_and_output = false; /* audio monitoring "monitor and output", else none */
	bool replay_with_zub = true;
	int32_t buffering_mb = 2;
	float volume = 0.5f;
	std::string input;      /* "input": the network address to play */
	int32_t index = 1;      /* "index": the play-list item that plays */
	DataArrayRef files;     /* "files": one object per file, its path under "value" */
	bool edit = false;      /* "edit" (network sources, at creation) */
	bool tavi = false;      /* "tavi" (network sources, at creation) */
	int64_t start_time = 0; /* creation time in seconds; "start" is whether it is set */

	/* A new "ffmpeg_source" (an empty name becomes the type's unique name first) with the
	 * local keys (play list, index, the item at index as "local_file" when there is one,
	 * looping, hardware decoding) or the network keys (play list, index, "input", "edit",
	 * "tavi", "start", looping, hardware decoding), updated.  Null when it could not be
	 * created; else a new reference the caller releases. */
	zub_source_t *CreateSource();
};

/* Writes the record into the source (merged: keys not written keep their values): the
 * local or network keys, for a network address with a scheme ("rtmp://…") its
 * "input_format", the playback options; then updates it and sets its audio monitoring and
 * volume.  False only for a null source. */
bool UpdateMediaSource(zub_source_t *source, const MediaSourceParam &param);

/* Reads the playback keys, the play list and index, for local sources "looping", for
 * network sources "input" into url, the volume and the monitoring.  Always true; a null
 * source leaves the record as it was. */
bool ReadMediaSourceParam(zub_source_t *source, MediaSourceParam &param);

/* The play list's next index after param.index: one on, 0 after the last item (or when the
 * list is empty).  What the main window writes back when a local item ends. */
int32_t NextPlayListIndex(const MediaSourceParam &param);

/* Asks a private media source for a still picture of input at start_ms, written to output
 * (a ".bmp" in an existing folder).  True when a picture was written; duration_ms gets the
 * file's duration (0 when no picture could be had).  False with duration_ms untouched
 * when no media source could be created. */
bool GetMediaPicture(const std::string &input, const std::string &output, int64_t start_ms,
		     int64_t &duration_ms);
