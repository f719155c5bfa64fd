/* The shared fixture of the media-source tests, and the tap on the core's output calls. */
#include "source-test.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include "time-scale.h"

/* ---------------------------------------------------------------------------------------
 * The tap.  The program exports these two calls, so the module loaded into it binds to
 * them; each records and hands on to the core's own. */

namespace
{
// Guards both records below, which the source's threads append to while the test's thread reads
// them; tap_changed is signalled after each addition.
std::mutex tap_lock;
std::condition_variable tap_changed;
std::vector<TapFrame> tap_frames;
std::vector<TapAudio> tap_audio;

template <typename F> F next_symbol(const char *name)
{
	// RTLD_NEXT starts the search after this object; a default lookup could find the exported
	// wrapper itself, and the call would recurse without end.
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Samples the pixel at the centre of the luma plane. A luma of 150 gives 7, as does anything from
// 140 to 159, so small coding errors don't change the number.
int counter_number(const struct zub_source_frame *f)
{
	if (f->format != VIDEO_FORMAT_I420 || !f->data[0])
		return -1;
	// Rows are linesize bytes apart, which may be more than the width.
	int luma = f->data[0][(size_t)(f->height / 2) * f->linesize[0] + f->width / 2];
	return luma / 20; /* luma is 20 n + 10, give or take the coding error */
}
} // namespace

extern "C" EXPORT void zub_source_output_video(zub_source_t *source,
					       const struct zub_source_frame *frame)
{
	static auto real = next_symbol<void (*)(zub_source_t *, const struct zub_source_frame *)>(
	    "zub_source_output_video");
	{
		// The lock covers only the recording: it is released before the core's function runs, so
		// that call never holds up a reader of the tap.
		std::lock_guard<std::mutex> l(tap_lock);
		// A null frame is recorded with timestamp 0 and number -1, and is still passed on to the
		// core.
		tap_frames.push_back({source, frame == nullptr, frame ? frame->timestamp : 0,
				      frame ? counter_number(frame) : -1});
	}
	tap_changed.notify_all();
	real(source, frame);
}

extern "C" EXPORT void zub_source_output_audio(zub_source_t *source,
					       const struct zub_source_audio *audio)
{
	static auto real = next_symbol<void (*)(zub_source_t *, const struct zub_source_audio *)>(
	    "zub_source_output_audio");
	{
		std::lock_guard<std::mutex> l(tap_lock);
		tap_audio.push_back(
		    {source, audio->timestamp, audio->frames, audio->samples_per_sec});
	}
	tap_changed.notify_all();
	real(source, audio);
}

namespace tap
{
std::vector<TapFrame> frames(zub_source_t *source, bool with_null)
{
	std::lock_guard<std::mutex> l(tap_lock);
	std::vector<TapFrame> out;
	for (const TapFrame &f : tap_frames)
		if (f.source == source && (with_null || !f.null_frame))
			out.push_back(f);
	return out;
}

std::vector<TapAudio> audio(zub_source_t *source)
{
	std::lock_guard<std::mutex> l(tap_lock);
	std::vector<TapAudio> out;
	for (const TapAudio &a : tap_audio)
		if (a.source == source)
			out.push_back(a);
	return out;
}

bool wait(const std::function<bool(size_t, size_t)> &pred, zub_source_t *source, int seconds)
{
	// Counts are taken afresh from the whole record at each wake-up, so entries made before the
	// call count too; call clear() first to wait for new ones only. Null frames are left out, and
	// the result is false if pred still fails at the timeout.
	std::unique_lock<std::mutex> l(tap_lock);
	return tap_changed.wait_for(l, scaled(std::chrono::seconds(seconds)), [&] {
		size_t nf = 0, na = 0;
		for (const TapFrame &f : tap_frames)
			nf += f.source == source && !f.null_frame;
		for (const TapAudio &a : tap_audio)
			na += a.source == source;
		return pred(nf, na);
	});
}

// Entries are matched by source pointer, and a new source can get the address of a destroyed one,
// so old entries must not stay for the next test.
void clear()
{
	std::lock_guard<std::mutex> l(tap_lock);
	tap_frames.clear();
	tap_audio.clear();
}
} // namespace tap

bool poll_until(const std::function<bool()> &pred, int seconds, const std::function<void()> &step)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	for (;;) {
		if (step)
			step();
		// Looked at before the deadline, so pred runs at least once even when seconds is 0.
		if (pred())
			return true;
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

/* ---------------------------------------------------------------------------------------
 * The fixture */

/* Sources are destroyed on the core's destruction queue: a task queued behind them runs
 * once they are gone. */
static void wait_destroyed()
{
	zub_queue_task(
	    ZUB_TASK_DESTROY, [](void *) {}, nullptr, true);
}

// A failed assertion leaves this method at once, yet TearDown still runs, which is why it checks
// set_wait and zub_initialized().
void MediaSourceTest::SetUp()
{
	tap::clear();
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	ASSERT_EQ(zub_open_module(&module, FFMPEG_MEDIA_MODULE, FFMPEG_MEDIA_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	set_wait = reinterpret_cast<void (*)(ffmpeg_source_wait_func)>(
	    dlsym(zub_get_module_lib(module), "ffmpeg_source_set_reconnect_wait"));
	ASSERT_NE(set_wait, nullptr);
}

void MediaSourceTest::TearDown()
{
	for (zub_source_t *source : sources)
		zub_source_release(source);
	sources.clear();
	wait_destroyed();
	// Done after the sources are gone but before shutdown, since set_wait points into the loaded
	// module.
	if (set_wait)
		set_wait(nullptr);
	if (zub_initialized())
		zub_shutdown();
	tap::clear();
}

zub_source_t *MediaSourceTest::create(const std::string &json, const char *name,
				      bool private_source)
{
	Settings settings(json);
	zub_source_t *source = private_source
				   ? zub_source_create_private("ffmpeg_source", name, settings)
				   : zub_source_create("ffmpeg_source", name, settings, nullptr);
	if (source)
		sources.push_back(source);
	return source;
}

void MediaSourceTest::release(zub_source_t *source)
{
	// Taken off the list first, so that TearDown doesn't release the same reference again.
	for (auto it = sources.begin(); it != sources.end(); ++it)
		if (*it == source) {
			sources.erase(it);
			break;
		}
	zub_source_release(source);
	wait_destroyed();
}

ffmpeg_source_instance *MediaSourceTest::instance(zub_source_t *source)
{
	// Borrowed from the source: not to be used after release().
	return static_cast<ffmpeg_source_instance *>(zub_obj_get_data(source));
}

std::string MediaSourceTest::counter_mp4(double seconds)
{
	char name[64];
	// The length is part of the name, 0.5 giving source-counter-0.5.mp4, so clips of different
	// lengths don't share a file.
	snprintf(name, sizeof(name), "source-counter-%g.mp4", seconds);
	return fixture::make(name, {"-f", "lavfi", "-i", fixture::counter_video("64x48", seconds),
				    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "10"});
}

std::string MediaSourceTest::quoted(const std::string &text)
{
	std::string out = "\"";
	for (char c : text) {
		// Only quotes and backslashes are escaped; other characters are copied as they are.
		if (c == '"' || c == '\\')
			out += '\\';
		out += c;
	}
	return out + "\"";
}

void MediaSourceTest::set_reconnect_wait(ffmpeg_source_wait_func wait)
{
	set_wait(wait);
}
