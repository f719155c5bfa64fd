// The audio widget tests' shared pieces.
#include "audio-test.h"

#include "volume-meter.h"

#include <zub-source-audio.h>
#include <util/platform.h>

#include <mutex>
#include <vector>

namespace audiotest
{

// Gives the audio tests sources with a chosen speaker layout, a place for them in the scene and a
// settable clock for the meters. CreateAudioSource registers the source type on first use and
// pushes one silent block. The scene functions wait for the source's active state to follow the
// change before they return.
std::atomic<uint64_t> FakeClock::now{0};

FakeClock::FakeClock()
{
	now = 100ULL * 1000000000ULL;
	// now is static, so the lambda needs no capture; a new FakeClock sets the shared time back to
	// 100 s.
	SetVolumeMeterClock([]() -> uint64_t { return now; });
}

FakeClock::~FakeClock()
{
	SetVolumeMeterClock(nullptr);
}

void RegisterTestAudioType()
{
	static std::once_flag once;
	std::call_once(once, [] {
		static zub_source_info info = {};
		info.id = "tavi_test_audio";
		info.type = ZUB_SOURCE_TYPE_INPUT;
		info.output_flags = ZUB_SOURCE_AUDIO;
		info.get_name = [](void *) { return "Test audio"; };
		info.create = [](zub_data_t *, zub_source_t *source) -> void * { return source; };
		info.destroy = [](void *) {};
		zub_register_source(&info);
	});
}

zub_source_t *CreateAudioSource(const char *name, enum speaker_layout layout)
{
	RegisterTestAudioType();
	zub_source_t *source = zub_source_create("tavi_test_audio", name, nullptr, nullptr);
	const uint32_t channels = get_audio_channels(layout);
	std::vector<float> silence(480, 0.0f);
	struct zub_source_audio audio = {};
	// The channels share one buffer of 480 zero samples, 10 ms at 48 kHz.
	for (uint32_t c = 0; c < channels; c++)
		audio.data[c] = reinterpret_cast<const uint8_t *>(silence.data());
	audio.frames = 480;
	audio.speakers = layout;
	audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
	audio.samples_per_sec = 48000;
	audio.timestamp = os_gettime_ns();
	zub_source_output_audio(source, &audio);
	return source;
}

zub_sceneitem_t *AddToScene(zub_source_t *source)
{
	zub_sceneitem_t *item = zub_scene_add(harnesstest::Harness().Scene(), source);
	EXPECT_TRUE(harnesstest::WaitFor([source] { return zub_source_active(source); }));
	harnesstest::Pump(50);
	return item;
}

void RemoveFromScene(zub_sceneitem_t *item)
{
	// Fetched before the removal, because the wait still needs the source; the caller must hold
	// its own reference to it.
	zub_source_t *source = zub_sceneitem_get_source(item);
	zub_sceneitem_remove(item);
	EXPECT_TRUE(harnesstest::WaitFor([source] { return !zub_source_active(source); }));
	harnesstest::Pump(50);
}

} // namespace audiotest
