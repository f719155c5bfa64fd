/* The camera record and its chroma key filter on the test camera type and the real
 * "chroma_key_filter". */
#include "params-fixture.h"
#include "test-types.h"

#include "source-params.h"

namespace
{

using Camera = ParamsTest;

// The filter is found by name, and that name is its type's display name, so the core is asked for
// it at run time.
const char *chroma_name()
{
	return zub_source_get_display_name("chroma_key_filter");
}

// Nothing is set in the record. The name is checked in the record as well as on the source,
// because CreateSource writes the name it chose back into the record.
TEST_F(Camera, DefaultsCreateACustomResolutionCameraWithoutKey)
{
	CameraSourceParam param;
	Source cam(param.CreateSource());
	ASSERT_TRUE(cam);
	EXPECT_STREQ(zub_source_get_id(cam.get()), "dshow_input");
	EXPECT_EQ(param.name, "Test Camera");
	EXPECT_STREQ(zub_source_get_name(cam.get()), "Test Camera");
	Data s = settings_of(cam.get());
	EXPECT_EQ(zub_data_get_int(s.get(), "res_type"), 1);
	EXPECT_STREQ(zub_data_get_string(s.get(), "resolution"), "1280x720");
	EXPECT_TRUE(zub_data_get_bool(s.get(), "active"));
	EXPECT_EQ(zub_data_get_int(s.get(), "frame_interval"), -1);
	EXPECT_STREQ(zub_data_get_string(s.get(), "color_range"), "partial");
	// Keying that is off at creation adds no filter at all, not a disabled one.
	EXPECT_EQ(zub_source_filter_count(cam.get()), 0u);
}

// The first and third colour bytes change places on the way into the filter and again on the way
// out, so the record's 0x123456 is stored as 0x563412 and read back as 0x123456.
TEST_F(Camera, KeyColourIsSwappedIntoTheFilterAndBack)
{
	// Green is the same in both byte orders, so the other rows are the ones that show the swap.
	// The last row has a fourth, top byte, which is not stored: 0xFF112233 becomes 0x332211.
	struct Case {
		uint32_t record;
		long long stored;
	} cases[] = {
	    {0x00FF00, 0x00FF00},
	    {0xFF0000, 0x0000FF},
	    {0x123456, 0x563412},
	    {0xFF112233, 0x332211},
	};
	for (const Case &c : cases) {
		CameraSourceParam param;
		param.device_id = kTestCameraA;
		param.chroma.enabled = true;
		param.chroma.key_color = c.record;
		param.chroma.similarity = 321;
		param.chroma.gamma = -0.25f;
		Source cam(param.CreateSource());
		ASSERT_TRUE(cam);

		Source filter = filter_named(cam.get(), chroma_name());
		ASSERT_TRUE(filter);
		EXPECT_STREQ(zub_source_get_id(filter.get()), "chroma_key_filter");
		EXPECT_TRUE(zub_source_enabled(filter.get()));
		Data fs = settings_of(filter.get());
		EXPECT_EQ(zub_data_get_int(fs.get(), "key_color"), c.stored)
		    << std::hex << c.record;
		EXPECT_STREQ(zub_data_get_string(fs.get(), "key_color_type"), "custom");

		CameraSourceParam read;
		ASSERT_TRUE(ReadCameraSourceParam(cam.get(), read));
		// The mask takes off the top byte that the filter never received, so 0xFF112233 is
		// expected back as 0x112233.
		EXPECT_EQ(read.chroma.key_color, c.record & 0xFFFFFF);
		EXPECT_TRUE(read.chroma.enabled);
		EXPECT_EQ(read.chroma.similarity, 321);
		EXPECT_FLOAT_EQ(read.chroma.gamma, -0.25f);
		// The test never sets the spill, so 100 is a default that has to come through the reader.
		EXPECT_EQ(read.chroma.spill, 100);
		// The next turn creates a camera with the same name and device, so this one is removed
		// first.
		zub_source_remove(cam.get());
	}
}

// Switching the key off disables the filter that is there and keeps it on the source. The settings
// stay with it for the next time the key is switched on.
TEST_F(Camera, KeySwitchedOffKeepsTheFilterDisabledAndAddsNone)
{
	CameraSourceParam keyed;
	keyed.chroma.enabled = true;
	Source cam(keyed.CreateSource());
	ASSERT_TRUE(cam);
	keyed.chroma.enabled = false;
	EXPECT_TRUE(UpdateCameraSource(cam.get(), keyed));
	ASSERT_EQ(zub_source_filter_count(cam.get()), 1u);
	Source filter = filter_named(cam.get(), chroma_name());
	ASSERT_TRUE(filter);
	EXPECT_FALSE(zub_source_enabled(filter.get()));
	CameraSourceParam read;
	// Set to true beforehand, so the false below must have been written by the reader.
	read.chroma.enabled = true;
	ASSERT_TRUE(ReadCameraSourceParam(cam.get(), read));
	EXPECT_FALSE(read.chroma.enabled);

	/* Switched on again: the same filter, enabled. */
	keyed.chroma.enabled = true;
	EXPECT_TRUE(ApplyChromaKeyFilter(cam.get(), keyed.chroma));
	EXPECT_EQ(zub_source_filter_count(cam.get()), 1u);
	// This reference was taken before the switch, so an enabled state here shows that the old
	// filter was used again and not replaced by a new one.
	EXPECT_TRUE(zub_source_enabled(filter.get()));

	CameraSourceParam plain;
	plain.name = "plain";
	Source bare(plain.CreateSource());
	// With keying off and no filter present there is nothing to change: the call answers false and
	// adds none.
	EXPECT_FALSE(ApplyChromaKeyFilter(bare.get(), ChromaKeyParam{}));
	EXPECT_EQ(zub_source_filter_count(bare.get()), 0u);
}

TEST_F(Camera, ReaderTakesOnlyTheFilterNamedAfterTheType)
{
	CameraSourceParam param;
	Source cam(param.CreateSource());
	ASSERT_TRUE(cam);
	Data settings(zub_data_create_from_json("{\"key_color\": 255, \"similarity\": 7}"));
	// The type is right but the name is not. Its colour 255 and similarity 7 differ from the
	// record's defaults, so a reader that matched by type would be caught below.
	Source other(zub_source_create_private("chroma_key_filter", "My key", settings.get()));
	zub_source_filter_add(cam.get(), other.get());

	CameraSourceParam read;
	ASSERT_TRUE(ReadCameraSourceParam(cam.get(), read));
	EXPECT_FALSE(read.chroma.enabled);
	EXPECT_EQ(read.chroma.key_color, 0x00FF00u);
	EXPECT_EQ(read.chroma.similarity, 400);

	/* Keying adds the type's own filter beside it and leaves "My key" alone. */
	param.chroma.enabled = true;
	EXPECT_TRUE(ApplyChromaKeyFilter(cam.get(), param.chroma));
	EXPECT_EQ(zub_source_filter_count(cam.get()), 2u);
	EXPECT_EQ(zub_data_get_int(settings_of(other.get()).get(), "key_color"), 255);
}

TEST_F(Camera, RecordFieldsAreStoredAndReadBack)
{
	// The first two rows would show the two directions being mixed up, and the third shows that
	// both can be set together.
	struct Case {
		bool flip_h, flip_v;
	} cases[] = {{true, false}, {false, true}, {true, true}};
	for (const Case &c : cases) {
		CameraSourceParam param;
		param.name = "cam";
		param.device_id = kTestCameraB;
		param.resolution = "1920x1080";
		param.active = false;
		param.flip_h = c.flip_h;
		param.flip_v = c.flip_v;
		param.audio_output_mode = 2;
		param.use_custom_audio_device = true;
		param.audio_device_id = "mic";
		Source cam(param.CreateSource());
		ASSERT_TRUE(cam);
		Data s = settings_of(cam.get());
		// The settings keys are spelled "filp_h" and "filp_v". Writer and reader must both keep
		// that spelling.
		EXPECT_EQ(zub_data_get_bool(s.get(), "filp_h"), c.flip_h);
		EXPECT_EQ(zub_data_get_bool(s.get(), "filp_v"), c.flip_v);

		CameraSourceParam read;
		ASSERT_TRUE(ReadCameraSourceParam(cam.get(), read));
		EXPECT_EQ(read.name, "cam");
		EXPECT_EQ(read.device_id, kTestCameraB);
		EXPECT_EQ(read.resolution, "1920x1080");
		EXPECT_FALSE(read.active);
		EXPECT_EQ(read.flip_h, c.flip_h);
		EXPECT_EQ(read.flip_v, c.flip_v);
		EXPECT_EQ(read.audio_output_mode, 2);
		EXPECT_TRUE(read.use_custom_audio_device);
		EXPECT_EQ(read.audio_device_id, "mic");
		zub_source_remove(cam.get());
	}

	// A null source gives false and leaves the record as the caller had it.
	CameraSourceParam untouched;
	untouched.device_id = "kept";
	EXPECT_FALSE(ReadCameraSourceParam(nullptr, untouched));
	EXPECT_EQ(untouched.device_id, "kept");
}

} // namespace
