// The connector and format vocabulary: IOSelection names, sources, destinations and
// channels; classification; raster classes; level-B conversion; normalisation of detected
// formats; the core's pixel formats; device rules; settings records.
#include "aja-test.h"

#include "aja-props.h"
#include "aja-settings.h"

using namespace aja;

namespace
{

// Enumerators are written as plain numbers, so a renumbering shows up here even if the names still
// match. SDI n is input source n + 4, output destination n + 1 and channel n - 1: SDI 5 gives 9, 6
// and 4.
TEST(AjaVocabulary, EveryIOSelectionHasItsNameConnectorsAndChannels)
{
	using S = std::vector<int>;
	// One row for each selection tested. An empty list means the selection has no connector in
	// that direction: HDMI 1 has no output and HDMI OUT no input. HDMI 1 and HDMI IN share input
	// source 1.
	const struct {
		int value;
		const char *name;
		S inputs, outputs, in_channels, out_channels;
	} table[] = {
	    {0, "SDI 1", {5}, {2}, {0}, {0}},
	    {1, "SDI 2", {6}, {3}, {1}, {1}},
	    {4, "SDI 5", {9}, {6}, {4}, {4}},
	    {7, "SDI 8", {12}, {9}, {7}, {7}},
	    {8, "SDI 1 & 2", {5, 6}, {2, 3}, {0, 1}, {0, 1}},
	    {9, "SDI 3 & 4", {7, 8}, {4, 5}, {2, 3}, {2, 3}},
	    {10, "SDI 5 & 6", {9, 10}, {6, 7}, {4, 5}, {4, 5}},
	    {11, "SDI 7 & 8", {11, 12}, {8, 9}, {6, 7}, {6, 7}},
	    {12, "SDI 1-4", {5, 6, 7, 8}, {2, 3, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}},
	    {13, "SDI 5-8", {9, 10, 11, 12}, {6, 7, 8, 9}, {4, 5, 6, 7}, {4, 5, 6, 7}},
	    {14, "HDMI 1", {1}, {}, {0}, {}},
	    {15, "HDMI 2", {2}, {}, {1}, {}},
	    {17, "HDMI 4", {4}, {}, {3}, {}},
	    {18, "HDMI IN", {1}, {}, {0}, {}},
	    {19, "HDMI OUT", {}, {1}, {}, {0}},
	    {20, "ANALOG IN", {0}, {}, {0}, {}},
	    {21, "ANALOG OUT", {}, {0}, {}, {0}},
	    {22, "Invalid", {}, {}, {}, {}},
	};
	for (const auto &row : table) {
		SCOPED_TRACE(row.name);
		IOSelection io = IOSelection(row.value);
		EXPECT_EQ(IOSelectionName(io), row.name);
		S inputs, outputs, in_ch, out_ch;
		// Sources are collected in iteration order and compared as vectors, so a wrong order or a
		// repeated connector fails as well as a wrong one.
		for (NTV2InputSource s : InputSourcesOf(io)) {
			inputs.push_back(int(s));
			in_ch.push_back(int(ChannelOf(s)));
		}
		for (NTV2OutputDestination d : OutputDestinationsOf(io)) {
			outputs.push_back(int(d));
			out_ch.push_back(int(ChannelOf(d)));
		}
		EXPECT_EQ(inputs, row.inputs);
		EXPECT_EQ(outputs, row.outputs);
		EXPECT_EQ(in_ch, row.in_channels);
		EXPECT_EQ(out_ch, row.out_channels);
	}
	// The invalid source comes directly after SDI 8, which is 12. A connector inserted into the
	// kit's enumeration would move it.
	EXPECT_EQ(int(NTV2_INPUTSOURCE_INVALID), 13);
}

TEST(AjaVocabulary, SelectionsAreClassifiedByTheirValue)
{
	// Sweeps both sides of each boundary. Selection 12 must be SDI and quad but neither single nor
	// dual, while 20 to 22 (analog and invalid) must fail all five predicates.
	for (int v = 0; v <= 22; v++) {
		SCOPED_TRACE(v);
		IOSelection io = IOSelection(v);
		EXPECT_EQ(IsSDISelection(io), v <= 13);
		EXPECT_EQ(IsSingleSDISelection(io), v <= 7);
		EXPECT_EQ(IsDualSDISelection(io), v >= 8 && v <= 11);
		EXPECT_EQ(IsQuadSDISelection(io), v == 12 || v == 13);
		EXPECT_EQ(IsHDMISelection(io), v >= 14 && v <= 19);
	}
}

TEST(AjaVocabulary, RasterClassesCoverTheirRangesAndNothingElse)
{
	// Both ends are inclusive, and each row starts one after the previous row's end, so 0 to 500
	// is checked without a gap. Keep it that way when a range changes: growing one row means
	// shrinking its neighbour.
	const struct {
		uint32_t from, to;
		RasterClass cls;
	} ranges[] = {
	    {0, 0, RasterClass::Unknown},     {1, 30, RasterClass::HD},
	    {31, 31, RasterClass::Unknown},   {32, 37, RasterClass::SD},
	    {38, 79, RasterClass::Unknown},   {80, 109, RasterClass::UHD_4K},
	    {110, 121, RasterClass::HD},      {122, 199, RasterClass::Unknown},
	    {200, 307, RasterClass::UHD_4K},  {308, 349, RasterClass::Unknown},
	    {350, 360, RasterClass::UHD2_8K}, {361, 399, RasterClass::Unknown},
	    {400, 414, RasterClass::UHD2_8K}, {415, 500, RasterClass::Unknown},
	};
	for (const auto &r : ranges)
		for (uint32_t f = r.from; f <= r.to; f++)
			EXPECT_EQ(RasterClassOf(NTV2VideoFormat(f)), r.cls) << f;
	/* The 2K film formats are not classified. */
	for (uint32_t f = 64; f <= 68; f++)
		EXPECT_EQ(RasterClassOf(NTV2VideoFormat(f)), RasterClass::Unknown);
}

TEST(AjaVocabulary, LevelBFormatsMapToTheirLevelAFormats)
{
	// Level-B format first, expected result second. The last four pairs map to themselves: a
	// format that is not level B must come back unchanged, including 24, which is itself the
	// result for 19.
	const uint32_t pairs[][2] = {{18, 23},   {19, 24},   {20, 25},   {117, 115},
				     {118, 116}, {119, 114}, {120, 111}, {121, 110},
				     {24, 24},   {213, 213}, {0, 0},     {4, 4}};
	for (const auto &p : pairs) {
		EXPECT_EQ(LevelBToLevelA(NTV2VideoFormat(p[0])), p[1]) << p[0];
		/* The kit's names agree: the level-A partner of a "b" format ends in "a". */
		if (p[0] != p[1]) {
			// Swaps the last letter of the level-B name, so "1080p59.94b" must give "1080p59.94a".
			// This checks the number pairs against the kit's own names; unchanged pairs are
			// skipped because their names need not end in "b".
			std::string b = NTV2VideoFormatToString(NTV2VideoFormat(p[0]));
			std::string a = NTV2VideoFormatToString(NTV2VideoFormat(p[1]));
			EXPECT_EQ(b.substr(0, b.size() - 1) + "a", a);
		}
	}
}

TEST(AjaVocabulary, DetectedFormatsAreNormalisedForTheSelection)
{
	// The result depends on selection, format and device together. A quad selection turns an HD
	// signal into the matching 4x format, even from interlaced (1080i50 becomes psf25), but leaves
	// UHD alone. UHD on a single SDI becomes 4x on the KONA 4 and stays as it is on the KONA 5.
	const struct {
		int io;
		const char *format;
		NTV2DeviceID device;
		const char *expect;
	} cases[] = {
	    {0, "1080p59.94b", DEVICE_ID_KONA5, "1080p59.94a"},
	    {8, "1080p59.94b", DEVICE_ID_KONA5, "1080p59.94b"}, /* dual link keeps level B */
	    {8, "UHDp59.94b", DEVICE_ID_KONA5, "UHDp59.94b"},   /* not HD: no level-A partner */
	    {12, "1080p59.94a", DEVICE_ID_KONA4, "4x1920x1080p59.94"},
	    {12, "1080p59.94b", DEVICE_ID_KONA4, "4x1920x1080p59.94"},
	    {13, "1080p25", DEVICE_ID_KONA4, "4x1920x1080p25"},
	    {12, "1080i50", DEVICE_ID_KONA4, "4x1920x1080psf25"},
	    {12, "2Kx1080p24", DEVICE_ID_KONA4, "4x2048x1080p24"},
	    {12, "UHDp59.94", DEVICE_ID_KONA4, "UHDp59.94"},
	    {0, "UHDp59.94", DEVICE_ID_KONA4, "4x1920x1080p59.94"}, /* 2SI on one SDI */
	    {0, "4Kp25", DEVICE_ID_IO4KPLUS, "4x2048x1080p25"},
	    {0, "UHDp59.94", DEVICE_ID_KONA5, "UHDp59.94"}, /* 12G routing keeps it */
	    {8, "UHDp59.94", DEVICE_ID_KONA4, "UHDp59.94"},
	    {14, "1080p59.94b", DEVICE_ID_KONA5, "1080p59.94a"},
	    {0, "720p59.94", DEVICE_ID_KONA5, "720p59.94"},
	};
	// Finds a format by the kit's name for it, the lowest number winning if a name occurs twice.
	// An unmatched name gives NTV2_FORMAT_UNKNOWN, which the assertion in the loop turns into a
	// failure, so a mistyped row can't pass unnoticed.
	auto by_name = [](const std::string &name) {
		for (uint32_t f = 0; f < NTV2_FORMAT_END; f++)
			if (NTV2VideoFormatToString(NTV2VideoFormat(f)) == name)
				return NTV2VideoFormat(f);
		return NTV2_FORMAT_UNKNOWN;
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.format) + " on " + IOSelectionName(IOSelection(c.io)));
		NTV2VideoFormat in = by_name(c.format);
		ASSERT_NE(in, NTV2_FORMAT_UNKNOWN);
		// Results are compared by name, so two format numbers that share a name would count as
		// equal here.
		EXPECT_EQ(NTV2VideoFormatToString(
			      NormalizeDetectedFormat(IOSelection(c.io), in, c.device)),
			  c.expect);
	}
}

