/* The "nvafx" method through the stand-in runtime: loading and probing, effect
 * initialisation on its own thread, intensity updates, failures of each call, and the
 * audio paths that follow from them. */
#include "unique-temp-dir.h"
#include "noise-suppress-harness.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <cstring>
#include <thread>

namespace
{

constexpr uint64_t kMs = 1000000ULL;

class Nvafx : public ::testing::Test
{
      protected:
	void SetUp() override { fake_audio_set(48000, SPEAKERS_STEREO); }
	void TearDown() override
	{
		// The loaded runtime is global, so it is unloaded after each test, and before the mutex is
		// freed.
		nvidia_denoiser_unload();
		nvidia_denoiser_free_mutex();
		fake_audio_close();
	}
	/* Waits (bounded) until the instance's initialisation thread has finished its
	 * work: initialised, or the method given up. */
	static bool settled(noise_suppress_data *ng)
	{
		// Polls once per millisecond, 5000 times at most, so a stuck thread makes the test fail
		// instead of hanging it.
		for (int i = 0; i < 5000; i++) {
			if (ng->nvafx_initialized || !ng->use_nvafx) {
				// The flags can change while the thread is still inside its locked section. Taking
				// the mutex once waits until that section is left.
				pthread_mutex_lock(&ng->nvafx_mutex);
				pthread_mutex_unlock(&ng->nvafx_mutex);
				return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}
	/* Sends two blocks of a constant level and returns the level handed on. */
	static float pass_level(FilterHarness &f, float level, uint64_t t0)
	{
		// 960 samples are two whole segments, so nothing is left over between blocks.
		Block a(2, 960, t0, [&](size_t, uint32_t) { return level; });
		f.filter(&a.audio);
		// 20 ms matches the length of the first block, so the filter sees continuous audio and
		// does not flush.
		Block b(2, 960, t0 + 20 * kMs, [&](size_t, uint32_t) { return level; });
		struct zub_audio_data *out = f.filter(&b.audio);
		// Sample 500 of the second channel lies in the second segment, so a run that handled just
		// the first channel or segment would show. NAN makes the equality and tolerance checks
		// fail when no block came out.
		return out ? b.at(out, 1, 500) : NAN;
	}
};

TEST_F(Nvafx, LoaderOutcomes)
{
	// The folder has to exist, so that this case differs from an unset variable: the path is
	// usable but holds no runtime.
	const std::string empty_dir = unique_temp_dir() + "nvafx-empty";
	mkdir(empty_dir.c_str(), 0700);
	const struct {
		const char *what;
		const char *dir;
		const char *fail;
		bool loaded;
	} cases[] = {
	    {"no folder variable", nullptr, nullptr, false},
	    {"folder without runtime", empty_dir.c_str(), nullptr, false},
	    {"missing export", NVAFX_MISSING_LOAD_DIR, nullptr, false},
	    {"unsupported GPU", NVAFX_FULL_DIR, "NvAFX_CreateEffect=11", false},
	    {"probe error", NVAFX_FULL_DIR, "NvAFX_CreateEffect=1", false},
	    {"destroy error", NVAFX_FULL_DIR, "NvAFX_DestroyEffect=2", false},
	    {"working runtime", NVAFX_FULL_DIR, nullptr, true},
	};
	for (const auto &c : cases) {
		ScopedEnv dir("NVAFX_SDK_DIR", c.dir);
		// The variable names one runtime call and the code it returns. It must be in place before
		// the load, which already creates and destroys an effect as a probe.
		ScopedEnv fail("NVAFX_STANDIN_FAIL", c.fail);
		EXPECT_EQ(nvidia_denoiser_load(), c.loaded) << c.what;
		EXPECT_EQ(nvafx.available, c.loaded) << c.what;
		// A load that fails halfway must leave nothing behind: the library handle and the function
		// pointers are null again, not just the flag.
		EXPECT_EQ(nvafx.library != nullptr, c.loaded) << c.what;
		EXPECT_EQ(nvafx.Run != nullptr, c.loaded) << c.what;
		// Each case must start from an unloaded runtime, or an earlier result would decide the
		// next one.
		nvidia_denoiser_unload();
	}
}

TEST_F(Nvafx, FolderVariableLengthLimits)
{
	const struct {
		size_t len;
		// An empty value counts as absent. 258 characters is the longest accepted value and 259
		// the first refused. The folder itself is not looked up here, as the made-up names show.
		bool present;
	} cases[] = {{0, false}, {1, true}, {258, true}, {259, false}};
	for (const auto &c : cases) {
		std::string value(c.len, 'x');
		ScopedEnv dir("NVAFX_SDK_DIR", value.c_str());
		char buf[NVAFX_DIR_BUFFER];
		EXPECT_EQ(nvafx_sdk_dir(buf), c.present) << c.len;
	}
}

TEST_F(Nvafx, InitialisedInstanceRunsEveryChannelThroughTheRuntime)
{
	ScopedEnv dir("NVAFX_SDK_DIR", NVAFX_FULL_DIR);
	// The runtime has to be loaded before the filter is created, since the initialisation thread
	// uses its functions.
	ASSERT_TRUE(nvidia_denoiser_load());
	FilterHarness f(noise_suppress_filter_v2, ns_method("nvafx"));
	auto *ng = f.as<noise_suppress_data>();
	EXPECT_TRUE(ng->nvafx_enabled);
	EXPECT_STREQ(ng->model, NVAFX_FULL_DIR "/models/denoiser_48k.trtpkg");
	// The fields checked below are filled in by the initialisation thread, so they are read after
	// it has finished.
	ASSERT_TRUE(settled(ng));
	ASSERT_TRUE(ng->nvafx_initialized);
	EXPECT_TRUE(ng->use_nvafx);
	EXPECT_EQ(ng->num_samples_per_frame, 480u);
	// Each channel has an effect of its own; the second handle shows that setup went beyond the
	// first.
	EXPECT_NE(ng->handle[1], nullptr);

	/* The stand-in scales by 1 - intensity / 2. */
	EXPECT_NEAR(pass_level(f, 0.4f, 1000 * kMs), 0.2f, 1e-6f);
	// An intensity of 0.5 gives a factor of 1 - 0.25, so 0.4 becomes 0.3. The instance takes the
	// new value without another initialisation.
	f.update([](zub_data_t *s) { zub_data_set_double(s, "intensity", 0.5); });
	EXPECT_TRUE(ng->use_nvafx);
	// Starting four seconds later is a jump of more than one second, so audio queued at the old
	// intensity is flushed and does not mix into the result.
	EXPECT_NEAR(pass_level(f, 0.4f, 5000 * kMs), 0.3f, 1e-6f);

	/* The form offers the method, enabled. */
	zub_properties_t *props = f.info.get_properties(f.data);
	zub_property_t *method = zub_properties_get(props, "method");
	ASSERT_EQ(zub_property_list_item_count(method), 3u);
	EXPECT_FALSE(zub_property_list_item_disabled(method, 2));
	zub_properties_destroy(props);
}

TEST_F(Nvafx, ChoosingNvafxAfterAnotherMethodKeepsTheStates)
{
	ScopedEnv dir("NVAFX_SDK_DIR", NVAFX_FULL_DIR);
	ASSERT_TRUE(nvidia_denoiser_load());
	FilterHarness f(noise_suppress_filter_v2, ns_method("speex"));
	auto *ng = f.as<noise_suppress_data>();
	void *storage = ng->segment_storage;
	SpeexPreprocessState *spx = ng->spx_states[0];
	DenoiseState *rnn = ng->rnn_states[0];

	// The instance began with speex, so its effect is set up by this update. The addresses noted
	// above must survive it.
	f.update(ns_method("nvafx"));
	ASSERT_TRUE(settled(ng));
	EXPECT_TRUE(ng->nvafx_initialized);
	EXPECT_EQ(ng->segment_storage, storage);
	EXPECT_EQ(ng->spx_states[0], spx);
	EXPECT_EQ(ng->rnn_states[0], rnn);

	/* Back and forth: the thread is not started again. */
	f.update(ns_method("rnnoise"));
	f.update(ns_method("nvafx"));
	EXPECT_TRUE(ng->nvafx_initialized);
	// The default intensity of 1 halves the level, which proves that audio runs through the
	// runtime again after the detour.
	EXPECT_NEAR(pass_level(f, 0.4f, 1000 * kMs), 0.2f, 1e-6f);
}

TEST_F(Nvafx, EachInitialisationFailureFallsBackAndThenPassesAudioUnchanged)
{
	// One entry for each runtime call made during initialisation, so each exit on failure is taken
	// once.
	const char *failures[] = {"NvAFX_CreateEffect=1", "NvAFX_SetU32=1", "NvAFX_SetFloat=1",
				  "NvAFX_SetString=1",    "NvAFX_Load=1",   "NvAFX_GetU32=1"};
	ScopedEnv dir("NVAFX_SDK_DIR", NVAFX_FULL_DIR);
	// Loaded before the failure variable is set: the probe succeeds, and the error hits the
	// instance's own setup.
	ASSERT_TRUE(nvidia_denoiser_load());
	for (const char *failure : failures) {
		ScopedEnv fail("NVAFX_STANDIN_FAIL", failure);
		FilterHarness f(noise_suppress_filter_v2, ns_method("nvafx"));
		auto *ng = f.as<noise_suppress_data>();
		ASSERT_TRUE(settled(ng)) << failure;
		EXPECT_FALSE(ng->nvafx_initialized) << failure;
		EXPECT_FALSE(ng->use_nvafx) << failure;

		/* Selected again: the instance stays uninitialised, audio passes as is. */
		f.update(ns_method("nvafx"));
		// The flag follows the chosen method again, while nvafx_initialized stays false. It is the
		// second flag that keeps segments away from the runtime, so the level comes out unchanged.
		EXPECT_TRUE(ng->use_nvafx) << failure;
		EXPECT_FLOAT_EQ(pass_level(f, 0.4f, 1000 * kMs), 0.4f) << failure;
	}
}

TEST_F(Nvafx, UnexpectedFrameLayoutIsRefused)
{
	const struct {
		const char *var;
		// The filter feeds one channel and 480 samples per effect. A runtime that reports 2
		// channels or 512 samples would read and write other amounts than the segment buffers are
		// laid out for.
		const char *value;
	} cases[] = {{"NVAFX_STANDIN_CHANNELS", "2"}, {"NVAFX_STANDIN_FRAME", "512"}};
	ScopedEnv dir("NVAFX_SDK_DIR", NVAFX_FULL_DIR);
	ASSERT_TRUE(nvidia_denoiser_load());
	for (const auto &c : cases) {
		ScopedEnv layout(c.var, c.value);
		FilterHarness f(noise_suppress_filter_v2, ns_method("nvafx"));
		auto *ng = f.as<noise_suppress_data>();
		ASSERT_TRUE(settled(ng)) << c.var;
		EXPECT_FALSE(ng->use_nvafx) << c.var;
		/* Switching back must not run frames of the wrong size. */
		f.update(ns_method("nvafx"));
		EXPECT_FALSE(ng->nvafx_initialized) << c.var;
		EXPECT_FLOAT_EQ(pass_level(f, 0.4f, 1000 * kMs), 0.4f) << c.var;
	}
}

TEST_F(Nvafx, FailedIntensityChangeFallsBackToSpeexUntilNextUpdate)
{
	ScopedEnv dir("NVAFX_SDK_DIR", NVAFX_FULL_DIR);
	ASSERT_TRUE(nvidia_denoiser_load());
	FilterHarness f(noise_suppress_filter_v2, ns_method("nvafx"));
	auto *ng = f.as<noise_suppress_data>();
	ASSERT_TRUE(settled(ng));
	{
		// The inner scope removes the failure before the next update.
		ScopedEnv fail("NVAFX_STANDIN_FAIL", "NvAFX_SetFloat=3");
		f.update([](zub_data_t *s) { zub_data_set_double(s, "intensity", 0.2); });
		EXPECT_FALSE(ng->use_nvafx);
	}
	// The same value is sent again on purpose: a failed change must not be remembered as applied,
	// or this update would skip it.
	f.update([](zub_data_t *s) { zub_data_set_double(s, "intensity", 0.2); });
	EXPECT_TRUE(ng->use_nvafx);
	// An intensity of 0.2 gives 1 - 0.1 = 0.9, so 0.4 becomes 0.36.
	EXPECT_NEAR(pass_level(f, 0.4f, 1000 * kMs), 0.4f * 0.9f, 1e-6f);
}

TEST_F(Nvafx, RunFailureLeavesSegmentsUnchanged)
{
	ScopedEnv dir("NVAFX_SDK_DIR", NVAFX_FULL_DIR);
	ASSERT_TRUE(nvidia_denoiser_load());
	FilterHarness f(noise_suppress_filter_v2, ns_method("nvafx"));
	ASSERT_TRUE(settled(f.as<noise_suppress_data>()));
	// Set after the instance has settled, so loading and initialisation succeed and just the
	// processing call fails.
	ScopedEnv fail("NVAFX_STANDIN_FAIL", "NvAFX_Run=1");
	EXPECT_FLOAT_EQ(pass_level(f, 0.4f, 1000 * kMs), 0.4f);
}

TEST_F(Nvafx, RuntimeMissingShowsDisabledItemAndPassesAudio)
{
	const std::string empty_dir = unique_temp_dir() + "nvafx-empty";
	mkdir(empty_dir.c_str(), 0700);
	// The variable is set but its folder is empty. Unlike an unset variable this keeps the method
	// in the list, as a disabled item.
	ScopedEnv dir("NVAFX_SDK_DIR", empty_dir.c_str());
	ASSERT_FALSE(nvidia_denoiser_load());
	FilterHarness f(noise_suppress_filter_v2, ns_method("nvafx"));
	auto *ng = f.as<noise_suppress_data>();
	/* Its initialisation thread ends at once: nothing is available to set up. */

	zub_properties_t *props = f.info.get_properties(f.data);
	zub_property_t *method = zub_properties_get(props, "method");
	ASSERT_EQ(zub_property_list_item_count(method), 3u);
	EXPECT_TRUE(zub_property_list_item_disabled(method, 2));
	zub_properties_destroy(props);

	// The method stays selected although no runtime can serve it, and there is no fallback to
	// speex, so the level passes unchanged.
	EXPECT_TRUE(ng->use_nvafx);
	EXPECT_FLOAT_EQ(pass_level(f, 0.4f, 1000 * kMs), 0.4f);
}

TEST_F(Nvafx, SavedNvafxWithoutFolderVariableGoesThroughSpeex)
{
	ScopedEnv dir("NVAFX_SDK_DIR", nullptr);
	FilterHarness f(noise_suppress_filter_v2, ns_method("nvafx"));
	auto *ng = f.as<noise_suppress_data>();
	EXPECT_FALSE(ng->nvafx_enabled);
	// With both flags false the segments go through speex, even though the settings still name
	// nvafx.
	EXPECT_FALSE(ng->use_nvafx);
	EXPECT_FALSE(ng->use_rnnoise);
	/* Speex changes a constant level: it is not passed as is. */
	EXPECT_NE(pass_level(f, 0.4f, 1000 * kMs), 0.4f);
}

} // namespace
