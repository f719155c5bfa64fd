// Registration of source, output, encoder and service types: the checks, the copies the
// core keeps, versioned ids and the type enumerations.
#include "core-test.h"

#include <deque>
#include <vector>

namespace
{

// Registers small hand-made type records and checks what the core accepts, what it stores and
// which message it logs on refusal. The builders source(), output() and encoder() fill in the
// basic slots, and each test then adds, removes or cuts off what it is about. Results are read
// back through ids(), which walks a public enumeration, or source_type(), which looks into the
// core's own table. The callbacks are never run to do real work, so they return fixed values. A
// global counter, reset for each test, shows when the core frees a type's data.
const char *get_name(void *)
{
	return "name";
}
void *create_source(zub_data_t *, zub_source_t *)
{
	return nullptr;
}
void defaults(zub_data_t *) {}
void destroy(void *) {}
uint32_t get_size(void *)
{
	return 1;
}
bool audio_render(void *, uint64_t *, struct zub_source_audio_mix *, uint32_t, size_t, size_t)
{
	return false;
}
void *create_output(zub_data_t *, zub_output_t *)
{
	return nullptr;
}
bool start(void *)
{
	return true;
}
void stop(void *, uint64_t) {}
void raw_video(void *, struct video_data *) {}
void raw_audio(void *, struct audio_data *) {}
void raw_audio2(void *, size_t, struct audio_data *) {}
void encoded_packet(void *, struct encoder_packet *) {}
void *create_encoder(zub_data_t *, zub_encoder_t *)
{
	return nullptr;
}
bool encode(void *, struct encoder_frame *, struct encoder_packet *, bool *)
{
	return true;
}
bool encode_texture(void *, uint32_t, int64_t, uint64_t, uint64_t *, struct encoder_packet *,
		    bool *)
{
	return true;
}
size_t frame_size(void *)
{
	return 1024;
}
void *create_service(zub_data_t *, zub_service_t *)
{
	return nullptr;
}

// Shared by all tests through free_type_data(), so each count checked below is the number of calls
// since SetUp.
int freed = 0;
void free_type_data(void *)
{
	freed++;
}

// Leaves the size and audio callbacks unset. Flags without video, such as 0x2, are accepted as
// they stand, while a synchronous video input (0x1) also needs get_width and get_height.
struct zub_source_info source(const char *id, enum zub_source_type type, uint32_t flags)
{
	struct zub_source_info info = {};
	info.id = id;
	info.type = type;
	info.output_flags = flags;
	info.get_name = get_name;
	info.create = create_source;
	info.destroy = destroy;
	return info;
}

// Leaves out the data callbacks, so only an output with flags 0 can be registered without adding
// any.
struct zub_output_info output(const char *id, uint32_t flags)
{
	struct zub_output_info info = {};
	info.id = id;
	info.flags = flags;
	info.get_name = get_name;
	info.create = create_output;
	info.destroy = destroy;
	info.start = start;
	info.stop = stop;
	return info;
}

// Sets no encode, encode_texture or get_frame_size, so each test has to add the ones its kind and
// caps call for.
struct zub_encoder_info encoder(const char *id, enum zub_encoder_type type, uint32_t caps)
{
	struct zub_encoder_info info = {};
	info.id = id;
	info.type = type;
	info.caps = caps;
	info.get_name = get_name;
	info.create = create_encoder;
	info.destroy = destroy;
	return info;
}

// Asks for index 0, 1, 2 and so on until the enumerator returns false. The id is read only after a
// true result, since a false one leaves it unwritten.
std::vector<std::string> ids(bool (*enum_func)(size_t, const char **))
{
	std::vector<std::string> out;
	const char *id;
	for (size_t i = 0; enum_func(i, &id); i++)
		out.push_back(id);
	return out;
}

// Returns a pointer into the core's table and not a copy, so look the type up again after a
// shutdown.
const struct zub_source_info *source_type(const char *id)
{
	for (size_t i = 0; i < zub->source_types.num; i++)
		if (strcmp(zub->source_types.array[i].id, id) == 0)
			return &zub->source_types.array[i];
	return nullptr;
}

// Builds the exact text that is logged, including the two spaces: "stop", "no_stop" and
// "zub_register_output" give "Required value 'stop' for 'no_stop' not found.  zub_register_output
// failed."
std::string missing(const char *slot, const char *id, const char *func)
{
	return std::string("Required value '") + slot + "' for '" + id + "' not found.  " + func +
	       " failed.";
}

} // namespace

