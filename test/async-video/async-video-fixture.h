/* Shared pieces of the async video tests: a started core with a small async source type
 * registered (it only receives pushed frames and draws nothing itself), helpers that make
 * frames of any layout and tick the source at chosen video frame times. */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zub.h"
#include "zub-source-internal.h"
#include "media-io/video-matrices.h"
#include "log-capture.h"

namespace async_test
{

constexpr const char *kTypeId = "async_video_test";

inline const char *type_name(void *)
{
	return "Async video test";
}

/* The instance is the source itself; the type keeps nothing. */
inline void *type_create(zub_data_t *, zub_source_t *source)
{
	return source;
}

inline void type_destroy(void *) {}

inline void register_type()
{
	struct zub_source_info info = {};
	info.id = kTypeId;
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO | ZUB_SOURCE_SRGB;
	info.get_name = type_name;
	info.create = type_create;
	info.destroy = type_destroy;
	zub_register_source(&info);
}

/* A frame whose planes it owns, in Rec. 709 partial range unless told otherwise. */
struct owned_frame {
	struct zub_source_frame frame = {};

	owned_frame(enum video_format format, uint32_t width, uint32_t height,
		    uint64_t timestamp = 0, bool full_range = false)
	{
		zub_source_frame_init(&frame, format, width, height);
		frame.timestamp = timestamp;
		frame.full_range = full_range;
		video_format_get_parameters_for_format(
		    VIDEO_CS_709, full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL, format,
		    frame.color_matrix, frame.color_range_min, frame.color_range_max);
	}
	~owned_frame() { bfree(frame.data[0]); }
	owned_frame(const owned_frame &) = delete;
	owned_frame &operator=(const owned_frame &) = delete;
};

} // namespace async_test

/* A started core (no video reset) with the test type and one source of it. */
struct async_core_test : ::testing::Test {
	zub_source_t *source = nullptr;

	void SetUp() override
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		async_test::register_type();
		source = zub_source_create(async_test::kTypeId, "async", nullptr, nullptr);
		ASSERT_NE(source, nullptr);
	}

	void TearDown() override
	{
		zub_source_release(source);
		zub_shutdown();
	}

	struct zub_source_async &state() { return source->async_video; }

	/* Pushes one small I420 frame with timestamp ts. */
	void push(uint64_t ts, enum video_format format = VIDEO_FORMAT_I420, uint32_t w = 16,
		  uint32_t h = 8)
	{
		async_test::owned_frame f(format, w, h, ts);
		zub_source_output_video(source, &f.frame);
	}

	/* Ticks at sys and returns the timestamp of the frame selected (0: none). */
	uint64_t tick(uint64_t sys)
	{
		zub_source_async_tick(source, sys);
		return state().cur ? state().cur->timestamp : 0;
	}
};
