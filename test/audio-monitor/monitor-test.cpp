// The shared fixture of the audio monitoring tests.
#include "monitor-test.h"

namespace
{

// The source doubles as its own instance data: nothing is allocated, so destroy has nothing to
// free.
void *create(zub_data_t *, zub_source_t *source)
{
	return source;
}

void destroy(void *) {}

const char *name_audio(void *)
{
	return "Test audio";
}

struct zub_source_info make_info(const char *id, uint32_t flags)
{
	struct zub_source_info info = {};
	info.id = id;
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = flags;
	info.get_name = name_audio;
	info.create = create;
	info.destroy = destroy;
	return info;
}

} // namespace

void MonitorTest::SetUp()
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	// Static, so the table is built on the first SetUp of the process and reused by later tests,
	// while registration is repeated after each startup.
	static const struct zub_source_info infos[] = {
	    make_info(MONITOR_TEST_AUDIO, ZUB_SOURCE_AUDIO),
	    make_info(MONITOR_TEST_LOOPBACK, ZUB_SOURCE_AUDIO | ZUB_SOURCE_DO_NOT_SELF_MONITOR),
	    make_info(MONITOR_TEST_AV, ZUB_SOURCE_ASYNC_VIDEO | ZUB_SOURCE_AUDIO),
	};
	for (const auto &info : infos)
		zub_register_source(&info);

	wasapi_script_enable(true);
	wasapi_script_add_device(eRender, "spk", "Speakers", 48000, 2, 0x3);
	wasapi_script_set_default(eRender, eConsole, "spk");
}

// Sources are released while the core is still up, and the script stays enabled until zub_shutdown
// has returned, so streams closed on the way still meet the scripted endpoints.
void MonitorTest::TearDown()
{
	for (zub_source_t *s : sources_)
		zub_source_release(s);
	sources_.clear();
	zub_shutdown();
	wasapi_script_enable(false);
}

// The reference belongs to sources_ and is dropped in TearDown, so tests must not release it. The
// fixed name "monitored" is the one the expected log lines contain.
zub_source_t *MonitorTest::make(const char *type, const char *device_id)
{
	zub_data_t *settings = zub_data_create();
	if (device_id)
		zub_data_set_string(settings, "device_id", device_id);
	zub_source_t *source = zub_source_create(type, "monitored", settings, nullptr);
	zub_data_release(settings);
	if (source)
		sources_.push_back(source);
	return source;
}

// Both channels carry the same constant. At 48 kHz 480 frames last 10 ms, hence the 10 ms steps of
// ts between blocks in the tests.
void MonitorTest::push(zub_source_t *source, uint32_t frames, float value, uint64_t ts)
{
	std::vector<float> left(frames, value);
	std::vector<float> right(frames, value);
	struct zub_source_audio audio = {};
	audio.data[0] = reinterpret_cast<const uint8_t *>(left.data());
	audio.data[1] = reinterpret_cast<const uint8_t *>(right.data());
	audio.frames = frames;
	audio.speakers = SPEAKERS_STEREO;
	audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
	audio.samples_per_sec = 48000;
	audio.timestamp = ts;
	zub_source_output_audio(source, &audio);
}
