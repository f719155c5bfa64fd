// Which encoders the module offers: AV1 by the FFmpeg build, NVENC by the adapter check
// over sysfs and the runtime; and the module itself loaded with a fake adapter and a
// dummy runtime, where NVENC registers and then fails in FFmpeg's open.
#include "video-enc-test.h"
#include "ffmpeg-register.h"
#include "nvenc-check.h"
#include "fake-sysfs.h"

#include "zub-encoder-internal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Checks, in three steps, when NVENC and AV1 are offered. First the adapter check alone runs over
// fake sysfs folders. Then the registration runs with a scripted probe, whose answers come from
// the global offer, so that must be filled before the types are registered. Last, the real module
// is loaded with environment variables pointing at a fake adapter and a dummy runtime, once up to
// NVENC's failing open and once with an excluded GPU.
TEST(NvencAdapterCheck, PassesOnlyForAnNvidiaDisplayAdapterWithAnEncodeUnit)
{
	const struct {
		const char *name;
		std::vector<FakeSysfs::Device> devices;
		// A missing listing and an empty one differ: without the bus folder the check passes, with
		// an empty one it fails.
		bool with_bus;
		bool passes;
	} cases[] = {
	    {"usable NVIDIA GPU", {{"0x030000", "0x10de", "0x1b80"}}, true, true},
	    {"3D controller class", {{"0x030200", "0x10de", "0x2204"}}, true, true},
	    {"only an excluded GPU", {{"0x030000", "0x10de", "0x1298"}}, true, false},
	    {"excluded, then usable",
	     {{"0x030000", "0x10de", "0x137a"}, {"0x030000", "0x10de", "0x1c82"}},
	     true,
	     true},
	    {"NVIDIA audio function", {{"0x040300", "0x10de", "0x10f0"}}, true, false},
	    {"other vendor", {{"0x030000", "0x8086", "0x3e92"}}, true, false},
	    {"unreadable description", {{"0x030000", "0x10de", nullptr}}, true, false},
	    {"no adapter at all", {}, true, false},
	    {"no PCI listing", {}, false, true},
	};
	for (const auto &c : cases) {
		// Each row gets its own folder, which is deleted at the end of the pass.
		FakeSysfs sysfs(c.devices, c.with_bus);
		EXPECT_EQ(nvenc_device_check(sysfs.root()), c.passes) << c.name;
	}
	EXPECT_TRUE(nvenc_device_excluded(0x1140));
	EXPECT_TRUE(nvenc_device_excluded(0x137A));
	EXPECT_FALSE(nvenc_device_excluded(0x1B80));
}

/* The probe the registration tests script. */
struct Offer {
	bool svt, aom, ffmpeg_nvenc, nvenc_device;
};
// Global because the probe holds plain function pointers, which cannot carry a row of the table
// with them.
Offer offer;
bool offered_encoder(const char *name)
{
	const std::string n = name;
	if (n == "libsvtav1")
		return offer.svt;
	if (n == "libaom-av1")
		return offer.aom;
	// Both names get the same answer, so it does not matter which one is asked for.
	if (n == "h264_nvenc" || n == "nvenc_h264")
		return offer.ffmpeg_nvenc;
	return false;
}
bool offered_nvenc()
{
	return offer.nvenc_device;
}

// Lists the ids by counting up until the enumeration returns false.
std::vector<std::string> encoder_ids()
{
	std::vector<std::string> ids;
	const char *id;
	for (size_t i = 0; zub_enum_encoder_types(i, &id); i++)
		ids.push_back(id);
	return ids;
}

class Registration : public VideoEncTest
{
};

TEST_F(Registration, OffersAv1AndNvencOnlyWhereTheyCanRun)
{
	const std::string svt = "ffmpeg_svt_av1", aom = "ffmpeg_aom_av1", nv = "ffmpeg_nvenc";
	const struct {
		Offer offer;
		std::vector<std::string> ids;
	} cases[] = {
	    {{true, true, true, true}, {"ffmpeg_aac", svt, aom, "ffmpeg_opus", nv}},
	    {{false, false, true, true}, {"ffmpeg_aac", "ffmpeg_opus", nv}},
	    {{true, false, false, true}, {"ffmpeg_aac", svt, "ffmpeg_opus"}},
	    {{false, true, true, false}, {"ffmpeg_aac", aom, "ffmpeg_opus"}},
	};
	for (const auto &c : cases) {
		// Restarts the core so that types registered in the previous pass are gone; otherwise they
		// would show up in this row's list.
		zub_shutdown();
		ASSERT_TRUE(zub_startup("en-US", nullptr, names_));
		offer = c.offer;
		const struct ffmpeg_media_probe probe = {offered_encoder, offered_nvenc};
		log.clear();
		ffmpeg_media_register_types(&probe);
		// Compares the whole list, so a change in the order of registration fails as well.
		EXPECT_EQ(encoder_ids(), c.ids);
		// The line may appear only when both the FFmpeg encoder and the device are there; rows
		// three and four each lack one of them.
		EXPECT_EQ(log.has(LOG_INFO, "NVENC supported"),
			  c.offer.ffmpeg_nvenc && c.offer.nvenc_device);

		const char *output;
		// The output type is expected in every row, whatever the encoder offers are.
		EXPECT_TRUE(zub_enum_output_types(0, &output));
		EXPECT_STREQ(output, "ffmpeg_output");
		/* Without the direct encoder (no Windows version here) NVENC is selectable. */
		if (zub_get_encoder_codec("ffmpeg_nvenc"))
			EXPECT_EQ(zub_get_encoder_caps("ffmpeg_nvenc"),
				  (uint32_t)ZUB_ENCODER_CAP_DYN_BITRATE);
	}
}