class TypesTest : public CoreTest
{
      protected:
	void SetUp() override
	{
		CoreTest::SetUp();
		freed = 0;
	}
};

TEST_F(TypesTest, TheBuiltInAudioLineIsRegistered)
{
	const struct zub_source_info *info = source_type("audio_line");
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->type, ZUB_SOURCE_TYPE_INPUT);
	EXPECT_EQ(info->output_flags, 0x1402u);
	EXPECT_STREQ(info->get_name(nullptr), "Audio line (internal use only)");
	// The built-in type is registered without a create function, so code that walks the table
	// cannot count on create being set.
	EXPECT_EQ(info->create, nullptr);
}

TEST_F(TypesTest, VersionedIdsAndTheLatestVersion)
{
	// The versions are out of order on purpose, so the lists below show that enumeration follows
	// registration order. Version 0 keeps the bare id, while 3 and 2 become "color_source_v3" and
	// "color_source_v2".
	for (uint32_t version : {0u, 3u, 2u}) {
		struct zub_source_info info = source("color_source", ZUB_SOURCE_TYPE_INPUT, 0);
		info.version = version;
		zub_register_source(&info);
	}
	// The same name as a filter is a separate type. Its id ends in "_v1", and it shows up in the
	// filter list but not in the input list.
	struct zub_source_info filter = source("color_source", ZUB_SOURCE_TYPE_FILTER, 0);
	filter.version = 1;
	zub_register_source(&filter);

	EXPECT_EQ(ids(zub_enum_input_types),
		  (std::vector<std::string>{"audio_line", "color_source", "color_source_v3",
					    "color_source_v2"}));
	EXPECT_EQ(ids(zub_enum_filter_types), (std::vector<std::string>{"color_source_v1"}));
	// The highest version wins and not the latest registration: version 2 was added after version
	// 3.
	EXPECT_STREQ(zub_get_latest_input_type_id("color_source"), "color_source_v3");
	EXPECT_EQ(zub_get_latest_input_type_id("nothing"), nullptr);
	EXPECT_EQ(zub_get_latest_input_type_id(nullptr), nullptr);

	const char *id = nullptr, *unversioned = nullptr;
	// Index 2 counts inputs only: audio_line is 0, color_source is 1 and color_source_v3 is 2.
	ASSERT_TRUE(zub_enum_input_types2(2, &id, &unversioned));
	EXPECT_STREQ(id, "color_source_v3");
	EXPECT_STREQ(unversioned, "color_source");
	// Either out pointer may be null, and the result still tells whether the index exists.
	EXPECT_TRUE(zub_enum_input_types2(2, nullptr, nullptr));

	// Same name, version and kind as an input registered above, so the core must refuse it.
	struct zub_source_info again = source("color_source", ZUB_SOURCE_TYPE_INPUT, 0);
	again.version = 2;
	again.type_data = &again;
	again.free_type_data = free_type_data;
	zub_register_source(&again);
	EXPECT_TRUE(log.has(LOG_WARNING, "zub_register_source: Source 'color_source' already "
					 "exists!  Duplicate library?"));
	// A refused duplicate still has its type data freed, so the caller must not free it again
	// after the call.
	EXPECT_EQ(freed, 1);
	/* The built-in "scene", "group" and "audio_line", and the four above. */
	EXPECT_EQ(zub->source_types.num, 7u);
}

