/* The av-filters module as the core loads it: the twenty-six records in their order,
 * only second versions offered, and loading without the NVIDIA runtime. */
#include "filter-test.h"

#include <stdlib.h>

namespace
{

class ModuleTest : public FilterTest
{
};

// Compares the whole list at once, so a missing, extra or misplaced record fails alike. A new
// filter in the module needs its id added here at the right position.
TEST_F(ModuleTest, RecordsInOrderAndOnlySecondVersionsOffered)
{
	const std::vector<std::string> want = {"mask_filter",
					       "mask_filter_v2",
					       "crop_filter",
					       "gain_filter",
					       "color_filter",
					       "color_filter_v2",
					       "scale_filter",
					       "scroll_filter",
					       "gpu_delay",
					       "color_key_filter",
					       "color_key_filter_v2",
					       "clut_filter",
					       "sharpness_filter",
					       "sharpness_filter_v2",
					       "chroma_key_filter",
					       "chroma_key_filter_v2",
					       "async_delay_filter",
					       "noise_suppress_filter",
					       "noise_suppress_filter_v2",
					       "invert_polarity_filter",
					       "noise_gate_filter",
					       "compressor_filter",
					       "limiter_filter",
					       "expander_filter",
					       "luma_key_filter",
					       "luma_key_filter_v2"};
	std::vector<std::string> ids;
	const char *id;
	for (size_t i = 0; zub_enum_filter_types(i, &id); i++) {
		// rfind with position 0 matches only at the start of the id. It leaves out types the tests
		// register themselves, such as "vf_test_picture".
		if (std::string(id).rfind("vf_test", 0) != 0)
			ids.push_back(id);
	}
	EXPECT_EQ(ids, want);

	// Covers 18 of the 26 ids. In the six pairs listed, the two versions differ only in that the
	// first has 0x400 where the second has 0x8000.
	const struct {
		const char *id;
		uint32_t flags;
	} records[] = {
	    {"mask_filter", 0x401},           {"mask_filter_v2", 0x8001},
	    {"crop_filter", 0x8001},          {"color_filter", 0x401},
	    {"color_filter_v2", 0x8001},      {"scale_filter", 0x8001},
	    {"scroll_filter", 0x8001},        {"gpu_delay", 0x1},
	    {"color_key_filter", 0x401},      {"color_key_filter_v2", 0x8001},
	    {"clut_filter", 0x8001},          {"sharpness_filter", 0x401},
	    {"sharpness_filter_v2", 0x8001},  {"chroma_key_filter", 0x401},
	    {"chroma_key_filter_v2", 0x8001}, {"async_delay_filter", 0x5},
	    {"luma_key_filter", 0x401},       {"luma_key_filter_v2", 0x8001},
	};
	for (const auto &r : records)
		EXPECT_EQ(zub_get_source_output_flags(r.id), r.flags) << r.id;

	const struct {
		const char *id;
		const char *name;
	} names[] = {{"color_filter_v2", "Color Correction"},
		     {"chroma_key_filter", "Chroma Key"},
		     {"scroll_filter", "Scroll"},
		     {"clut_filter", "Apply LUT"}};
	for (const auto &n : names)
		EXPECT_STREQ(zub_source_get_display_name(n.id), n.name) << n.id;
}

// A plain TEST without the fixture, because the variable has to be gone before the core starts and
// the module loads. It therefore starts and shuts down the core itself.
TEST(AvFiltersModuleLoad, LoadsWithoutTheNvidiaRuntime)
{
	const char *old = getenv("NVAFX_SDK_DIR");
	// Copied before unsetenv, after which the pointer from getenv may no longer be valid. From
	// here on `old` only tells whether the variable was set.
	const std::string saved = old ? old : "";
	unsetenv("NVAFX_SDK_DIR");
	// Created before startup, so that messages logged while the module loads are caught.
	LogCapture log;
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, AV_FILTERS_MODULE, AV_FILTERS_DATA), 0);
	EXPECT_TRUE(zub_init_module(module));
	// Ends as the index after the last type. No test type is registered here, so the count needs
	// no filtering and equals the length of the list above.
	size_t count = 0;
	const char *id;
	while (zub_enum_filter_types(count, &id))
		count++;
	EXPECT_EQ(count, 26u);
	EXPECT_TRUE(log.has_prefix("[noise suppress]: NVIDIA RTX denoiser disabled")) << log.dump();
	zub_shutdown();
	// A variable that was unset stays unset rather than becoming empty.
	if (old)
		setenv("NVAFX_SDK_DIR", saved.c_str(), 1);
}

} // namespace
