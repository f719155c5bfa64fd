/* The onMetaData tag of an FLV that ffmpeg writes decodes to the facts ffprobe reports. */
#include "amf.h"
#include "media-fixture.h"
#include "rtmp-log-capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace
{

// Makes small FLV files with ffmpeg, decodes the body of their first tag and compares the values
// with ffprobe's report or with figures worked out from the encoding options. number_of and
// text_of look up one property by name in the decoded object. Both tests first assert that the
// fixture exists and that decoding consumed the whole body, because the later lookups depend on
// it. The decoded object must stay alive until the last lookup, so it is cleared at the end.
double number_of(const AMFObj &meta, const char *name)
{
	TextRef key{(char *)name, (int32_t)strlen(name)};
	AMFProp *p = AMF_FindProp(&meta, &key, -1);
	EXPECT_EQ(p->type, (uint32_t)AMF_NUMBER) << name;
	return p->u.number;
}

std::string text_of(const AMFObj &meta, const char *name)
{
	TextRef key{(char *)name, (int32_t)strlen(name)};
	TextRef t;
	AMFProp_String(AMF_FindProp(&meta, &key, -1), &t);
	// A null ptr becomes an empty string, since building a std::string from null is undefined.
	return t.ptr ? std::string(t.ptr, (size_t)t.len) : "";
}

} // namespace

TEST(FlvMetadata, FfmpegOnMetaDataAgreesWithFfprobe)
{
	std::string flv = media::make_flv("meta.flv", 2, "320x240");
	ASSERT_FALSE(flv.empty()) << "ffmpeg could not make the fixture";

	std::vector<media::FlvTag> tags = media::read_flv_tags(flv);
	ASSERT_FALSE(tags.empty());
	// Type 18 is an FLV script data tag; the metadata is expected ahead of the audio and video
	// tags.
	ASSERT_EQ(tags[0].type, 18);
	const std::string &body = tags[0].body;

	RtmpLogCapture log;
	AMFObj obj;
	// With false the body is read as bare values without names: first the string, then the array.
	// The result is the number of bytes used, so equality also rules out trailing data.
	ASSERT_EQ(AMF_DecodeObject(&obj, body.data(), (int)body.size(), false), (int)body.size());
	ASSERT_EQ(obj.count, 2);
	TextRef name;
	AMFProp_String(&obj.props[0], &name);
	ASSERT_EQ(std::string(name.ptr, (size_t)name.len), "onMetaData");
	ASSERT_EQ(obj.props[1].type, (uint32_t)AMF_ECMA_ARRAY);
	const AMFObj &meta = obj.props[1].u.object;

	auto probe = media::probe(flv, "format=duration:format_tags=encoder:"
				       "stream=codec_name,width,height");
	ASSERT_FALSE(probe.empty());
	EXPECT_NEAR(number_of(meta, "duration"), atof(probe.find("duration")->second.c_str()), 0.1);
	EXPECT_EQ(number_of(meta, "width"), atof(probe.find("width")->second.c_str()));
	EXPECT_EQ(number_of(meta, "height"), atof(probe.find("height")->second.c_str()));
	EXPECT_EQ(text_of(meta, "encoder"), probe.find("TAG:encoder")->second);

	/* FLV codec ids of the codecs ffprobe names. */
	auto codecs = probe.equal_range("codec_name");
	// A set makes the comparison independent of the order of the streams.
	std::set<std::string> names;
	for (auto it = codecs.first; it != codecs.second; ++it)
		names.insert(it->second);
	EXPECT_EQ(names, (std::set<std::string>{"h264", "aac"}));
	EXPECT_EQ(number_of(meta, "videocodecid"), 7);
	EXPECT_EQ(number_of(meta, "audiocodecid"), 10);

	AMF_Clear(&obj);
}

TEST(FlvMetadata, KeyframeIndexArrays)
{
	std::string flv = media::make_flv("keyframes.flv", 4, "160x120",
					  {"-g", "5", "-flvflags", "add_keyframe_index"});
	ASSERT_FALSE(flv.empty());
	std::vector<media::FlvTag> tags = media::read_flv_tags(flv);
	ASSERT_FALSE(tags.empty());
	const std::string &body = tags[0].body;

	AMFObj obj;
	ASSERT_EQ(AMF_DecodeObject(&obj, body.data(), (int)body.size(), false), (int)body.size());
	TextRef times_name = TEXTREF_C("times");
	AMFProp times{};
	// The array sits below the top level of the decoded values, so a deep search is needed.
	ASSERT_TRUE(FindPropertyDeep(&obj, &times_name, &times));
	ASSERT_EQ(times.type, (uint32_t)AMF_STRICT_ARRAY);
	/* 4 s at 25 fps with a keyframe every 5 frames. */
	EXPECT_EQ(times.u.object.count, 20);
	// The second keyframe is frame 5, and 5 / 25 gives 0.2 s.
	EXPECT_EQ(times.u.object.props[1].u.number, 0.2);
	AMF_Clear(&obj);
}