TEST(AjaVocabulary, PixelFormatsMapToTheCoresRawFormats)
{
	// Values that match none of the branches must give VIDEO_FORMAT_NONE, so a newly supported
	// pixel format has to be added here too.
	for (uint32_t v = 0; v <= 32; v++) {
		NTV2FrameBufferFormat fbf = NTV2FrameBufferFormat(v);
		video_format want = VIDEO_FORMAT_NONE;
		if (fbf == NTV2_FBF_8BIT_YCBCR)
			want = video_format(5);
		else if (fbf == NTV2_FBF_ARGB || fbf == NTV2_FBF_RGBA || fbf == NTV2_FBF_ABGR)
			want = video_format(7);
		else if (fbf == NTV2_FBF_24BIT_RGB || fbf == NTV2_FBF_24BIT_BGR)
			want = video_format(11);
		EXPECT_EQ(CoreVideoFormatFor(fbf), want) << v;
		// Being RGB is separate from having a core format: fourteen values are listed, but only
		// six formats map to one. A value repeated in this list would break the test, since the
		// count must be exactly 1.
		const uint32_t rgb[] = {2, 3, 4, 6, 7, 12, 13, 15, 16, 17, 20, 21, 22, 24};
		EXPECT_EQ(IsRGBPixelFormat(fbf), std::count(std::begin(rgb), std::end(rgb), v) == 1)
		    << v;
	}
}

