/* Image files: still pictures through the FFmpeg decoder, animated GIFs through the GIF
 * animation layer, with frames decoded on first display and kept for the next loops. */
#include "graphics/image-file.h"
#include "graphics/image-decode-internal.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

/* Animated GIFs are uploaded as dynamic textures; larger sides are refused. */
constexpr uint32_t kMaxGifSide = 4096;
/* Loop counts at or above this mean "loop forever". */
constexpr int kEndlessLoopCount = 65535;

// Bitmaps handed to the GIF layer are bare pixel blocks of 4 bytes each, zeroed and thus fully
// transparent at first. The other callbacks can therefore treat the handle as the pixel pointer.
void *bitmap_create(int width, int height)
{
	return bzalloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

void bitmap_destroy(void *bitmap)
{
	bfree(bitmap);
}

unsigned char *bitmap_get_buffer(void *bitmap)
{
	return static_cast<unsigned char *>(bitmap);
}

void bitmap_set_opaque(void *bitmap, bool opaque)
{
	UNUSED_PARAMETER(bitmap);
	UNUSED_PARAMETER(opaque);
}

// Opacity is not tracked, so the GIF layer is told that no bitmap is known to be opaque.
bool bitmap_test_opaque(void *bitmap)
{
	UNUSED_PARAMETER(bitmap);
	return false;
}

void bitmap_modified(void *bitmap)
{
	UNUSED_PARAMETER(bitmap);
}

size_t frame_pixels(const gs_image_file_t *image)
{
	return static_cast<size_t>(image->gif.width) * image->gif.height;
}

// Pixels of the frame the GIF decoder drew last, in the decoder's own bitmap; null while it has
// none. The next decode may overwrite them.
uint8_t *current_gif_pixels(gs_image_file_t *image)
{
	if (!image->gif.frame_image)
		return nullptr;
	return image->bitmap_callbacks.get_buffer(image->gif.frame_image);
}

/* Loads a GIF with two frames or more.  Returns false when the file should be decoded as a
 * still picture instead (a single frame); true when it was handled, loaded or not. */
bool init_animated_gif(gs_image_file_t *image, const char *path, uint64_t *mem_usage,
		       gs_image_alpha_mode alpha_mode)
{
	const char *const func = "init_animated_gif";
	image->bitmap_callbacks = {bitmap_create,      bitmap_destroy,     bitmap_get_buffer,
				   bitmap_set_opaque, bitmap_test_opaque, bitmap_modified};
	nsgif_create(&image->gif, &image->bitmap_callbacks);

	/* Opened without waiting: a FIFO or a device named as a picture is refused here. */
	FILE *file = os_fopen_regular(path);
	if (!file) {
		if (errno == EINVAL)
			blog(LOG_WARNING, "%s: '%s' is not a regular file", func, path);
		else
			blog(LOG_WARNING, "%s: Failed to open file '%s'", func, path);
		goto fail;
	}

	{
		// The block ends the scope of these variables before the fail label, since C++ does not
		// allow a goto to jump past initialisations into their scope.
		long size = -1;
		if (fseek(file, 0, SEEK_END) == 0)
			size = ftell(file);
		if (size < 0 || fseek(file, 0, SEEK_SET) != 0) {
			blog(LOG_WARNING, "%s: Failed to fully read gif file '%s'.", func, path);
			goto fail;
		}
		const size_t file_size = static_cast<size_t>(size);
		// An empty file still gets one byte, so the GIF layer receives a real pointer with size 0
		// and decides on the result itself.
		image->gif_data = static_cast<uint8_t *>(bmalloc(file_size ? file_size : 1));
		if (fread(image->gif_data, 1, file_size, file) != file_size) {
			blog(LOG_WARNING, "%s: Failed to fully read gif file '%s'.", func, path);
			goto fail;
		}

		nsgif_result result;
		// A positive result means there is more to process, so the call is repeated until it
		// reports NSGIF_OK; a negative one is an error. Later frame decodes read from gif_data,
		// which therefore stays allocated with the image.
		do {
			result = nsgif_initialise(&image->gif, file_size, image->gif_data);
			if (result < 0) {
				blog(LOG_WARNING, "%s: Failed to initialize gif '%s', possible file corruption",
				     func, path);
				goto fail;
			}
		} while (result != NSGIF_OK);

		const uint32_t cx = image->gif.width;
		const uint32_t cy = image->gif.height;
		if (cx > kMaxGifSide || cy > kMaxGifSide) {
			blog(LOG_WARNING, "%s: Bad texture dimensions (%dx%d) in '%s'", func,
			     static_cast<int>(cx), static_cast<int>(cy), path);
			goto fail;
		}

		const uint64_t frame_count = image->gif.frame_count;
		const uint64_t all_frames = static_cast<uint64_t>(cx) * cy * 4 * frame_count;
		// At the largest size a frame takes 4096 * 4096 * 4 = 67,108,864 bytes, so 31 frames pass
		// and 32 are refused.
		if (all_frames > static_cast<uint64_t>(INT_MAX)) {
			blog(LOG_WARNING, "%s: Gif '%s' overflowed maximum pointer size", func, path);
			goto fail;
		}

		// The GIF state and file bytes are dropped here because the caller goes on to decode the
		// same path as a still picture.
		if (frame_count < 2) {
			nsgif_finalise(&image->gif);
			bfree(image->gif_data);
			image->gif_data = nullptr;
			fclose(file);
			return false;
		}

		image->is_animated_gif = true;
		nsgif_decode_frame(&image->gif, 0);

		// The cache holds one pointer per frame, null until that frame is decoded. The pointers
		// lead into the single animation_frame_data block: with 100 x 50 pixels a frame takes
		// 20,000 bytes and frame 3 starts at byte 60,000.
		const size_t cache_size = static_cast<size_t>(frame_count) * sizeof(uint8_t *);
		image->animation_frame_cache = static_cast<uint8_t **>(bzalloc(cache_size));
		image->animation_frame_data =
			static_cast<uint8_t *>(bzalloc(static_cast<size_t>(all_frames)));
		if (mem_usage)
			*mem_usage += cache_size + all_frames;

		// Trial run that logs frames which do not decode; it stores no pixels, and a bad frame
		// does not stop the load.
		for (uint32_t i = 0; i < image->gif.frame_count; i++) {
			if (nsgif_decode_frame(&image->gif, i) != NSGIF_OK)
				blog(LOG_WARNING, "%s: Couldn't decode frame %u of '%s'", func, i, path);
		}
		// Puts the decoder back on frame 0, which matches the zero in last_decoded_frame and
		// leaves the first picture in the bitmap that gs_image_file_init_texture uploads.
		nsgif_decode_frame(&image->gif, 0);

		image->cx = cx;
		image->cy = cy;
		image->format = GS_RGBA;
		if (mem_usage)
			*mem_usage += file_size + static_cast<uint64_t>(cx) * cy * 4;

		uint8_t *pixels = current_gif_pixels(image);
		if (pixels)
			image_premultiply(pixels, frame_pixels(image), alpha_mode);
		image->loaded = true;
	}

	fclose(file);
	return true;

// Reached only before the frame cache is allocated, so it needs no release here. The cleared
// struct reads as not loaded, and returning true keeps the caller from trying the file as a still
// picture.
fail:
	nsgif_finalise(&image->gif);
	bfree(image->gif_data);
	bfree(image->texture_data);
	memset(image, 0, sizeof(*image));
	if (file)
		fclose(file);
	return true;
}

void gs_image_file_init_internal(gs_image_file_t *image, const char *file, uint64_t *mem_usage,
				 gs_image_alpha_mode alpha_mode)
{
	if (!image)
		return;
	// Whatever the struct held is forgotten and not freed, so an image that was loaded before has
	// to pass through gs_image_file_free first.
	memset(image, 0, sizeof(*image));
	if (!file)
		return;

	// The extension alone, in any letter case, selects the GIF path. A GIF under another name is
	// decoded as a still picture.
	const size_t len = strlen(file);
	if (len > 4 && astrcmpi(file + len - 4, ".gif") == 0) {
		if (init_animated_gif(image, file, mem_usage, alpha_mode))
			return;
	}

	// On failure the size stays zero from the memset, so nothing is added to the memory count
	// below.
	image->texture_data =
		gs_create_texture_file_data2(file, alpha_mode, &image->format, &image->cx, &image->cy);

	/* Every format the decoder yields holds 32 bits per pixel. */
	if (mem_usage)
		*mem_usage += static_cast<uint64_t>(32) * image->cx * image->cy / 8;

	image->loaded = image->texture_data != nullptr;
	if (!image->loaded) {
		blog(LOG_WARNING, "%s: Failed to load file '%s'", "gs_image_file_init_internal", file);
		gs_image_file_free(image);
	}
}

uint64_t frame_duration_ns(const gs_image_file_t *image, int frame)
{
	// The delay counts hundredths of a second: 5 gives 50 ms. A delay of 0 becomes 100 ms, so no
	// frame lasts zero time and the walk in calculate_new_frame always moves forward.
	const uint64_t delay = image->gif.frames[frame].frame_delay;
	return delay ? delay * 10000000ULL : 100000000ULL;
}

/* Whole passes through the animation change nothing but the loop count, so they are
 * taken in one step; what is left walks at most one pass frame by frame. */
void skip_whole_loops(gs_image_file_t *image, int loops)
{
	uint64_t total = 0;
	for (uint32_t i = 0; i < image->gif.frame_count; i++)
		total += frame_duration_ns(image, static_cast<int>(i));
	if (total == 0 || image->cur_time <= total)
		return;

	// The minus one keeps a time of exactly whole passes on the last frame instead of wrapping.
	// With a total of 200 ms, 450 ms skips two passes and leaves 50 ms, while 400 ms skips one and
	// leaves 200 ms.
	uint64_t passes = (image->cur_time - 1) / total;
	if (loops > 0) {
		/* Each pass wraps once; stop short of the pass that would end the animation. */
		const uint64_t allowed = static_cast<uint64_t>(loops - image->cur_loop - 1);
		// The tick has already made sure that cur_loop is below loops, so the subtraction above
		// cannot go negative. With 3 loops and cur_loop 0, at most 2 passes are skipped.
		if (passes > allowed)
			passes = allowed;
		image->cur_loop += static_cast<int>(passes);
	}
	image->cur_time -= passes * total;
}

// Here cur_time counts from the start of the current frame. Each frame passed takes its duration
// off, and the remainder is kept for the next tick.
int calculate_new_frame(gs_image_file_t *image, uint64_t elapsed_time_ns, int loops)
{
	int new_frame = image->cur_frame;
	const int frame_count = static_cast<int>(image->gif.frame_count);

	image->cur_time += elapsed_time_ns;
	skip_whole_loops(image, loops);

	for (;;) {
		const uint64_t t = frame_duration_ns(image, new_frame);
		if (image->cur_time <= t)
			break;
		image->cur_time -= t;

		if (++new_frame == frame_count) {
			// Zero loops means endless. With 3 loops the first two wraps go back to frame 0; the
			// third makes cur_loop 3 and holds the last frame, after which the tick returns early.
			if (!loops || ++image->cur_loop < loops) {
				new_frame = 0;
			} else {
				new_frame--;
				break;
			}
		}
	}
	return new_frame;
}

void decode_new_frame(gs_image_file_t *image, int new_frame, gs_image_alpha_mode alpha_mode)
{
	if (!image->animation_frame_cache[new_frame]) {
		/* Each frame is drawn over the ones before it: bring the decoder up to date. */
		const int first = new_frame < image->last_decoded_frame ? 0 : image->last_decoded_frame + 1;
		for (int i = first; i < new_frame; i++) {
			// If a frame in between fails, cur_frame stays as it was and the picture shown does
			// not change.
			if (nsgif_decode_frame(&image->gif, static_cast<uint32_t>(i)) != NSGIF_OK)
				return;
		}

		if (nsgif_decode_frame(&image->gif, static_cast<uint32_t>(new_frame)) == NSGIF_OK) {
			uint8_t *pixels = current_gif_pixels(image);
			if (pixels) {
				const size_t count = frame_pixels(image);
				uint8_t *slot = image->animation_frame_data +
						static_cast<size_t>(new_frame) * count * 4;
				image_premultiply(pixels, count, alpha_mode);
				// The pixels are copied because the decoder reuses its bitmap. The cache pointer
				// is set last, so a non-null entry means a complete frame.
				memcpy(slot, pixels, count * 4);
				image->animation_frame_cache[new_frame] = slot;
				image->last_decoded_frame = new_frame;
			}
		}
	}
	// Also reached when the wanted frame itself failed. Its cache entry stays null, and the
	// texture update then tries the decode again.
	image->cur_frame = new_frame;
}

// Advances the animation by the elapsed time and returns true when it called for another frame.
// The texture is not touched; that is the job of the update call.
bool gs_image_file_tick_internal(gs_image_file_t *image, uint64_t elapsed_time_ns,
				 gs_image_alpha_mode alpha_mode)
{
	if (!image->is_animated_gif || !image->loaded)
		return false;

	int loops = image->gif.loop_count;
	// Endless counts are folded into 0, the value the frame calculation treats as having no limit.
	if (loops >= kEndlessLoopCount || loops < 0)
		loops = 0;

	if (loops && image->cur_loop >= loops)
		return false;

	const int new_frame = calculate_new_frame(image, elapsed_time_ns, loops);
	if (new_frame != image->cur_frame) {
		decode_new_frame(image, new_frame, alpha_mode);
		return true;
	}
	return false;
}

void gs_image_file_update_texture_internal(gs_image_file_t *image, gs_image_alpha_mode alpha_mode)
{
	if (!image->is_animated_gif || !image->loaded)
		return;

	// Loading leaves the cache empty, so frame 0 is usually decoded here the first time. Without
	// pixels the texture, made earlier by gs_image_file_init_texture, keeps its content.
	if (!image->animation_frame_cache[image->cur_frame])
		decode_new_frame(image, image->cur_frame, alpha_mode);

	const uint8_t *pixels = image->animation_frame_cache[image->cur_frame];
	if (pixels)
		gs_texture_set_image(image->texture, pixels, image->cx * 4, false);
}

} // namespace

