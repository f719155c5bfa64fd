// The shared pieces of the capture-card tests.
#include "capture-kit.h"

#include "fixture-dir.h"
#include "peer-process.h"
#include "zub-internal.h"
#include "zub-source-internal.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "time-scale.h"

bool wait_until(const std::function<bool()> &cond)
{
	// The 4000 counts polls, not milliseconds: at 5 ms each they add up to 20 s before scaling.
	for (int i = 0; i < scaled_ms(4000); i++) {
		if (cond())
			return true;
		usleep(5000);
	}
	// One more poll, since cond may have come true during the last sleep.
	return cond();
}

void run_update(zub_source_t *source)
{
	// The exchange takes the whole count at once, so several deferred updates collapse into one
	// call and a second run without a new deferral does nothing.
	if (__atomic_exchange_n(&source->defer_update_count, 0, __ATOMIC_ACQ_REL) > 0)
		source->info.update(source->context.data, source->context.settings);
}

std::vector<CoreFrame> drain_frames(zub_source_t *source)
{
	/* The queue holds no reference of its own: like the graphics thread, take the frames
	 * out of it and mark their cache entries free again. */
	struct zub_source_async *a = &source->async_video;
	std::vector<CoreFrame> out;
	pthread_mutex_lock(&a->mutex);
	for (size_t i = 0; i < a->queue.num; i++) {
		const struct zub_source_frame *f = a->queue.array[i];
		CoreFrame c;
		c.format = f->format;
		c.width = f->width;
		c.height = f->height;
		c.linesize = f->linesize[0];
		c.timestamp = f->timestamp;
		c.full_range = f->full_range;
		memcpy(c.color_matrix, f->color_matrix, sizeof(c.color_matrix));
		// Only plane 0 is copied. The copy has to come before the entry is marked free, after
		// which the frame may be reused.
		c.bytes.assign(f->data[0], f->data[0] + (size_t)f->linesize[0] * f->height);
		out.push_back(std::move(c));
		for (size_t e = 0; e < a->cache.num; e++)
			if (a->cache.array[e].frame == f)
				a->cache.array[e].used = false;
	}
	// Emptied under the same lock, so no frame is seen both free and still queued.
	da_resize(a->queue, 0);
	pthread_mutex_unlock(&a->mutex);
	return out;
}

std::string ffmpeg_fixture(const std::string &path, std::vector<std::string> args)
{
	const std::string partial = path + ".part" + std::to_string(getpid());
	args.push_back(partial);
	// The rename runs only after ffmpeg succeeds, so path never holds a half-written clip.
	if (!peer::run(args, 120000).ok() || rename(partial.c_str(), path.c_str()) != 0) {
		unlink(partial.c_str());
		return std::string();
	}
	return path;
}

double psnr(const uint8_t *a, const uint8_t *b, size_t size)
{
	double sum = 0;
	for (size_t i = 0; i < size; i++) {
		const double d = (double)a[i] - (double)b[i];
		sum += d * d;
	}
	// Also catches size 0, which would otherwise divide by zero.
	if (sum == 0)
		return INFINITY;
	// If every byte is off by 1, the mean square is 1 and the result about 48.1 dB.
	return 10 * std::log10(255.0 * 255.0 / (sum / (double)size));
}

std::string make_clip(const std::string &name, const std::string &format, int width, int height,
		      int frames)
{
	const std::string path = fixture_dir("capture-fixtures") + "/" + name;
	struct stat st;
	// A non-empty file is reused by name alone, so different dimensions, format or frame count
	// need a different name.
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	const std::string size = std::to_string(width) + "x" + std::to_string(height);
	std::vector<std::string> args = {"ffmpeg",    "-v",
					 "error",     "-y",
					 "-f",        "lavfi",
					 "-i",        "testsrc2=size=" + size + ":rate=60",
					 "-frames:v", std::to_string(frames)};
	// v210 is chosen as an encoder fed 10-bit 4:2:2, not as a pixel format.
	if (format == "v210")
		args.insert(args.end(),
			    {"-pix_fmt", "yuv422p10le", "-c:v", "v210", "-f", "rawvideo"});
	else
		args.insert(args.end(), {"-pix_fmt", format, "-f", "rawvideo"});
	return ffmpeg_fixture(path, std::move(args));
}
