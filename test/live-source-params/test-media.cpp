/* The media, slide show and picture records on the real "ffmpeg_source", "slideshow" and
 * "image_source" types. */
#include "params-fixture.h"

#include "source-params.h"
#include "zub-source-audio.h"

#include <vector>

namespace
{

using Media = ParamsTest;

/* A play list or picture list as the dialogs build it: one object per path under
 * "value". */
DataArrayRef path_list(const std::vector<std::string> &paths)
{
	DataArrayRef list = DataArrayRef::Adopt(zub_data_array_create());
	for (const std::string &path : paths) {
		// This reference is dropped at the end of each turn. The list keeps the item alive after
		// that.
		Data item(zub_data_create());
		zub_data_set_string(item.get(), "value", path.c_str());
		zub_data_array_push_back(list.get(), item.get());
	}
	return list;
}

// Writing and reading are not mirror images here: the writer multiplies by 1000, while the reader
// hands back the stored number as it is.
TEST_F(Media, SlideSecondsAreWrittenAsMillisecondsAndReadBackUnchanged)
{
	SlideshowParam param;
	param.slide_seconds = 5;
	param.files = path_list({"/tmp/a.png", "/tmp/b.png"});
	Source show(param.CreateSource());
	ASSERT_TRUE(show);
	EXPECT_STREQ(zub_source_get_id(show.get()), "slideshow");
	Data s = settings_of(show.get());
	EXPECT_EQ(zub_data_get_int(s.get(), "slide_time"), 5000);
	EXPECT_STREQ(zub_data_get_string(s.get(), "transition"), "fade");
	EXPECT_STREQ(zub_data_get_string(s.get(), "playback_behavior"), "always_play");
	EXPECT_EQ(zub_data_get_int(s.get(), "transition_speed"), 1000);

	SlideshowParam read;
	// The opposite of what is stored, so the true below must come from the reader.
	read.loop = false;
	ReadSlideshowParam(show.get(), read);
	// The field now holds milliseconds in spite of its name. Writing the record back like this
	// would store 5000 * 1000 = 5000000, so a caller must set the seconds again before an update.
	EXPECT_EQ(read.slide_seconds, 5000);
	EXPECT_TRUE(read.loop);
	EXPECT_EQ(read.files.size(), 2u);

	/* The edit path puts the dialog's seconds back before writing. */
	read.slide_seconds = 7;
	EXPECT_TRUE(UpdateSlideshowSource(show.get(), read));
	Data after = settings_of(show.get());
	EXPECT_EQ(zub_data_get_int(after.get(), "slide_time"), 7000);
}

TEST_F(Media, PictureRecordWritesItsFile)
{
	ImageSourceParam param;
	param.file = "/tmp/picture.png";
	Source image(param.CreateSource());
	ASSERT_TRUE(image);
	EXPECT_EQ(param.name, zub_source_get_display_name("image_source"));
	// The temporary settings object lives until the end of the whole statement, so the string is
	// still valid while it is compared.
	EXPECT_STREQ(zub_data_get_string(settings_of(image.get()).get(), "file"),
		     "/tmp/picture.png");
}

/* A media source of a scene collection made elsewhere plays one "local_file" without a
 * play list: read back, that file is the list the editor shows. */
TEST_F(Media, AOneFileSourceWithoutAPlayListReadsAsAListOfThatFile)
{
	// In the second row both forms are present, and the play list wins, with its index of 1. A
	// "local_file" counts only when the source is marked as local, so the last row reads as an
	// empty list even though it has a path.
	const struct {
		const char *settings;
		std::vector<std::string> files;
	} cases[] = {
	    {R"({"is_local_file":true,"local_file":"/tmp/tone.flac","looping":true})",
	     {"/tmp/tone.flac"}},
	    {R"({"is_local_file":true,"local_file":"/tmp/b.mp4","files":[{"value":"/tmp/a.mp4"},)"
	     R"({"value":"/tmp/b.mp4"}],"index":1})",
	     {"/tmp/a.mp4", "/tmp/b.mp4"}},
	    {R"({"is_local_file":true})", {}},
	    {R"({"is_local_file":false,"local_file":"/tmp/x.mp4"})", {}},
	};
	for (const auto &c : cases) {
		Data settings(zub_data_create_from_json(c.settings));
		// Made directly through the core and not from a record, because CreateSource would write
		// the settings in its own form.
		Source media(zub_source_create("ffmpeg_source", "one file", settings.get(), nullptr));
		ASSERT_TRUE(media);
		MediaSourceParam read;
		ASSERT_TRUE(ReadMediaSourceParam(media.get(), read));
		// The sizes must agree before the loop below takes items by index.
		ASSERT_EQ(read.files.size(), c.files.size()) << c.settings;
		for (size_t i = 0; i < c.files.size(); i++) {
			Data item(zub_data_array_item(read.files.get(), i));
			EXPECT_STREQ(zub_data_get_string(item.get(), "value"), c.files[i].c_str());
		}
		// The row with two files is the one that stores an index. The others read as 0.
		EXPECT_EQ(read.index, c.files.size() == 2 ? 1 : 0) << c.settings;
	}
}

TEST_F(Media, LocalPlayListAdvancesAndWrapsToTheFirstItem)
{
	MediaSourceParam param;
	param.files = path_list({"/tmp/one.mp4", "/tmp/two.mp4", "/tmp/three.mp4"});
	param.index = 2;
	Source media(param.CreateSource());
	ASSERT_TRUE(media);
	Data s = settings_of(media.get());
	// CreateSource picks the file from the list: index 2 is the third path.
	EXPECT_STREQ(zub_data_get_string(s.get(), "local_file"), "/tmp/three.mp4");

	MediaSourceParam read;
	ASSERT_TRUE(ReadMediaSourceParam(media.get(), read));
	EXPECT_TRUE(read.is_local_file);
	EXPECT_EQ(read.index, 2);
	ASSERT_EQ(read.files.size(), 3u);

	// The last item wraps to the first. An index outside the list, 7 or -1, also leads to 0, so a
	// stale index restarts the list.
	struct Case {
		int32_t index, next;
	} cases[] = {{2, 0}, {0, 1}, {1, 2}, {7, 0}, {-1, 0}};
	for (const Case &c : cases) {
		read.index = c.index;
		EXPECT_EQ(NextPlayListIndex(read), c.next) << c.index;
	}

	read.index = NextPlayListIndex(MediaSourceParam(read));
	ASSERT_EQ(read.index, 0);
	// NextPlayListIndex just works out a number. The source moves on when the update writes the
	// index together with the matching "local_file".
	ASSERT_TRUE(UpdateMediaSource(media.get(), read));
	Data after = settings_of(media.get());
	EXPECT_EQ(zub_data_get_int(after.get(), "index"), 0);
	EXPECT_STREQ(zub_data_get_string(after.get(), "local_file"), "/tmp/one.mp4");

	/* An index with no item leaves "local_file" as it was. */
	read.index = 5;
	ASSERT_TRUE(UpdateMediaSource(media.get(), read));
	Data past = settings_of(media.get());
	EXPECT_EQ(zub_data_get_int(past.get(), "index"), 5);
	EXPECT_STREQ(zub_data_get_string(past.get(), "local_file"), "/tmp/one.mp4");
}

TEST_F(Media, InputFormatFollowsTheAddressWritten)
{
	// The format is the text before "://". An address without that mark gets no key, while
	// "://odd" gets a key with an empty value. In the last row the source already had an address,
	// and its format has to change from rtsp to https.
	struct Case {
		const char *before; /* address the source had, "" for a new one */
		const char *after;
		const char *format; /* null: no "input_format" at all */
	} cases[] = {
	    {"", "rtmp://127.0.0.1:1/live/key", "rtmp"},
	    {"", "127.0.0.1/live/key", nullptr},
	    {"", "://odd", ""},
	    {"rtsp://127.0.0.1:1/cam", "https://127.0.0.1:1/clip.m3u8", "https"},
	};
	for (const Case &c : cases) {
		MediaSourceParam param;
		param.is_local_file = false;
		param.input = *c.before ? c.before : "placeholder";
		param.edit = true;
		param.start_time = 1700000000;
		Source media(param.CreateSource());
		ASSERT_TRUE(media);
		Data created = settings_of(media.get());
		EXPECT_TRUE(zub_data_get_bool(created.get(), "start"));
		EXPECT_TRUE(zub_data_get_bool(created.get(), "edit"));
		// Creating a source does not store a format, even when the address has a scheme. That
		// happens in the update.
		EXPECT_FALSE(zub_data_has_user_value(created.get(), "input_format"));
		// For a source that had an address, an extra update first stores the old format, so that
		// the later one has something to replace.
		if (*c.before) {
			ASSERT_TRUE(UpdateMediaSource(media.get(), param));
		}

		MediaSourceParam read;
		ASSERT_TRUE(ReadMediaSourceParam(media.get(), read));
		EXPECT_FALSE(read.is_local_file);
		// The stored address is read into url, while a new one is written through input. An editor
		// therefore has both at hand.
		EXPECT_EQ(read.url, param.input);
		read.input = c.after;
		ASSERT_TRUE(UpdateMediaSource(media.get(), read));

		Data s = settings_of(media.get());
		EXPECT_STREQ(zub_data_get_string(s.get(), "input"), c.after);
		// Asking whether the key exists tells a missing format from an empty one, which reading
		// the string alone would not.
		EXPECT_EQ(zub_data_has_user_value(s.get(), "input_format"), c.format != nullptr)
		    << c.after;
		if (c.format) {
			EXPECT_STREQ(zub_data_get_string(s.get(), "input_format"), c.format);
		}
		zub_source_remove(media.get());
	}
}

TEST_F(Media, PlaybackOptionsVolumeAndMonitoringRoundTrip)
{
	MediaSourceParam param;
	param.files = path_list({"/tmp/one.mp4"});
	param.index = 0;
	Source media(param.CreateSource());
	ASSERT_TRUE(media);
	// The options are set after the source was created, so it is the update that has to carry them
	// over.
	param.looping = true;
	param.hw_decode = true;
	param.restart_on_activate = true;
	param.clear_on_media_end = false;
	param.buffering_mb = 7;
	param.volume = 0.25f;
	param.monitor_and_output = true;
	param.replay_with_zub = false;
	ASSERT_TRUE(UpdateMediaSource(media.get(), param));
	// Monitoring is a property of the source in the core, not just a value in its settings, so it
	// is asked from the source.
	EXPECT_EQ(zub_source_get_monitoring_type(media.get()),
		  ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT);

	MediaSourceParam read;
	ASSERT_TRUE(ReadMediaSourceParam(media.get(), read));
	EXPECT_TRUE(read.looping);
	EXPECT_TRUE(read.hw_decode);
	EXPECT_TRUE(read.restart_on_activate);
	EXPECT_FALSE(read.clear_on_media_end);
	EXPECT_EQ(read.buffering_mb, 7);
	EXPECT_FLOAT_EQ(read.volume, 0.25f);
	EXPECT_TRUE(read.monitor_and_output);
	EXPECT_FALSE(read.replay_with_zub);

	// Switching it off must put the source back to no monitoring, not merely leave the old type in
	// place.
	read.monitor_and_output = false;
	ASSERT_TRUE(UpdateMediaSource(media.get(), read));
	EXPECT_EQ(zub_source_get_monitoring_type(media.get()), ZUB_MONITORING_TYPE_NONE);
	EXPECT_FALSE(UpdateMediaSource(nullptr, read));
}

} // namespace