class ModuleNvenc : public VideoEncTest
{
};

TEST_F(ModuleNvenc, AFakeAdapterAndADummyRuntimeOfferNvencWhoseOpenThenFails)
{
	FakeSysfs sysfs({{"0x030000", "0x10de", "0x1b80"}});
	// Both variables are set before the module is loaded. As locals go in reverse order, they are
	// unset before the folder they point to is deleted.
	ScopedEnv root("TAVI_SYSFS_ROOT", sysfs.root());
	ScopedEnv runtime("TAVI_NVENC_RUNTIME", NVENC_DUMMY_RUNTIME);

	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, FFMPEG_MEDIA_MODULE, FFMPEG_MEDIA_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	EXPECT_TRUE(log.has(LOG_INFO, "NVENC supported"));
	EXPECT_STREQ(zub_get_module_description(module), "FFmpeg based sources/outputs/encoders");
	EXPECT_STREQ(zub_encoder_get_display_name("ffmpeg_nvenc"), "NVIDIA NVENC H.264");
	EXPECT_STREQ(zub_module_get_locale_text(module, "NoSuchKey"), "NoSuchKey");

	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "gpu", 2);
	open_video();
	encoder_ = zub_video_encoder_create("ffmpeg_nvenc", "nv", settings, nullptr);
	ASSERT_NE(encoder_, nullptr);
	zub_encoder_set_video(encoder_, video_);
	// Creating the encoder works without a GPU; the failure comes only here, where the instance is
	// prepared.
	EXPECT_FALSE(encoder_prepare_instance(encoder_));

	// The texts come from the module's own locale, so rewording them does not break the test as
	// long as %1 stays.
	std::string expected = zub_module_get_locale_text(module, "NVENC.Error");
	const std::string bad_gpu = zub_module_get_locale_text(module, "NVENC.BadGPUIndex");
	const std::string error = zub_encoder_get_last_error(encoder_);
	ASSERT_NE(expected.find("%1"), std::string::npos);
	// Only the part before %1 can be compared, as FFmpeg's error takes its place.
	expected = expected.substr(0, expected.find("%1"));
	EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
	// Puts the GPU index 2 in place of the placeholder; the + 2 steps over the two characters of
	// "%1".
	const std::string tail = "\r\n\r\n" + bad_gpu.substr(0, bad_gpu.find("%1")) + "2" +
				 bad_gpu.substr(bad_gpu.find("%1") + 2);
	ASSERT_GE(error.size(), tail.size());
	EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
	zub_data_release(settings);
}

// The runtime is the same as in the test above and only the device id differs, so the missing
// NVENC comes from the adapter check.
TEST_F(ModuleNvenc, NoAdapterMeansNoNvencThoughTheRuntimeLoads)
{
	FakeSysfs sysfs({{"0x030000", "0x10de", "0x1298"}});
	ScopedEnv root("TAVI_SYSFS_ROOT", sysfs.root());
	ScopedEnv runtime("TAVI_NVENC_RUNTIME", NVENC_DUMMY_RUNTIME);

	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, FFMPEG_MEDIA_MODULE, FFMPEG_MEDIA_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	EXPECT_FALSE(log.has(LOG_INFO, "NVENC supported"));
	// A null codec shows that the type was not registered, while the AV1 encoders below do not
	// depend on the adapter.
	EXPECT_EQ(zub_get_encoder_codec("ffmpeg_nvenc"), nullptr);
	EXPECT_STREQ(zub_get_encoder_codec("ffmpeg_svt_av1"), "av1");
	EXPECT_STREQ(zub_get_encoder_codec("ffmpeg_aom_av1"), "av1");
}

} // namespace
