// The shared fixture of the wasapi-audio tests.
#include "wasapi-test.h"

#include "win-compat.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include "time-scale.h"

// Polls for conditions that other threads make true, records the audio a source delivers, and
// builds the core with the WASAPI module around each test. A test makes its sources through the
// fixture, which releases them in TearDown before the core shuts down. The tap's callback and its
// readers share the recordings under one mutex, and readers get copies.
bool wait_until(const std::function<bool()> &cond)
{
	// scaled_ms stretches the number of polls, not the sleep: an unscaled 4000 polls of 5 ms make
	// 20 s.
	for (int i = 0; i < scaled_ms(4000); i++) {
		if (cond())
			return true;
		usleep(5000);
	}
	// A condition that came true during the last sleep still counts.
	return cond();
}

AudioTap::AudioTap(zub_source_t *source) : source_(source)
{
	zub_source_add_audio_capture_callback(source_, on_audio, this);
}

AudioTap::~AudioTap()
{
	// The source must still be alive here, so a tap has to end before TearDown releases the
	// sources.
	zub_source_remove_audio_capture_callback(source_, on_audio, this);
}

void AudioTap::on_audio(void *param, zub_source_t *, const struct audio_data *data, bool)
{
	auto *tap = static_cast<AudioTap *>(param);
	// Stays empty when the thread's name cannot be read.
	char name[32] = "";
	pthread_getname_np(pthread_self(), name, sizeof(name));
	const float *left = reinterpret_cast<const float *>(data->data[0]);
	const float *right = reinterpret_cast<const float *>(data->data[1]);
	std::lock_guard<std::mutex> lock(tap->mutex_);
	tap->blocks_.push_back({data->frames, data->timestamp, left ? left[0] : 0.0f, name});
	// A block without a second channel is still listed in blocks_, but adds nothing to samples_.
	for (uint32_t i = 0; i < data->frames && left && right; i++) {
		tap->samples_.push_back(left[i]);
		tap->samples_.push_back(right[i]);
	}
}

std::vector<AudioTap::Block> AudioTap::blocks()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return blocks_;
}

size_t AudioTap::count()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return blocks_.size();
}

std::vector<float> AudioTap::interleaved()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return samples_;
}

void WasapiTest::SetUp()
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, WASAPI_MODULE, WASAPI_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	wasapi_script_enable(true);
}

void WasapiTest::TearDown()
{
	for (zub_source_t *s : sources_)
		zub_source_release(s);
	sources_.clear();
	zub_shutdown();
	// Keeps a test's shorter or longer interval from reaching the next test if the module is still
	// loaded.
	set_retry_ms(3000);
	if (work_queue_)
		wasapi_rtwq_shutdown();
	wasapi_script_enable(false);
}

zub_source_t *WasapiTest::make(const char *type, const char *device_id, bool device_timing)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "device_id", device_id);
	zub_data_set_bool(settings, "use_device_timing", device_timing);
	zub_source_t *source = zub_source_create(type, "capture", settings, nullptr);
	zub_data_release(settings);
	if (source)
		sources_.push_back(source);
	return source;
}

void WasapiTest::push(const char *id, uint32_t frames, float value, uint64_t qpc)
{
	// Two interleaved channels: 480 frames need 960 floats.
	std::vector<float> samples((size_t)frames * 2, value);
	wasapi_script_push(id, samples.data(), frames, qpc, 0);
}

bool WasapiTest::streams(const char *id, size_t n)
{
	// Exactly n, so 0 waits for the streams to end.
	return wait_until([&] { return wasapi_script_capture_streams(id) == n; });
}

void WasapiTest::set_retry_ms(uint32_t ms)
{
	// RTLD_NOLOAD yields a handle only when the module is already loaded; dlclose below gives that
	// reference back.
	void *module = dlopen(WASAPI_MODULE, RTLD_NOW | RTLD_NOLOAD);
	if (!module)
		return;
	auto set =
	    reinterpret_cast<void (*)(uint32_t)>(dlsym(module, "wasapi_audio_set_retry_interval"));
	if (set)
		set(ms);
	dlclose(module);
}

namespace
{

/* The Windows version is read once per process, so every test sees the first build
 * that has the work queue; whether the library is loaded decides the path. */
class VersionEnvironment : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		struct win_compat_version ver = {10, 0, 15063, 0};
		win_compat_set_rtl_version(&ver);
	}
};

// Registered during static initialisation, so its SetUp runs before the first test's; GoogleTest
// owns and deletes the object.
const auto *version_environment = ::testing::AddGlobalTestEnvironment(new VersionEnvironment);

} // namespace

void WasapiTest::use_work_queue()
{
	wasapi_rtwq_startup();
	// Tells TearDown to shut the library down again.
	work_queue_ = true;
}