TEST_F(TypesTest, OtherKindsCountForTheLatestVersion)
{
	struct zub_source_info a = source("tie", ZUB_SOURCE_TYPE_INPUT, 0);
	a.version = 2;
	zub_register_source(&a);
	struct zub_source_info b = source("tie", ZUB_SOURCE_TYPE_TRANSITION, 0);
	// Without this callback the transition would be refused, and the lookup would find only
	// version 2.
	b.audio_render = audio_render;
	b.version = 4;
	zub_register_source(&b);
	// The lookup compares name and version but not kind, so the transition's version 4 beats the
	// input's version 2 even though an input was asked for.
	EXPECT_STREQ(zub_get_latest_input_type_id("tie"), "tie_v4");
}

TEST_F(TypesTest, EnumerationPastTheEndLeavesTheOutValue)
{
	const char *id = "untouched";
	// audio_line is the only input in a freshly started core, so index 1 is the first one past the
	// end.
	EXPECT_FALSE(zub_enum_input_types(1, &id));
	EXPECT_STREQ(id, "untouched");
	EXPECT_FALSE(zub_enum_output_types(0, &id));
	EXPECT_FALSE(zub_enum_input_types2(1, &id, nullptr));
	EXPECT_STREQ(id, "untouched");
}

// One registration attempt and its expected outcome. As stored_flags 0 means refused, an accepted
// row must store at least one flag. message is compared only for refused rows and is null in the
// others.
struct SourceCase {
	const char *what;
	uint32_t type; /* raw, so that an unknown kind can be passed as a C plug-in would */
	uint32_t flags;
	bool with_size; /* get_width and get_height set */
	bool with_audio_render;
	uint32_t stored_flags; /* 0: refused */
	const char *message;
};

TEST_F(TypesTest, SourceFlagRulesAndRequiredSlots)
{
	// Some kinds gain flags before the checks run. An audio filter goes from 0x2 to 0x6, and a
	// transition from 0 to 0x49. A transition that passes 0x2 therefore ends up both composite and
	// audio and is refused, although neither the caller's flags nor its kind would be refused
	// alone.
	static const SourceCase cases[] = {
	    {"video filter stays synchronous", ZUB_SOURCE_TYPE_FILTER, 0x1, false, false, 0x1,
	     nullptr},
	    {"audio filter becomes async", ZUB_SOURCE_TYPE_FILTER, 0x2, false, false, 0x6, nullptr},
	    {"transition gains composite flags", ZUB_SOURCE_TYPE_TRANSITION, 0, false, true, 0x49,
	     nullptr},
	    {"transition needs audio_render", ZUB_SOURCE_TYPE_TRANSITION, 0, false, false, 0,
	     "Required value 'audio_render' for 'case' not found.  zub_register_source failed."},
	    {"sync video input needs a size", ZUB_SOURCE_TYPE_INPUT, 0x1, false, false, 0,
	     "Required value 'get_width' for 'case' not found.  zub_register_source failed."},
	    {"async video input needs none", ZUB_SOURCE_TYPE_INPUT, 0x5, false, false, 0x5,
	     nullptr},
	    {"sync video scene with size", ZUB_SOURCE_TYPE_SCENE, 0x41, true, true, 0x41, nullptr},
	    {"composite audio", ZUB_SOURCE_TYPE_INPUT, 0x42, false, true, 0,
	     "zub_register_source: Source 'case': Composite sources cannot be audio sources"},
	    {"composite async", ZUB_SOURCE_TYPE_INPUT, 0x44, false, true, 0,
	     "zub_register_source: Source 'case': Composite sources cannot be async sources"},
	    {"transition with audio is composite audio", ZUB_SOURCE_TYPE_TRANSITION, 0x2, false,
	     true, 0,
	     "zub_register_source: Source 'case': Composite sources cannot be audio sources"},
	    {"unknown kind", static_cast<enum zub_source_type>(4), 0, false, false, 0,
	     "zub_register_source: Tried to register unknown source type: 4"},
	};

	for (const SourceCase &c : cases) {
		SCOPED_TRACE(c.what);
		// Each row uses the id "case", so the core is restarted to keep an accepted row from
		// making the next one a duplicate.
		zub_shutdown();
		ASSERT_TRUE(zub_startup(nullptr, nullptr, nullptr));
		// A new capture for each row, so a message logged by an earlier row cannot satisfy this
		// one.
		LogCapture lines;

		struct zub_source_info info = source("case", ZUB_SOURCE_TYPE_INPUT, c.flags);
		// Copies the raw bytes over the valid kind set above, so the number 4 reaches the core
		// unchanged.
		memcpy(&info.type, &c.type, sizeof(c.type));
		if (c.with_size)
			info.get_width = info.get_height = get_size;
		if (c.with_audio_render)
			info.audio_render = audio_render;
		zub_register_source(&info);

		const struct zub_source_info *stored = source_type("case");
		if (c.stored_flags) {
			ASSERT_NE(stored, nullptr);
			EXPECT_EQ(stored->output_flags, c.stored_flags);
			EXPECT_STREQ(stored->unversioned_id, "case");
			// Compares the pointers and not the text: for a source the core keeps its own id
			// string.
			EXPECT_NE(stored->id, info.id);
		} else {
			EXPECT_EQ(stored, nullptr);
			bool found = false;
			for (const LogCapture::Line &line : lines.lines())
				found |= line.second == c.message;
			EXPECT_TRUE(found) << c.message;
		}
	}
}