TEST_F(AjaTest, TheLevelBFlagOfAnInputIsReadOnlyWhereTheInputCanCarryIt)
{
	// The cards are opened by index in the order they were added. Both get the same flag, in the
	// register after the first input's, so the LHi's false answer comes from its model and not
	// from a clear bit. On the KONA 5, channel 1 stays false because its own register was not
	// written.
	int k5 = ajasim::add_card("KONA 5", "A");
	int lhi = ajasim::add_card("KONA LHi", "B");
	CNTV2Card kona5(0), konalhi(1);
	for (int card : {k5, lhi})
		ajasim::write_register(card, kRegSDIIn1Control + 1, kRegMaskSDIIn3GbPresent);
	EXPECT_TRUE(InputIsLevelB(&kona5, NTV2_CHANNEL2));
	EXPECT_FALSE(InputIsLevelB(&kona5, NTV2_CHANNEL1));
	EXPECT_FALSE(InputIsLevelB(&konalhi, NTV2_CHANNEL2)); /* no 3G inputs */
	EXPECT_FALSE(InputIsLevelB(nullptr, NTV2_CHANNEL1));
}

TEST(AjaVocabulary, DeviceRulesPerModel)
{
	// Variants of one model can differ: the IO4K has the monitor output and belongs to the Io4K
	// family, the IO4KUFC neither.
	const struct {
		NTV2DeviceID id;
		bool monitor, io4k, ttap;
		uint32_t audio, stores;
	} rows[] = {
	    {DEVICE_ID_KONA1, false, false, false, 2, 2},
	    {DEVICE_ID_KONALHI, false, false, false, 2, 2}, /* the kit says 1 audio system */
	    {DEVICE_ID_KONALHEPLUS, false, false, false, 2, 2},
	    {DEVICE_ID_KONAHDMI, false, false, false, 4, 4},
	    {DEVICE_ID_KONA3G, false, false, false, 4, 4},
	    {DEVICE_ID_IOXT, true, false, false, 1, 2},
	    {DEVICE_ID_IO4K, true, true, false, 4, 4},
	    {DEVICE_ID_IO4KUFC, false, false, false, 4, 4},
	    {DEVICE_ID_IO4KPLUS, true, true, false, 4, 4},
	    {DEVICE_ID_KONA4, true, false, false, 4, 4},
	    {DEVICE_ID_KONA4UFC, false, false, false, 4, 4},
	    {DEVICE_ID_KONA5, true, false, false, 4, 4},
	    {DEVICE_ID_KONA5_8KMK, true, false, false, 4, 4},
	    {DEVICE_ID_KONA5_8K, true, false, false, 4, 4},
	    {DEVICE_ID_KONA5_2X4K, true, false, false, 4, 4},
	    {DEVICE_ID_IOX3, true, false, false, 4, 4},
	    {DEVICE_ID_TTAP_PRO, false, false, true, 1, 1},
	    {DEVICE_ID_CORVIDHBR, false, false, false, 1, 1}, /* the kit says 4 frame stores */
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(NTV2DeviceIDToString(r.id));
		EXPECT_EQ(HasHdmiMonitorOut(r.id), r.monitor);
		EXPECT_EQ(IsIo4KFamily(r.id), r.io4k);
		EXPECT_EQ(IsTTapPro(r.id), r.ttap);
		EXPECT_EQ(AudioSystemCount(r.id), r.audio);
		EXPECT_EQ(FrameStoreCount(r.id), r.stores);
	}
	// Pins the kit's own answers where the rows above expect something else: 1 audio system
	// against 2 for the KONA LHi, and 4 frame stores against 1 for the Corvid HBR.
	EXPECT_EQ(NTV2DeviceGetNumAudioSystems(DEVICE_ID_KONALHI), 1u);
	EXPECT_EQ(NTV2DeviceGetNumFrameStores(DEVICE_ID_CORVIDHBR), 4u);
}

