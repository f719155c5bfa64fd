/* The shared fixture of the camera source tests. */
#include "source-test.h"

#include "capture-kit.h"
#include "dshow-test.h"
#include "unique-temp-dir.h"
#include "zub-internal.h"
#include "zub-source-internal.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

// Builds scripted cameras, audio pins and sample files for the tests, and runs a core for each
// test that uses the fixture. SetUp empties the script, starts the core and then registers the
// source type. A test sets its devices with Script, creates sources with Make and reads what the
// core queued with Drain or WaitFrames. Make and UpdateSync both force a synchronous activation,
// so the effect of new settings can be checked when they return. TearDown releases the sources
// held in the shared list before it shuts the core down.
extern "C" const char *zub_module_text(const char *key)
{
	return key;
}

dshow_script::Pin CameraPin(const char *fourcc, int width, int height, const std::string &file,
			    dshow_script::Cut cut)
{
	dshow_script::MediaType type = dshow_test::VideoType(fourcc, width, height, 333333);
	// The 24 is bits per pixel: 16 for luma plus 8 for chroma, whose 16-bit plane has half the
	// rows.
	if (std::string(fourcc) == "P010") /* two 16-bit planes, chroma at half height */
		type = dshow_script::video_type(
		    GUID(DSHOW_FOURCC_GUID(DSHOW_FOURCC('P', '0', '1', '0'))),
		    DSHOW_FOURCC('P', '0', '1', '0'), 24, width, height, 333333);
	// Smallest and largest size are equal, and so are both intervals, so the capability covers
	// exactly one mode. 333333 units of 100 ns is about 30 frames a second.
	dshow_script::set_video_caps(type, width, height, width, height, 1, 1, 333333, 333333);
	dshow_script::Pin pin = dshow_test::CapturePin(L"Capture", {type});
	pin.source.file = file;
	pin.source.cut = cut;
	return pin;
}

dshow_script::Device Camera(const std::wstring &name, const std::wstring &path,
			    std::vector<dshow_script::Pin> pins)
{
	return dshow_test::VideoDevice(name, path, std::move(pins));
}

dshow_script::Pin PcmPin(int channels, int rate, const std::string &file)
{
	dshow_script::Pin pin;
	pin.name = L"Audio";
	pin.category = PIN_CATEGORY_CAPTURE;
	pin.types = {dshow_script::audio_type(1, channels, rate, 16)};
	pin.source.file = file;
	return pin;
}

std::string IdOf(const dshow_script::Device &device)
{
	return EncodeDeviceId(device.name, device.path);
}

std::string MakeRuns(const std::string &name, const std::vector<std::pair<size_t, uint8_t>> &runs)
{
	const std::string path = unique_temp_dir() + name;
	std::ofstream out(path, std::ios::binary);
	for (const auto &run : runs)
		out << std::string(run.first, (char)run.second);
	return path;
}

std::string MakeMediaFile(const std::string &name, const std::vector<std::string> &args)
{
	return dshow_test::MakeMedia(name, args);
}

void SourceTest::SetUp()
{
	dshow_script::clear();
	dshow_script::clear_failures();
	// A failed start ends SetUp here, and gtest then skips the test body but still runs TearDown.
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	RegisterCaptureSource();
}

void SourceTest::TearDown()
{
	for (zub_source_t *source : sources)
		zub_source_release(source);
	sources.clear();
	zub_shutdown();
	DShow::SetLogCallback(nullptr, nullptr);
	dshow_script::clear();
	dshow_script::clear_failures();
}

void SourceTest::Script(std::vector<dshow_script::Device> devices, bool unpaced)
{
	dshow_script::Script script;
	script.devices = std::move(devices);
	script.unpaced = unpaced;
	dshow_script::set(script);
}

zub_source_t *SourceTest::Make(const std::string &json)
{
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	// Set after parsing, so it wins over the same key in the JSON text.
	zub_data_set_bool(settings, "synchronous_activate", true);
	zub_source_t *source = zub_source_create("dshow_input", "cam", settings, nullptr);
	zub_data_release(settings);
	// A failed creation is not listed for release; the caller gets the null and can test for it.
	if (source)
		sources.push_back(source);
	return source;
}

void SourceTest::UpdateSync(zub_source_t *source, const std::string &json)
{
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	zub_data_set_bool(settings, "synchronous_activate", true);
	zub_source_update(source, settings);
	zub_data_release(settings);
	run_update(source);
}

std::vector<QueuedFrame> SourceTest::Drain(zub_source_t *source)
{
	struct zub_source_async *a = &source->async_video;
	std::vector<QueuedFrame> out;
	// Held from the first read until the queue is emptied, so the core cannot add a frame in
	// between that would be dropped uncopied.
	pthread_mutex_lock(&a->mutex);
	for (size_t i = 0; i < a->queue.num; i++) {
		const struct zub_source_frame *f = a->queue.array[i];
		QueuedFrame q = {};
		q.format = f->format;
		q.width = f->width;
		q.height = f->height;
		q.flip = f->flip;
		q.full_range = f->full_range;
		q.timestamp = f->timestamp;
		for (int p = 0; p < 4; p++) {
			q.linesize[p] = f->linesize[p];
			q.first[p] = f->data[p] ? f->data[p][0] : -1;
		}
		out.push_back(q);
		// Clears the used mark of the cache entry that owns this frame. Without it the entry would
		// still count as in use after the frame left the queue.
		for (size_t e = 0; e < a->cache.num; e++)
			if (a->cache.array[e].frame == f)
				a->cache.array[e].used = false;
	}
	da_resize(a->queue, 0);
	pthread_mutex_unlock(&a->mutex);
	return out;
}

std::vector<QueuedFrame> SourceTest::WaitFrames(zub_source_t *source)
{
	std::vector<QueuedFrame> frames;
	// The condition itself drains, so frames found by the last check are kept. If the wait runs
	// out, the result is empty.
	wait_until([&] {
		std::vector<QueuedFrame> more = Drain(source);
		frames.insert(frames.end(), more.begin(), more.end());
		return !frames.empty();
	});
	return frames;
}

int SourceTest::CountPrefix(int level, const std::string &prefix) const
{
	int n = 0;
	// The level must be equal, so a more severe line with the same text is not counted.
	for (const LogCapture::Line &line : log.lines())
		n += line.first == level && line.second.compare(0, prefix.size(), prefix) == 0;
	return n;
}