TEST_F(TypesTest, TransitionSizeCallbacksAreIgnoredWithAWarning)
{
	struct zub_source_info info = source("wipe", ZUB_SOURCE_TYPE_TRANSITION, 0);
	// For a transition these callbacks only cause warnings. The type is still registered, as the
	// enumeration at the end shows.
	info.get_width = info.get_height = get_size;
	info.audio_render = audio_render;
	zub_register_source(&info);
	EXPECT_TRUE(log.has(
	    LOG_WARNING, "zub_register_source: get_width ignored registering transition 'wipe'"));
	EXPECT_TRUE(log.has(
	    LOG_WARNING, "zub_register_source: get_height ignored registering transition 'wipe'"));
	EXPECT_EQ(ids(zub_enum_transition_types), (std::vector<std::string>{"wipe"}));
}

TEST_F(TypesTest, ShortRecordsReadOnlyTheSlotsTheyCover)
{
	/* A set slot beyond the size counts as absent, and nothing past the size is copied. */
	struct zub_source_info info = source("short", ZUB_SOURCE_TYPE_INPUT, 0x1);
	info.get_width = info.get_height = get_size;
	info.get_defaults = defaults;
	// The size ends just before get_height, so get_width is seen but get_height is not. Flag 0x1
	// needs both, and the registration is refused.
	zub_register_source_s(&info, offsetof(struct zub_source_info, get_height));
	EXPECT_TRUE(log.has(LOG_ERROR, missing("get_height", "short", "zub_register_source")));

	// With 0x2 no size callbacks are needed, so the same short record is accepted. get_height and
	// get_defaults are set in info but must be null in the stored copy.
	info.output_flags = 0x2;
	zub_register_source_s(&info, offsetof(struct zub_source_info, get_height));
	const struct zub_source_info *stored = source_type("short");
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(stored->get_width, get_size);
	EXPECT_EQ(stored->get_height, nullptr);
	EXPECT_EQ(stored->get_defaults, nullptr);
}

