/* Instances and failures: two filters sharing the engine, a start that the SDK refuses
 * (waits that double, an engine start command that tries at once), missing EGL, and the
 * module's texts. */
#include "beauty-filter-fixture.h"

#include <callback/signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using BeautyFilterLifecycle = BeautyFilterTest;

TEST_F(BeautyFilterLifecycle, TwoInstancesShareTheEngine)
{
	zub_source_t *otherFilter = nullptr;
	zub_source_t *other = ImageSource(picture, &otherFilter);
	LoadConfig(QuietConfig(true));
	UseFilter(otherFilter);
	Model().LoadEngine();
	WaitFrames();
	const Picture parent = Render(plain, 320, 180);
	Render(filtered, 320, 180);
	Render(other, 320, 180);
	ASSERT_TRUE(Data(otherFilter)->applied);
	const int destroyed = (int)SdkState().integer("destroyed");

	zub_source_filter_remove(filtered, filter);
	sources.erase(std::find(sources.begin(), sources.end(), filter));
	zub_source_release(filter);
	/* The core destroys a released source on its own thread. */
	for (int i = 0; i < 300 && SdkState().integer("destroyed") == destroyed; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	Singleton<EffectHandle>::get_instance().WaitIdle();
	EXPECT_EQ(SdkState().integer("destroyed"), destroyed + 1);
	EXPECT_FALSE(Singleton<EffectHandle>::get_instance().isInitialized());

	/* One frame through while the engine starts again, then processed again. */
	const uint64_t staged = beauty_effect_staged_frames();
	EXPECT_EQ(Render(other, 320, 180).rgba, parent.rgba);
	EXPECT_EQ(beauty_effect_staged_frames(), staged);
	EXPECT_TRUE(Singleton<EffectHandle>::get_instance().isInitialized());
	Render(other, 320, 180);
	EXPECT_EQ(beauty_effect_staged_frames(), staged + 1);
	EXPECT_TRUE(Data(otherFilter)->applied);
}

TEST_F(BeautyFilterLifecycle, SavedWithItsSourceThenReplacedByTheModel)
{
	LoadConfig(QuietConfig(true));
	Model().SetBeauty("whiten", 0.5f);
	WaitFrames();
	/* Through the collection's JSON text, as a save and the next run's load go. */
	zub_data_t *live = zub_save_source(filtered);
	zub_data_t *saved = zub_data_create_from_json(zub_data_get_json(live));
	zub_data_release(live);
	zub_data_set_string(saved, "name", "loaded camera");
	zub_source_t *loaded = zub_load_source(saved);
	zub_data_release(saved);
	ASSERT_NE(loaded, nullptr);
	sources.push_back(loaded);
	zub_source_t *loadedFilter = zub_source_get_filter_by_name(loaded, "Tavi美颜");
	ASSERT_NE(loadedFilter, nullptr);
	sources.push_back(loadedFilter);
	EXPECT_STREQ(zub_source_get_id(loadedFilter), "beauty_effect_filter");

	auto beautyOf = [](zub_source_t *source) {
		zub_data_t *settings = zub_source_get_settings(source);
		zub_data_t *beauty = zub_data_get_obj(settings, "beauty");
		zub_data_release(beauty);
		zub_data_release(settings);
		return beauty; /* compared only; the settings keep it */
	};
	zub_data_t *copy = beautyOf(loadedFilter);
	EXPECT_NE(copy, nullptr);
	UseFilter(loadedFilter);
	Model().EnableBeauty(true);
	WaitFrames();
	Model().InspectCommand([&](zub_data_t *command) {
		EXPECT_EQ(beautyOf(loadedFilter), command);
		EXPECT_NE(command, copy);
	});
}

std::atomic<uint64_t> fakeNow{0};
uint64_t FakeClock()
{
	return fakeNow.load();
}

TEST_F(BeautyFilterLifecycle, RefusedStartsWaitLongerEachTime)
{
	tavi_effect_sdk_set_failures("init=-5");
	beauty_effect_set_clock(FakeClock);
	LoadConfig(QuietConfig(true));
	const Picture parent = Render(plain, 320, 180);
	tavi_effect_sdk_reset_record();
	/* 20 s at 30 frames a second on the injected clock. */
	for (int frame = 0; frame < 600; frame++) {
		fakeNow = (uint64_t)frame * 1000000000ULL / 30;
		Draw(filtered, 1);
	}
	const int starts = Calls("bef_effect_ai_init");
	EXPECT_GE(starts, 2);
	EXPECT_LE(starts, 6);
	EXPECT_EQ(Render(filtered, 320, 180).rgba, parent.rgba);

	/* An engine start command tries at once. */
	Model().LoadEngine();
	WaitFrames();
	EXPECT_EQ(Calls("bef_effect_ai_init"), starts + 1);

	tavi_effect_sdk_set_failures(nullptr);
	fakeNow = fakeNow + 31000000000ULL;
	Draw(filtered, 1);
	EXPECT_TRUE(Singleton<EffectHandle>::get_instance().isInitialized());
}

std::atomic<int> initErrors{0};

TEST_F(BeautyFilterLifecycle, MissingEglIsReportedOnce)
{
	setenv("TAVI_EFFECT_EGL", "libEGL-missing.so.1", 1);
	signal_handler_connect(zub_get_signal_handler(), "beauty_effect_init_error",
			       [](void *, calldata_t *) { initErrors++; }, nullptr);
	LoadConfig(QuietConfig(true));
	const Picture parent = Render(plain, 320, 180);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(Render(filtered, 320, 180).rgba, parent.rgba);
	Singleton<EffectHandle>::get_instance().WaitIdle();
	EXPECT_EQ(initErrors.load(), 1);
	EXPECT_FALSE(Singleton<EffectHandle>::get_instance().isEglReady());
	unsetenv("TAVI_EFFECT_EGL");
}

} // namespace

/* The module itself, in the locales the program offers: the same display name, so the
 * main window finds the saved filter whatever the language. */
TEST(BeautyEffectModule, DescriptionAndDisplayNameInEveryLocale)
{
	for (const char *locale : {"en-US", "zh-CN"}) {
		ASSERT_TRUE(zub_startup(locale, nullptr, nullptr));
		zub_module_t *module = nullptr;
		ASSERT_EQ(zub_open_module(&module, BEAUTY_EFFECT_MODULE, BEAUTY_EFFECT_DATA), 0);
		ASSERT_TRUE(zub_init_module(module));
		EXPECT_STREQ(zub_get_module_description(module), "Tavi美颜");
		EXPECT_STREQ(zub_source_get_display_name("beauty_effect_filter"), "Tavi美颜") << locale;
		zub_shutdown();
	}
}
