/* Format and bitrate negotiation at creation, the default bitrate, and the errors of the
 * converter's properties. */
#include "ca-test.h"

#include <cstdio>
#include <thread>

namespace
{

// Steers the converter through two environment variables, one for the bitrates each format offers
// and one for calls that must fail, and checks what the encoder makes of it. Most tests start the
// core, build settings, create an instance and then read the outcome from the log, whose instance
// lines begin with this prefix. The default bitrate is tested apart, in child processes, because
// it is worked out once per process. Elsewhere settings() replaces that default with the case's
// own value.
const char instance_prefix[] = "[CoreAudio AAC: 'aac test']: ";

// Cuts the mode out of the multi-line settings message: the text between the padded key and the
// line end, such as "HE-AAC v2". The padding is part of the key, so a change of column width in
// the message gives "" here.
std::string mode_of(const std::string &settings_line)
{
	const std::string key = "\tmode:          ";
	const size_t at = settings_line.find(key);
	if (at == std::string::npos)
		return "";
	const size_t end = settings_line.find('\n', at);
	return settings_line.substr(at + key.size(), end - at - key.size());
}

// One request, the bitrates on offer, and the expected outcome.
struct NegotiationCase {
	const char *name;
	uint32_t channels;
	int kbps;
	bool allow_he;
	const char *bitrates; /* TAVI_COREAUDIO_BITRATES */
	const char *mode;     /* null: creation fails */
	// Entry i names the input channel sent to output channel i: for six channels, {2, 0, 1, 4, 5,
	// 3} puts input 2 first and input 3 last. An empty map leaves the reported one unchecked.
	std::vector<int32_t> map;
	uint32_t layout_tag;
	// Looked for in the error when creation fails, otherwise in the creation log; "" skips the
	// latter check.
	const char *note; /* a line of the negotiation log */
};

void PrintTo(const NegotiationCase &c, std::ostream *os)
{
	*os << c.name;
}

class Negotiation : public CoreAudioTest, public ::testing::WithParamInterface<NegotiationCase>
{
};

TEST_P(Negotiation, PicksTheFirstFormatOfferingTheBitrate)
{
	const NegotiationCase &c = GetParam();
	// Lives until the end of the test body, so both the negotiation of defaults and the creation
	// see the same offer.
	ScopedEnv bitrates("TAVI_COREAUDIO_BITRATES", c.bitrates);
	start();
	zub_data_t *s = settings(c.kbps, c.allow_he);
	void *made = create(s, c.channels);
	zub_data_release(s);
	const std::string prefix = instance_prefix;
	// No instance exists in these cases, so the mode and channel map checks are skipped.
	if (!c.mode) {
		EXPECT_EQ(made, nullptr);
		const std::string error = line(prefix + "Could not create encoder");
		EXPECT_NE(error.find(c.note), std::string::npos) << error;
		return;
	}
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(mode_of(line(prefix + "settings:")), c.mode);
	if (*c.note) {
		const std::string created = line(prefix + "Encoder created:\n");
		EXPECT_NE(created.find(c.note), std::string::npos) << created;
	}
	uint32_t in_tag = 0, out_tag = 0;
	const std::vector<int32_t> map = last_channel_map(&in_tag, &out_tag);
	if (!c.map.empty()) {
		EXPECT_EQ(map, c.map);
	}
	// Compared for each created instance; 0 is the expected value wherever no layout tag is set.
	EXPECT_EQ(in_tag, c.layout_tag);
	EXPECT_EQ(out_tag, c.layout_tag);
}

// The low 16 bits of a layout tag hold the channel count, here 4.
const uint32_t tag4 = (116u << 16) | 4;

// Offers are in bits per second, requests in kbps. At 64 with "aacp=64000" the first format tried
// already matches. At 128 neither HE format lists 128000, so plain AAC is chosen. Three channels
// go to AAC even though aacp offers the bitrate. A range counts by its ends: 128000 lies within
// 96000-160000 and is still refused.
INSTANTIATE_TEST_SUITE_P(
	Cases, Negotiation,
	::testing::Values(
		NegotiationCase{"HeV2At64", 2, 64, true, "aacp=64000;aach=64000", "HE-AAC v2", {}, 0,
				""},
		NegotiationCase{"HeSkippedAt128", 2, 128, true, "aacp=32000-64000;aach=48000,64000",
				"AAC",
				{},
				0,
				"Encoder does not support bitrate 128000 for format "
				"kAudioFormatMPEG4AAC_HE_V2 (0x61616370)\n"},
		NegotiationCase{"HeOffUsesAac", 2, 64, false, "aacp=64000", "AAC", {}, 0, ""},
		NegotiationCase{"ThreeChannelsAacOnly", 3, 128, true, "aacp=128000", "AAC",
				{2, 0, 1}, 0, ""},
		NegotiationCase{"FourChannels", 4, 192, true, "", "AAC", {2, 0, 1, 3}, tag4, ""},
		NegotiationCase{"FiveChannels", 5, 192, true, "", "AAC", {2, 0, 1, 3, 4}, 0, ""},
		NegotiationCase{"SixChannels", 6, 256, true, "", "AAC", {2, 0, 1, 4, 5, 3}, 0, ""},
		NegotiationCase{"EightChannels", 8, 320, true, "", "AAC", {2, 0, 1, 6, 7, 4, 5, 3},
				0, ""},
		NegotiationCase{"InsideRangeRefused", 2, 128, true, "aac=96000-160000", nullptr,
				{},
				0,
				"Could not create encoder for selected formats:\nTrying format "
				"kAudioFormatMPEG4AAC_HE_V2 (0x61616370)\nAudioConverterNew(in, "
				"out, &ca->converter) returned kAudioConverterErr_FormatNotSupported "
				"(1718449215)\n"},
		NegotiationCase{"InsideRangeRefusedAacOnly", 2, 128, false, "aac=96000-160000",
				nullptr,
				{},
				0,
				"Could not create encoder for selected format:\nTrying format "
				"kAudioFormatMPEG4AAC (0x61616320)\nEncoder does not support bitrate "
				"128000 for format kAudioFormatMPEG4AAC (0x61616320)"}),
	[](const ::testing::TestParamInfo<NegotiationCase> &info) { return info.param.name; });

TEST_F(CoreAudioTest, FailureWithoutNotesHasNoLogTail)
{
	start();
	zub_data_t *s = settings(128, false);
	ScopedEnv fail("TAVI_COREAUDIO_FAIL", "AudioConverterNew=op??");
	EXPECT_EQ(create(s), nullptr);
	zub_data_release(s);
	// Compares the whole message, so anything after the status would fail the test.
	EXPECT_EQ(line(std::string(instance_prefix) + "Could not create"),
		  std::string(instance_prefix) +
			  "Could not create encoder for selected format:\nTrying format "
			  "kAudioFormatMPEG4AAC (0x61616320)\nAudioConverterNew(in, out, "
			  "&ca->converter) returned kAudioConverterErr_OperationNotSupported "
			  "(1869627199)");
}

// The offer and failures for one child process, with the single summary line and the default
// expected from them.
struct DefaultCase {
	const char *name;
	const char *bitrates;
	const char *fail;
	int level;
	// Only the start of the message; the enumeration log may follow it.
	const char *line;
	long long kbps;
};

void PrintTo(const DefaultCase &c, std::ostream *os)
{
	*os << c.name;
}

class DefaultBitrate : public CoreAudioTest, public ::testing::WithParamInterface<DefaultCase>
{
};

/* The default is kept once per process, so each case runs in a fresh process of its own;
 * the child reports what went wrong on its standard error. */
bool default_negotiated(const DefaultCase &c, LogCapture &log)
{
	// Four threads ask for the defaults together, so they compete for the first calculation; all
	// must get the same value, and the summary must be logged once.
	std::vector<std::thread> threads;
	// Sized before the threads start, so each writes its own element and nothing is reallocated.
	std::vector<long long> seen(4);
	for (size_t i = 0; i < seen.size(); i++)
		threads.emplace_back([&seen, i] {
			zub_data_t *d = zub_encoder_defaults("CoreAudio_AAC");
			seen[i] = zub_data_get_int(d, "bitrate");
			zub_data_release(d);
		});
	for (std::thread &t : threads)
		t.join();
	bool ok = true;
	for (long long kbps : seen)
		if (kbps != c.kbps) {
			fprintf(stderr, "default %lld, expected %lld\n", kbps, c.kbps);
			ok = false;
		}
	int summaries = 0;
	// A match at the expected level adds 1 and at another level 100, so the sum is 1 only for a
	// single line at the right level; one of each gives 101.
	for (const auto &l : log.lines())
		if (l.second.rfind(c.line, 0) == 0)
			summaries += l.first == c.level ? 1 : 100;
	if (summaries != 1) {
		fprintf(stderr, "summary lines: %d\n", summaries);
		for (const auto &l : log.lines())
			fprintf(stderr, "%d %s\n", l.first, l.second.c_str());
		ok = false;
	}
	// The other defaults must hold whatever the bitrate negotiation came to.
	zub_data_t *d = zub_encoder_defaults("CoreAudio_AAC");
	ok = ok && zub_data_get_int(d, "samplerate") == 0 && zub_data_get_bool(d, "allow he-aac");
	zub_data_release(d);
	return ok;
}

TEST_P(DefaultBitrate, NegotiatedOnceAgainst128)
{
	// This style runs the test binary anew for the child, so no default kept by an earlier case is
	// inherited.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child's exit code carries the result. exit() ends the child before gtest would call
	// TearDown(), so it is called by hand to stop the core and remove the child's temporary
	// folder. The empty pattern accepts any error output.
	EXPECT_EXIT(
		{
			ScopedEnv bitrates("TAVI_COREAUDIO_BITRATES", GetParam().bitrates);
			ScopedEnv fail("TAVI_COREAUDIO_FAIL", GetParam().fail);
			start();
			const bool ok = default_negotiated(GetParam(), log);
			TearDown();
			exit(ok ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

// "Closest" offers 100 and 150 as range ends: 150 is 22 away from 128 and 100 is 28 away, so 150
// wins. "None" logs an error and still returns 128.
INSTANTIATE_TEST_SUITE_P(
	Cases, DefaultBitrate,
	::testing::Values(
		DefaultCase{"Exact", "", "", LOG_DEBUG,
			    "[CoreAudio encoder]: Default bitrate matching log for bitrate 128:\n"
			    "Trying kAudioFormatMPEG4AAC_HE_V2 (0x61616370)\n",
			    128},
		DefaultCase{"Closest", "aac=100000-150000", "", LOG_INFO,
			    "[CoreAudio encoder]: Default bitrate (128) isn't supported, returning "
			    "150 as closest match:\n",
			    150},
		DefaultCase{"None", "", "AudioConverterNew=-50", LOG_ERROR,
			    "[CoreAudio encoder]: No matching bitrates found for target bitrate "
			    "128:\nTrying kAudioFormatMPEG4AAC_HE_V2 (0x61616370)\n"
			    "AudioConverterNew(&in, &out, &converter): kAudio_ParamError (-50)\n"
			    "Could not get converter\n",
			    128}),
	[](const ::testing::TestParamInfo<DefaultCase> &info) { return info.param.name; });

// One failing call and the message it must leave.
struct ErrorCase {
	const char *name;
	int kbps;
	const char *fail;
	int level;
	const char *line; /* after the instance prefix */
	// False when the failure must stop creation, true when the encoder carries on without the
	// value.
	bool created;
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
	*os << c.name;
}

class CreationErrors : public CoreAudioTest, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(CreationErrors, NameTheCallAndTheStatus)
{
	const ErrorCase &c = GetParam();
	start();
	// HE is off, so a single format is tried and the injected failure meets no fallback to another
	// one.
	zub_data_t *s = settings(c.kbps, false);
	ScopedEnv fail("TAVI_COREAUDIO_FAIL", c.fail);
	void *made = create(s);
	zub_data_release(s);
	EXPECT_EQ(made != nullptr, c.created);
	// On failure, prints the first line the instance logged.
	EXPECT_TRUE(log.has(c.level, std::string(instance_prefix) + c.line))
		<< line(instance_prefix);
}

// Statuses with a known name are logged as name and number: "fmt?" becomes 1718449215 and "!siz"
// 561211770. The unknown 1234 appears as a bare number. Only the packet size query has a fallback,
// so it warns while the others are errors.
INSTANTIATE_TEST_SUITE_P(
	Cases, CreationErrors,
	::testing::Values(
		ErrorCase{"ZeroBitrate", 0, "", LOG_ERROR, "Invalid bitrate specified", false},
		ErrorCase{"Quality", 128, "AudioConverterSetProperty:cqlt=-50", LOG_ERROR,
			  "Error in AudioConverterSetProperty( ca->converter, "
			  "kAudioConverterCodecQuality, sizeof(converter_quality), "
			  "&converter_quality): kAudio_ParamError (-50)",
			  false},
		ErrorCase{"Bitrate", 128, "AudioConverterSetProperty:brte=fmt?", LOG_ERROR,
			  "Error in AudioConverterSetProperty(ca->converter, "
			  "kAudioConverterEncodeBitRate, sizeof(bitrate), &bitrate): "
			  "kAudioConverterErr_FormatNotSupported (1718449215)",
			  false},
		ErrorCase{"InputDescription", 128, "AudioConverterGetProperty:cisd=1234", LOG_ERROR,
			  "Error in AudioConverterGetProperty( ca->converter, "
			  "kAudioConverterCurrentInputStreamDescription, &size, &in): 1234",
			  false},
		ErrorCase{"OutputDescription", 128, "AudioConverterGetProperty:cosd=!siz", LOG_ERROR,
			  "Error in AudioConverterGetProperty( ca->converter, "
			  "kAudioConverterCurrentOutputStreamDescription, &size, &out): "
			  "kAudioConverterErr_BadPropertySizeError (561211770)",
			  false},
		ErrorCase{"PacketSizeFallback", 128, "AudioConverterGetProperty:xops=-108",
			  LOG_WARNING,
			  "Error in AudioConverterGetProperty(PacketSz): kAudio_MemFullError (-108)",
			  true}),
	[](const ::testing::TestParamInfo<ErrorCase> &info) { return info.param.name; });

TEST_F(CoreAudioTest, PacketSizeFallbackSizesTheBufferAt32768)
{
	start();
	zub_data_t *s = settings(128, false);
	ScopedEnv fail("TAVI_COREAUDIO_FAIL", "AudioConverterGetProperty:xops=-108");
	ASSERT_NE(create(s), nullptr);
	zub_data_release(s);
	// The failed query leaves 32768 as the output buffer size, and comparing the whole message
	// also pins the other settings: AAC, 128, 48000 and constant bitrate.
	EXPECT_EQ(line(std::string(instance_prefix) + "settings:"),
		  std::string(instance_prefix) +
			  "settings:\n\tmode:          AAC\n\tbitrate:       128\n\tsample rate:   "
			  "48000\n\tcbr:           on\n\toutput buffer: 32768");
}

} // namespace