extern "C" {

void gs_image_file_init(gs_image_file_t *image, const char *file)
{
	gs_image_file_init_internal(image, file, nullptr, GS_IMAGE_ALPHA_STRAIGHT);
}

void gs_image_file2_init(gs_image_file2_t *image, const char *file)
{
	if (!image)
		return;
	gs_image_file_init_internal(&image->image, file, &image->mem_usage, GS_IMAGE_ALPHA_STRAIGHT);
}

void gs_image_file3_init(gs_image_file3_t *image, const char *file,
			 enum gs_image_alpha_mode alpha_mode)
{
	if (!image)
		return;
	gs_image_file_init_internal(&image->image2.image, file, &image->image2.mem_usage, alpha_mode);
	// Kept because frames decoded in later ticks and updates need the same mode as the first one.
	image->alpha_mode = alpha_mode;
}

void gs_image_file_free(gs_image_file_t *image)
{
	if (!image)
		return;

	// A load that failed has already released its GIF state, so finalising is limited to loaded
	// images. The memset at the end turns a second call into a no-op.
	if (image->loaded) {
		if (image->is_animated_gif) {
			nsgif_finalise(&image->gif);
			bfree(image->animation_frame_cache);
			bfree(image->animation_frame_data);
		}
		if (image->texture)
			gs_texture_destroy(image->texture);
	}

	bfree(image->texture_data);
	bfree(image->gif_data);
	memset(image, 0, sizeof(*image));
}

void gs_image_file_init_texture(gs_image_file_t *image)
{
	if (!image || !image->loaded)
		return;

	// Animated textures are dynamic because later updates rewrite their pixels. A still picture
	// drops its pixels once uploaded, so its texture can be made only once per load.
	if (image->is_animated_gif) {
		const uint8_t *levels[1] = {current_gif_pixels(image)};
		image->texture = gs_texture_create(image->cx, image->cy, image->format, 1, levels,
						   GS_DYNAMIC);
	} else {
		const uint8_t *levels[1] = {image->texture_data};
		image->texture = gs_texture_create(image->cx, image->cy, image->format, 1, levels, 0);
		bfree(image->texture_data);
		image->texture_data = nullptr;
	}
}

bool gs_image_file_tick(gs_image_file_t *image, uint64_t elapsed_time_ns)
{
	return image && gs_image_file_tick_internal(image, elapsed_time_ns, GS_IMAGE_ALPHA_STRAIGHT);
}

bool gs_image_file2_tick(gs_image_file2_t *image, uint64_t elapsed_time_ns)
{
	return image && gs_image_file_tick_internal(&image->image, elapsed_time_ns,
						    GS_IMAGE_ALPHA_STRAIGHT);
}

bool gs_image_file3_tick(gs_image_file3_t *image, uint64_t elapsed_time_ns)
{
	return image && gs_image_file_tick_internal(&image->image2.image, elapsed_time_ns,
						    image->alpha_mode);
}

void gs_image_file_update_texture(gs_image_file_t *image)
{
	if (image)
		gs_image_file_update_texture_internal(image, GS_IMAGE_ALPHA_STRAIGHT);
}

void gs_image_file2_update_texture(gs_image_file2_t *image)
{
	if (image)
		gs_image_file_update_texture_internal(&image->image, GS_IMAGE_ALPHA_STRAIGHT);
}

void gs_image_file3_update_texture(gs_image_file3_t *image)
{
	if (image)
		gs_image_file_update_texture_internal(&image->image2.image, image->alpha_mode);
}

} // extern "C"