TEST(AjaVocabulary, InputSelectionsAModelSupports)
{
	// List the selections in ascending order, since the sweep below collects them that way. The
	// output selections 19 and 21 and the invalid 22 appear in no row.
	const struct {
		NTV2DeviceID id;
		std::vector<int> supported; /* of 0-22 */
	} rows[] = {
	    {DEVICE_ID_KONA1, {0}},
	    {DEVICE_ID_KONALHI, {0, 1, 8, 18, 20}}, /* "HDMI 1" refused, "HDMI IN" kept */
	    {DEVICE_ID_KONAHDMI, {14, 15, 16, 17}}, /* "HDMI IN" refused */
	    {DEVICE_ID_IO4K, {0, 1, 2, 3, 8, 9, 12, 18}},
	    {DEVICE_ID_IOX3, {0, 1, 2, 3, 8, 9, 12, 18}},
	    {DEVICE_ID_KONA5, {0, 1, 2, 3, 8, 9, 12}},
	    {DEVICE_ID_TTAP_PRO, {}},
	};
	for (const auto &r : rows) {
		SCOPED_TRACE(NTV2DeviceIDToString(r.id));
		std::vector<int> got;
		for (int v = 0; v <= 22; v++)
			if (SupportsInputSelection(r.id, IOSelection(v)))
				got.push_back(v);
		EXPECT_EQ(got, r.supported);
	}
}