TEST_F(TypesTest, ASlotCutPartWayByTheSizeIsAbsent)
{
	/* Sizes ending four bytes into a slot: the half that was passed must never count. */
	struct SourceCut {
		const char *what;
		uint32_t flags;
		size_t size;
		const char *missing_slot;
	};
	// With 8-byte pointers, a size of offset + 4 covers half a slot. A required slot cut this way
	// is reported as missing, while get_defaults is optional, so its row has no missing slot and
	// must be accepted.
	static const SourceCut sources[] = {
	    {"into get_width", 0x1, offsetof(struct zub_source_info, get_width) + 4, "get_width"},
	    {"into get_height", 0x1, offsetof(struct zub_source_info, get_height) + 4,
	     "get_height"},
	    {"into get_name", 0x2, offsetof(struct zub_source_info, get_name) + 4, "get_name"},
	    {"into get_defaults", 0x2, offsetof(struct zub_source_info, get_defaults) + 4,
	     nullptr},
	};
	for (const SourceCut &c : sources) {
		SCOPED_TRACE(c.what);
		zub_shutdown();
		ASSERT_TRUE(zub_startup(nullptr, nullptr, nullptr));
		LogCapture lines;
		struct zub_source_info info = source("cut", ZUB_SOURCE_TYPE_INPUT, c.flags);
		info.get_width = info.get_height = get_size;
		info.get_defaults = defaults;
		zub_register_source_s(&info, c.size);
		const struct zub_source_info *stored = source_type("cut");
		if (c.missing_slot) {
			EXPECT_EQ(stored, nullptr);
			std::vector<std::string> errors;
			for (const LogCapture::Line &line : lines.lines())
				if (line.first == LOG_ERROR)
					errors.push_back(line.second);
			// The whole list is compared, so exactly one error is allowed. A size that ends inside
			// get_width also loses get_height, but only the first missing slot may be reported.
			EXPECT_EQ(errors, (std::vector<std::string>{
					      missing(c.missing_slot, "cut", "zub_register_source")}));
		} else {
			ASSERT_NE(stored, nullptr);
			EXPECT_EQ(stored->output_flags, c.flags);
			EXPECT_EQ(stored->get_height, get_size);
			EXPECT_EQ(stored->get_defaults, nullptr);
		}
	}

	struct zub_output_info out = output("cut_output", ZUB_OUTPUT_ENCODED);
	out.encoded_packet = encoded_packet;
	zub_register_output_s(&out, offsetof(struct zub_output_info, encoded_packet) + 4);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("encoded_packet", "cut_output",
					       "zub_register_output")));
	// With no flags the output needs no data callback, which leaves the cut stop slot as the only
	// thing missing.
	out.flags = 0;
	zub_register_output_s(&out, offsetof(struct zub_output_info, stop) + 4);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("stop", "cut_output", "zub_register_output")));

	struct zub_encoder_info enc = encoder("cut_encoder", ZUB_ENCODER_VIDEO, 0);
	enc.encode = encode;
	zub_register_encoder_s(&enc, offsetof(struct zub_encoder_info, encode) + 4);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("encode", "cut_encoder", "zub_register_encoder")));

	struct zub_service_info service = {};
	service.id = "cut_service";
	service.get_name = get_name;
	service.create = create_service;
	service.destroy = destroy;
	zub_register_service_s(&service, offsetof(struct zub_service_info, destroy) + 4);
	EXPECT_TRUE(
	    log.has(LOG_ERROR, missing("destroy", "cut_service", "zub_register_service")));
}

