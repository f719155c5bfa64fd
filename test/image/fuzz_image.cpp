/* Fuzz entry point for the image loader: the input (after one selector byte) is written to
 * a ".gif" file and loaded, ticked and freed as an image file record; with the selector's
 * top bit set it is also decoded as a still picture through FFmpeg.
 * Selector: bits 0-1 alpha mode, bits 2-6 tick step, bit 7 still-picture decode.
 * Each file is removed as soon as its input is done, so a run leaves nothing behind. */
#include "graphics/image-file.h"
#include "util/base.h"
#include "util/bmem.h"

extern "C" {
#include <libavutil/log.h>
}

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string gif_path;
std::string still_path;

void quiet(int, const char *, va_list, void *) {}

bool write_file(const std::string &path, const uint8_t *data, size_t size)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		return false;
	bool ok = fwrite(data, 1, size, f) == size;
	return fclose(f) == 0 && ok;
}

/* Screens whose frames would need more memory than a fuzzing run should spend are skipped;
 * the loader's own limits are far above this. */
bool screen_small_enough(const uint8_t *data, size_t size)
{
	if (size < 10)
		return true;
	const unsigned cx = data[6] | (data[7] << 8);
	const unsigned cy = data[8] | (data[9] << 8);
	return static_cast<uint64_t>(cx) * cy <= 256 * 256;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	av_log_set_level(AV_LOG_QUIET);
	base_set_log_handler(quiet, nullptr);
	const std::string base = "/tmp/fuzz-image-" + std::to_string(getpid());
	gif_path = base + ".gif";
	still_path = base + ".img";
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t selector = data[0];
	data++;
	size--;

	if (screen_small_enough(data, size) && write_file(gif_path, data, size)) {
		gs_image_file3_t image;
		gs_image_file3_init(&image, gif_path.c_str(),
				    static_cast<gs_image_alpha_mode>(selector % 3));
		const uint64_t step = static_cast<uint64_t>((selector >> 2) & 0x1F) * 7000000ULL + 1;
		for (int i = 0; i < 12; i++) {
			if (gs_image_file3_tick(&image, step * static_cast<uint64_t>(i + 1)))
				gs_image_file3_update_texture(&image);
		}
		gs_image_file_free(&image.image2.image);
		unlink(gif_path.c_str());
	}

	if ((selector & 0x80) && write_file(still_path, data, size)) {
		gs_color_format format;
		uint32_t cx = 0, cy = 0;
		uint8_t *pixels = gs_create_texture_file_data2(
			still_path.c_str(), static_cast<gs_image_alpha_mode>(selector % 3), &format, &cx, &cy);
		if (pixels) {
			/* Touch the last byte: the buffer must hold cx * cy pixels. */
			volatile uint8_t last = pixels[static_cast<size_t>(cx) * cy * 4 - 1];
			(void)last;
			bfree(pixels);
		}
		unlink(still_path.c_str());
	}
	return 0;
}
