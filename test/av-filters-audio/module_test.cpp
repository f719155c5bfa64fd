/* The module as the core loads it: exports, the audio records in their order, the text
 * table and the runtime loader's log line when no runtime is present. */
#include "noise-suppress-harness.h"
#include "util/base.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace
{

/* The core's threads (the hotkey thread among them) log too. */
std::mutex captured_mutex;
std::vector<std::string> *captured = nullptr;

void capture_log(int, const char *format, va_list args, void *)
{
	char text[1024];
	vsnprintf(text, sizeof(text), format, args);
	std::lock_guard<std::mutex> lock(captured_mutex);
	if (captured)
		captured->push_back(text);
}

TEST(AvFiltersModule, LoadRegistersAudioRecordsInOrderAndServesTexts)
{
	ScopedEnv no_sdk("NVAFX_SDK_DIR", nullptr);
	std::vector<std::string> lines;
	log_handler_t old_handler;
	void *old_param;
	base_get_log_handler(&old_handler, &old_param);
	captured = &lines;
	base_set_log_handler(capture_log, nullptr);

	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, AV_FILTERS_MODULE, AV_FILTERS_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));

	std::vector<std::string> ids;
	const char *id;
	for (size_t i = 0; zub_enum_filter_types(i, &id); i++)
		ids.push_back(id);
	/* The audio records in their order among the video ones. */
	const std::vector<std::string> audio = {"gain_filter",
						"noise_suppress_filter",
						"noise_suppress_filter_v2",
						"invert_polarity_filter",
						"noise_gate_filter",
						"compressor_filter",
						"limiter_filter",
						"expander_filter"};
	std::vector<std::string> audio_ids;
	for (const std::string &i : ids)
		if (std::find(audio.begin(), audio.end(), i) != audio.end())
			audio_ids.push_back(i);
	EXPECT_EQ(audio_ids, audio);

	EXPECT_STREQ(zub_get_module_description(module), "ZUB core filters");
	const struct {
		const char *key;
		const char *text;
	} texts[] = {{"NoiseSuppress", "Noise Suppression"},
		     {"expander.Presets.Gate", "Gate"},
		     {"NoSuchKey", "NoSuchKey"}};
	for (const auto &t : texts)
		EXPECT_STREQ(zub_module_get_locale_text(module, t.key), t.text) << t.key;

	zub_shutdown();
	base_set_log_handler(old_handler, old_param);
	{
		std::lock_guard<std::mutex> lock(captured_mutex);
		captured = nullptr;
	}

	bool disabled_logged = false;
	for (const std::string &l : lines)
		disabled_logged |= l == "[noise suppress]: NVIDIA RTX denoiser disabled, "
					"redistributable not found";
	EXPECT_TRUE(disabled_logged);
}

} // namespace
