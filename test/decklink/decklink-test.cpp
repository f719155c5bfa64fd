// The shared fixture of the DeckLink tests.
#include "decklink-test.h"

#include "fixture-dir.h"
#include "peer-process.h"
#include "util/task.h"
#include "zub-internal.h"
#include "zub-source-internal.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

/* The static library looks module texts up here; the tests see the keys. */
extern "C" const char *module_text(const char *key)
{
	return key;
}

bool wait_until(const std::function<bool()> &cond)
{
	for (int i = 0; i < 4000; i++) {
		if (cond())
			return true;
		usleep(5000);
	}
	return cond();
}

DeckLinkSimMode mode_180p60()
{
	DeckLinkSimMode m;
	m.name = "180p60";
	m.code = dl_fourcc("t180");
	m.width = 320;
	m.height = 180;
	m.duration = 1000;
	m.scale = 60000;
	m.flags = kModeFlagColorspaceRec709;
	return m;
}

DeckLinkSimDevice capture_card(const std::string &name, int64_t persistent_id)
{
	DeckLinkSimDevice d;
	d.model = name;
	d.display = name;
	d.persistent_id = persistent_id;
	d.format_detection = true;
	d.max_audio_channels = 8;
	d.input_modes = {decklink_sim_mode_1080p5994(), decklink_sim_mode_1080p50(),
			 decklink_sim_mode_720p60(), decklink_sim_mode_ntsc(), mode_180p60()};
	return d;
}

DeckLinkSimDevice playout_card(const std::string &name, int64_t persistent_id)
{
	DeckLinkSimDevice d;
	d.model = name;
	d.display = name;
	d.persistent_id = persistent_id;
	d.input = false;
	d.output = true;
	d.external_keying = true;
	d.internal_keying = true;
	d.output_modes = {decklink_sim_mode_1080p50(), decklink_sim_mode_1080p60(), mode_180p60()};
	return d;
}

std::string hash_of(int64_t persistent_id, const std::string &model)
{
	return std::to_string(persistent_id) + "_" + model;
}

void DeckLinkCoreTest::SetUp()
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	decklink_sim_enable(true);
	deviceEnum = new DeckLinkDeviceDiscovery();
	ASSERT_TRUE(deviceEnum->StartSearch());
	zub_register_source(&decklink_input_info);
	zub_register_output(&decklink_output_info);
}

void DeckLinkCoreTest::release_sources()
{
	for (zub_source_t *s : sources_)
		zub_source_release(s);
	sources_.clear();
	/* Without a video reset only the destruction queue itself can be waited for. */
	os_task_queue_wait(zub->destruction_task_thread);
}

void DeckLinkCoreTest::TearDown()
{
	release_sources();
	zub_shutdown();
	if (deviceEnum)
		deviceEnum->Release();
	deviceEnum = nullptr;
	decklink_sim_reset();
}

int DeckLinkCoreTest::plug(const DeckLinkSimDevice &card)
{
	const int number = decklink_sim_plug(card);
	decklink_sim_settle();
	return number;
}

zub_source_t *DeckLinkCoreTest::make_input(const std::string &json)
{
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	zub_source_t *source = zub_source_create("decklink-input", "card", settings, nullptr);
	zub_data_release(settings);
	if (source) {
		sources_.push_back(source);
		run_update(source);
	}
	return source;
}

void run_update(zub_source_t *source)
{
	if (__atomic_exchange_n(&source->defer_update_count, 0, __ATOMIC_ACQ_REL) > 0)
		source->info.update(source->context.data, source->context.settings);
}

void DeckLinkCoreTest::update(zub_source_t *source, const std::string &json)
{
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	zub_source_update(source, settings);
	zub_data_release(settings);
	run_update(source);
}

DeckLinkInput *DeckLinkCoreTest::input_of(zub_source_t *source)
{
	return static_cast<DeckLinkInput *>(zub_obj_get_data(source));
}

std::vector<CoreFrame> DeckLinkCoreTest::drain(zub_source_t *source)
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
		c.bytes.assign(f->data[0], f->data[0] + (size_t)f->linesize[0] * f->height);
		out.push_back(std::move(c));
		for (size_t e = 0; e < a->cache.num; e++)
			if (a->cache.array[e].frame == f)
				a->cache.array[e].used = false;
	}
	da_resize(a->queue, 0);
	pthread_mutex_unlock(&a->mutex);
	return out;
}

std::string DeckLinkCoreTest::capture_json(int64_t persistent_id, const std::string &model,
					   long long mode_id, const std::string &extra)
{
	std::string json = "{\"device_hash\": \"" + hash_of(persistent_id, model) +
			   "\", \"mode_id\": " + std::to_string(mode_id);
	if (!extra.empty())
		json += ", " + extra;
	return json + "}";
}

/* Runs an ffmpeg command line whose last argument, the output, is added here, and moves
 * the output to path; the path, or empty on failure.  Test cases run as parallel processes
 * and may make the same fixture at once: each writes its own part and renames it over the
 * other's, which holds the same bytes. */
static std::string run_ffmpeg_into(const std::string &path, std::vector<std::string> args)
{
	const std::string partial = path + ".part" + std::to_string(getpid());
	args.push_back(partial);
	if (!peer::run(args, 120000).ok() || rename(partial.c_str(), path.c_str()) != 0) {
		unlink(partial.c_str());
		return std::string();
	}
	return path;
}

std::string make_clip(const std::string &name, const std::string &format, int width, int height,
		      int frames)
{
	const std::string path = fixture_dir("decklink-fixtures") + "/" + name;
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	const std::string size = std::to_string(width) + "x" + std::to_string(height);
	std::vector<std::string> args = {"ffmpeg",    "-v",
					 "error",     "-y",
					 "-f",        "lavfi",
					 "-i",        "testsrc2=size=" + size + ":rate=60",
					 "-frames:v", std::to_string(frames)};
	if (format == "v210")
		args.insert(args.end(),
			    {"-pix_fmt", "yuv422p10le", "-c:v", "v210", "-f", "rawvideo"});
	else
		args.insert(args.end(), {"-pix_fmt", format, "-f", "rawvideo"});
	return run_ffmpeg_into(path, std::move(args));
}

std::string reference_uyvy(const std::string &v210_clip, int width, int height)
{
	const std::string path = v210_clip + ".uyvy";
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	return run_ffmpeg_into(path, {"ffmpeg", "-v", "error", "-y", "-f", "v210", "-s",
				      std::to_string(width) + "x" + std::to_string(height), "-i",
				      v210_clip, "-pix_fmt", "uyvy422", "-f", "rawvideo"});
}

double psnr(const uint8_t *a, const uint8_t *b, size_t size)
{
	double sum = 0;
	for (size_t i = 0; i < size; i++) {
		const double d = (double)a[i] - (double)b[i];
		sum += d * d;
	}
	if (sum == 0)
		return INFINITY;
	return 10 * std::log10(255.0 * 255.0 / (sum / (double)size));
}