TEST_F(TypesTest, SizeZeroAndOversizedRecords)
{
	struct zub_source_info info = source("sized", ZUB_SOURCE_TYPE_INPUT, 0x2);
	info.type_data = &info;
	info.free_type_data = free_type_data;

	// With size 0 not even the id is read, which is why the message names "(null)". The free
	// function is not seen either, so freed stays 0.
	zub_register_source_s(&info, 0);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("get_name", "(null)", "zub_register_source")));
	EXPECT_EQ(freed, 0);

	// The extra bytes make the record larger than the struct the core knows, as if it came from a
	// newer plug-in.
	struct {
		struct zub_source_info info;
		char more[16];
	} bigger = {info, {}};
	zub_register_source_s(&bigger.info, sizeof(bigger));
	char expected[256];
	snprintf(expected, sizeof(expected),
		 "zub_register_source: Tried to register zub_source_info with size %zu which is "
		 "more than libzub currently supports (%zu)",
		 sizeof(bigger), sizeof(struct zub_source_info));
	EXPECT_TRUE(log.has(LOG_WARNING, expected));
	// Unlike the size 0 case, the record covers the free function, so the refused type's data is
	// freed once.
	EXPECT_EQ(freed, 1);
	EXPECT_EQ(source_type("sized"), nullptr);

	struct zub_output_info out = output("sized", ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED);
	// With its data callback set the output is complete, so only the size can be the reason for
	// refusing it.
	out.encoded_packet = encoded_packet;
	struct {
		struct zub_output_info info;
		char more[8];
	} bigger_output = {out, {}};
	zub_register_output_s(&bigger_output.info, sizeof(bigger_output));
	EXPECT_EQ(ids(zub_enum_output_types).size(), 0u);
}

// needed lists every data callback the flags call for. The test leaves them out one at a time, so
// an incomplete list would make the final, full attempt fail.
struct OutputCase {
	uint32_t flags;
	std::vector<std::string> needed;
};

TEST_F(TypesTest, OutputNeedsTheDataCallbacksItsFlagsAskFor)
{
	// The rows differ in which callback replaces another: 0x7 needs only encoded_packet in place
	// of the raw ones, and 0x33 needs raw_audio2 where 0x3 needs raw_audio.
	static const OutputCase cases[] = {
	    {0x7, {"encoded_packet"}},
	    {0x33, {"raw_video", "raw_audio2"}},
	    {0x3, {"raw_video", "raw_audio"}},
	    {0x2, {"raw_audio"}},
	    {0x0, {}},
	};
	/* The core keeps the caller's id pointers, so the texts must outlive the test. */
	std::deque<std::string> id_texts;
	for (const OutputCase &c : cases) {
		SCOPED_TRACE(c.flags);
		// Leaves out one callback per pass and none in the last. For 0x3, pass 0 lacks raw_video,
		// pass 1 lacks raw_audio and pass 2 has both and must register. For 0x0 the single pass
		// must succeed.
		for (size_t leave_out = 0; leave_out <= c.needed.size(); leave_out++) {
			// A new id each time rules out refusal as a duplicate. Adding to the end of a deque
			// does not move its elements, so earlier c_str() pointers stay valid. A vector could
			// move short strings along with their text.
			id_texts.push_back("out" + std::to_string(id_texts.size()));
			const std::string &id = id_texts.back();
			struct zub_output_info info = output(id.c_str(), c.flags);
			for (size_t i = 0; i < c.needed.size(); i++) {
				if (i == leave_out)
					continue;
				const std::string &slot = c.needed[i];
				if (slot == "encoded_packet")
					info.encoded_packet = encoded_packet;
				else if (slot == "raw_video")
					info.raw_video = raw_video;
				else if (slot == "raw_audio")
					info.raw_audio = raw_audio;
				else
					info.raw_audio2 = raw_audio2;
			}
			zub_register_output(&info);
			// A new type is added at the end, so looking at the last entry is enough. The count is
			// tested first because num - 1 would wrap around on an empty table.
			bool registered =
			    zub->output_types.num &&
			    id == zub->output_types.array[zub->output_types.num - 1].id;
			EXPECT_EQ(registered, leave_out == c.needed.size()) << id;
			if (leave_out < c.needed.size()) {
				EXPECT_TRUE(
				    log.has(LOG_ERROR, missing(c.needed[leave_out].c_str(),
							       id.c_str(), "zub_register_output")));
			}
		}
	}
}