TEST(AjaVocabulary, SettingsRecordsDeriveFrameStoresAudioSystemsAndRates)
{
	// SDI 5 on the four-store IO4K ends on store 4, and SDI 1 on the KONA 1 uses store 2. HDMI OUT
	// on the KONA 5 depends on the format: store 3 for format 211, which is in the UHD/4K class,
	// and 4 for 1080p. Only the KONA 3G row has different stores for playout and routing.
	const struct {
		NTV2DeviceID id;
		int io;
		NTV2VideoFormat format;
		NTV2Channel store, routing;
	} outputs[] = {
	    {DEVICE_ID_KONA5, 2, NTV2_FORMAT_1080p_5994_A, NTV2_CHANNEL3, NTV2_CHANNEL3},
	    {DEVICE_ID_IO4K, 4, NTV2_FORMAT_1080p_5994_A, NTV2_CHANNEL4, NTV2_CHANNEL4},
	    {DEVICE_ID_KONA1, 0, NTV2_FORMAT_1080p_5994_A, NTV2_CHANNEL2, NTV2_CHANNEL2},
	    {DEVICE_ID_TTAP_PRO, 19, NTV2_FORMAT_1080p_5994_A, NTV2_CHANNEL1, NTV2_CHANNEL1},
	    {DEVICE_ID_KONA5, 19, NTV2VideoFormat(211), NTV2_CHANNEL3, NTV2_CHANNEL3},
	    {DEVICE_ID_KONA5, 19, NTV2_FORMAT_1080p_5994_A, NTV2_CHANNEL4, NTV2_CHANNEL4},
	    {DEVICE_ID_KONA3G, 19, NTV2VideoFormat(211), NTV2_CHANNEL4, NTV2_CHANNEL3},
	};
	for (const auto &o : outputs) {
		SCOPED_TRACE(NTV2DeviceIDToString(o.id) + " " + IOSelectionName(IOSelection(o.io)));
		OutputSettings s;
		s.deviceID = o.id;
		s.ioSelect = IOSelection(o.io);
		// Takes the first destination without an emptiness check, so a row must use a selection
		// that has an output; HDMI 1, for one, has none.
		s.outputDest = *OutputDestinationsOf(s.ioSelect).begin();
		s.videoFormat = o.format;
		EXPECT_EQ(s.FrameStore(), o.store);
		// The audio system has the number of the frame store, not of the routing store: the KONA
		// 3G row expects system 4 although it routes through store 3.
		EXPECT_EQ(s.AudioSystem(), NTV2AudioSystem(o.store));
		EXPECT_EQ(s.RoutingFrameStore(), o.routing);
	}
	OutputSettings out;
	EXPECT_EQ(out.ioSelect, IOSelection::Invalid);
	EXPECT_EQ(out.pixelFormat, NTV2_FBF_INVALID);
	EXPECT_EQ(out.AudioFrameSize(), 32u);
	EXPECT_EQ(out.SpeakerLayout(), SPEAKERS_7POINT1);
	// The first element spells out the pair type, which the braced ones rely on. 44100 has no code
	// of its own and shares 0 with 48000.
	for (auto rate : {std::make_pair(48000u, 0u), {96000u, 1u}, {192000u, 2u}, {44100u, 0u}}) {
		out.audioSampleRate = rate.first;
		EXPECT_EQ(out.AudioRateCode(), rate.second);
	}
	out.audioNumChannels = 2;
	EXPECT_EQ(out.SpeakerLayout(), SPEAKERS_STEREO);

	SourceSettings src;
	EXPECT_EQ(src.FirstInputSource(), NTV2_INPUTSOURCE_INVALID);
	src.deviceID = DEVICE_ID_KONAHDMI;
	src.ioSelect = IOSelection::HDMI2;
	// With a UHD format, HDMI 2 moves to frame store 3 while its channel and audio system stay at
	// 2. In 1080p the store is 2 again. Unlike for outputs, the audio system does not follow the
	// store.
	src.videoFormat = NTV2VideoFormat(211);
	EXPECT_EQ(src.FirstInputSource(), NTV2_INPUTSOURCE_HDMI2);
	EXPECT_EQ(src.Channel(), NTV2_CHANNEL2);
	EXPECT_EQ(src.AudioSystem(), NTV2_AUDIOSYSTEM_2);
	EXPECT_EQ(src.FrameStore(), NTV2_CHANNEL3);
	src.videoFormat = NTV2_FORMAT_1080p_5994_A;
	EXPECT_EQ(src.FrameStore(), NTV2_CHANNEL2);
	src.ioSelect = IOSelection::SDI5_6;
	EXPECT_EQ(src.FirstInputSource(), NTV2_INPUTSOURCE_SDI5);

	SourceSettings other = src;
	VpidInfo vpid;
	// The top byte is the standard, and the low four bits of the third byte are the sampling: 0 in
	// 0x89CA0001 is 4:2:2, 2 in 0x85000201 is GBR 4:4:4. Decode() must run after the raw words are
	// set.
	vpid.vpidA = 0x89CA0001; /* 1080p ST 425 level A, 4:2:2 */
	vpid.vpidB = 0x85000201; /* GBR 4:4:4 */
	vpid.Decode();
	EXPECT_EQ(vpid.standardA, 0x89u);
	EXPECT_EQ(vpid.samplingA, VPIDSampling_YUV_422);
	EXPECT_EQ(vpid.samplingB, VPIDSampling_GBR_444);
	// A record that was never decoded must say unknown, because a zero sampling field would read
	// as 4:2:2.
	EXPECT_EQ(VpidInfo().samplingA, VPIDSampling_Unknown);
	other.vpids.push_back(vpid);
	// One record now holds a VPID and the other none, yet they count as the same. The autoDetect
	// change below is therefore what makes them differ.
	EXPECT_TRUE(src.SameAs(other));
	other.autoDetect = true;
	EXPECT_FALSE(src.SameAs(other));
}

} // namespace