TEST_F(TypesTest, OutputDuplicatesAndMissingBasics)
{
	struct zub_output_info info = output("rtmp_output", 0);
	zub_register_output(&info);
	// Only the second registration carries type data, so the count of 1 below can only come from
	// the refused duplicate.
	info.type_data = &info;
	info.free_type_data = free_type_data;
	zub_register_output(&info);
	EXPECT_TRUE(log.has(LOG_WARNING, "zub_register_output: Output id 'rtmp_output' already "
					 "exists!  Duplicate library?"));
	EXPECT_EQ(freed, 1);

	struct zub_output_info no_stop = output("no_stop", 0);
	no_stop.stop = nullptr;
	zub_register_output(&no_stop);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("stop", "no_stop", "zub_register_output")));
	EXPECT_EQ(ids(zub_enum_output_types), (std::vector<std::string>{"rtmp_output"}));
}

TEST_F(TypesTest, EncoderRequiredSlotsFollowKindAndCapabilities)
{
	struct zub_encoder_info audio = encoder("aac", ZUB_ENCODER_AUDIO, 0);
	audio.encode = encode;
	zub_register_encoder(&audio);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("get_frame_size", "aac", "zub_register_encoder")));
	// A refused registration leaves nothing behind, so the same id can be registered once the slot
	// is filled in.
	audio.get_frame_size = frame_size;
	zub_register_encoder(&audio);

	struct zub_encoder_info texture =
	    encoder("tex", ZUB_ENCODER_VIDEO, ZUB_ENCODER_CAP_PASS_TEXTURE);
	// With the texture capability, encode does not count in place of encode_texture.
	texture.encode = encode;
	zub_register_encoder(&texture);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("encode_texture", "tex", "zub_register_encoder")));
	// Cleared to show that a texture encoder is accepted without encode.
	texture.encode = nullptr;
	texture.encode_texture = encode_texture;
	zub_register_encoder(&texture);

	struct zub_encoder_info video = encoder("x264", ZUB_ENCODER_VIDEO, 0);
	zub_register_encoder(&video);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("encode", "x264", "zub_register_encoder")));

	zub_register_encoder(&audio);
	EXPECT_TRUE(log.has(LOG_WARNING, "zub_register_encoder: Encoder id 'aac' already "
					 "exists!  Duplicate library?"));
	// "x264" was refused and "aac" was registered twice, so just one entry each for "aac" and
	// "tex" remains.
	EXPECT_EQ(ids(zub_enum_encoder_types), (std::vector<std::string>{"aac", "tex"}));
}

TEST_F(TypesTest, ServiceRequiredSlotsAndDuplicates)
{
	struct zub_service_info info = {};
	info.id = "rtmp_common";
	info.get_name = get_name;
	info.create = create_service;
	zub_register_service(&info);
	EXPECT_TRUE(log.has(LOG_ERROR, missing("destroy", "rtmp_common", "zub_register_service")));

	info.destroy = destroy;
	zub_register_service(&info);
	// The second call passes an identical record, so only the repeated id can cause the warning.
	zub_register_service(&info);
	EXPECT_TRUE(log.has(LOG_WARNING, "zub_register_service: Service id 'rtmp_common' already "
					 "exists!  Duplicate library?"));
	EXPECT_EQ(ids(zub_enum_service_types), (std::vector<std::string>{"rtmp_common"}));
}

TEST_F(TypesTest, ShutdownFreesEveryTypesData)
{
	struct zub_source_info s = source("with_data", ZUB_SOURCE_TYPE_INPUT, 0x2);
	s.type_data = &s;
	s.free_type_data = free_type_data;
	zub_register_source(&s);

	struct zub_service_info service = {};
	service.id = "svc";
	service.get_name = get_name;
	service.create = create_service;
	service.destroy = destroy;
	service.type_data = &service;
	service.free_type_data = free_type_data;
	zub_register_service(&service);

	EXPECT_EQ(freed, 0);
	// Shut down by hand so the count can be read, and while s and service, which the type data
	// points to, still exist. One source and one service make 2.
	zub_shutdown();
	EXPECT_EQ(freed, 2);
}
