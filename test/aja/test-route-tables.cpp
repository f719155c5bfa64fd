// The routing tables: the presets and route strings listed back in their published form,
// the socket tables likewise, socket channels, and the preset look-up.
#include "aja-test.h"
#include "routing-test.h"

#include "aja-route-parser.h"
#include "aja-route-presets.h"

#include <algorithm>
#include <cstdio>

using namespace aja;

namespace
{

// Checks the routing tables as plain data, with no card plugged. Two tests write a whole table out
// as text, through PresetLine or SocketRows, and compare it with a golden file, so a row that is
// added, dropped or changed shows up as a text difference. The other two work from case tables:
// one finds sockets by crosspoint and compares widget and channel, the other queries the preset
// look-up and compares the name it gives. DeviceName knows three models and prints a question mark
// for other ids.
std::string DeviceName(NTV2DeviceID id)
{
	switch (id) {
	case DEVICE_ID_TTAP_PRO:
		return "T-TAP Pro";
	case DEVICE_ID_IO4KPLUS:
		return "Io4K+";
	case DEVICE_ID_KONA5:
		return "KONA 5";
	default:
		return "?";
	}
}

// Prints the route as R and its one-based place in RouteStrings(), the same number the second
// table of the golden file carries, so a long route shared by presets is spelled out once. A route
// missing from a list of 33 would print as R34, which no row has.
std::string PresetLine(const RoutePreset &p)
{
	// Indexed by the numeric value of HdmiSignalFormat, so the order must follow the enum. A new
	// enumerator needs a text here, or the index runs past the array.
	static const char *hdmi[] = {"HD YCbCr", "HD RGB", "4K YCbCr", "4K RGB", "none"};
	const auto &routes = RouteStrings();
	size_t route = std::find(routes.begin(), routes.end(), p.route) - routes.begin();
	std::string devices;
	// A preset without device ids leaves this string empty, and the row then says "any".
	for (NTV2DeviceID id : p.deviceIDs)
		devices += (devices.empty() ? "" : ", ") + DeviceName(id);
	// snprintf cuts a longer row at 511 characters, which would drop its closing newline and run
	// it into the next row.
	char text[512];
	snprintf(
	    text, sizeof(text),
	    "| \"%s\" | %s | %s | %d | %s | 0x%02X | %u | %u | 0x%03X | %s | %s | %s | R%zu |\n",
	    p.name.c_str(), p.kind == ConnectionKind::HDMI ? "HDMI" : "SDI",
	    p.mode == NTV2_MODE_DISPLAY ? "display" : "capture", int(p.rasterClass),
	    hdmi[int(p.hdmiFormat)], p.vpidStandard, p.numChannels, p.numFrameStores, p.flags,
	    p.isRGB ? "yes" : "no", p.absoluteChannels ? "yes" : "no",
	    devices.empty() ? "any" : devices.c_str(), route + 1);
	return text;
}

// Folds neighbouring entries with the same name and stream into one row, their crosspoints listed
// in table order. Three such entries a, b and c give one row ending in `a`, `b`, `c`. Just the
// neighbours are compared, so the same pair further down the table opens a second row.
template <typename Socket, typename Name>
std::string SocketRows(const std::vector<Socket> &table, Name name_of)
{
	std::string text;
	// Entry 0 is the empty placeholder, which the test checks on its own.
	for (size_t i = 1; i < table.size(); i++) {
		const Socket &s = table[i];
		bool first =
		    i == 1 || table[i - 1].name != s.name || table[i - 1].stream != s.stream;
		// The size test has to come first, as it keeps table[i + 1] from being read past the end.
		bool last = i + 1 == table.size() || table[i + 1].name != s.name ||
			    table[i + 1].stream != s.stream;
		if (first)
			text += "| \"" + s.name + "\" | " + std::to_string(s.stream) + " | ";
		else
			text += ", ";
		text += "`" + name_of(s.xpt) + "`";
		if (last)
			text += " |\n";
	}
	// The blank line separates the input table from the output table in the golden text.
	return text + "\n";
}

TEST(AjaRouteTables, PresetsAndRouteStringsListBackInNameOrder)
{
	RoutePresetTable table;
	// The counts are asserted first, so a lost row is reported as a number before the long text
	// comparison.
	ASSERT_EQ(table.Presets().size(), 90u);
	ASSERT_EQ(RouteStrings().size(), 33u);
	std::string text;
	for (const auto &item : table.Presets()) {
		// The key and the name are stored separately, and other tests fetch presets by key, so the
		// two must agree.
		EXPECT_EQ(item.first, item.second.name);
		text += PresetLine(item.second);
	}
	text += "\n";
	for (size_t i = 0; i < RouteStrings().size(); i++) {
		const std::string &r = RouteStrings()[i];
		// Presets may carry an empty route, so it gets a visible text of its own.
		text += "| R" + std::to_string(i + 1) + " | " +
			(r.empty() ? std::string("(empty)") : "\"" + r + "\"") + " |\n";
	}
	EXPECT_EQ(text, ReadGolden("route-presets.txt"));
}

TEST(AjaRouteTables, SocketTablesListBackWithTheirEmptyFirstEntry)
{
	const auto &in = Routing::InputSockets();
	const auto &out = Routing::OutputSockets();
	// The sizes are asserted before entry 0 is read, since an empty table would have none.
	ASSERT_EQ(in.size(), 128u);
	ASSERT_EQ(out.size(), 173u);
	EXPECT_EQ(in[0].name, "");
	EXPECT_EQ(in[0].xpt, NTV2_INPUT_CROSSPOINT_INVALID);
	EXPECT_EQ(out[0].name, "");
	EXPECT_EQ(out[0].xpt, NTV2_OUTPUT_CROSSPOINT_INVALID);
	std::string text = SocketRows(in, NTV2InputCrosspointIDToString) +
			   SocketRows(out, NTV2OutputCrosspointIDToString);
	EXPECT_EQ(text, ReadGolden("route-sockets.txt"));
}

TEST(AjaRouteTables, SocketsTakeTheChannelOfTheirWidget)
{
	// Returns a copy of the first socket with this crosspoint. An unlisted crosspoint gives the
	// placeholder entry, whose invalid crosspoint then shows as an empty name in the trace.
	auto in_of = [](NTV2InputCrosspointID x) {
		for (const auto &s : Routing::InputSockets())
			if (s.xpt == x)
				return s;
		return Routing::InputSockets()[0];
	};
	auto out_of = [](NTV2OutputCrosspointID x) {
		for (const auto &s : Routing::OutputSockets())
			if (s.xpt == x)
				return s;
		return Routing::OutputSockets()[0];
	};
	const struct {
		Routing::InputSocket socket;
		NTV2WidgetID widget;
		NTV2Channel channel;
	} inputs[] = {
	    {in_of(NTV2_XptFrameBuffer3BInput), NTV2_WgtFrameBuffer3, NTV2_CHANNEL3},
	    {in_of(NTV2_XptSDIOut4InputDS2), NTV2_WgtSDIOut4, NTV2_CHANNEL4},
	    /* The monitor output is channel 5 although its widget says channel 1. */
	    {in_of(NTV2_XptSDIOut5Input), NTV2_WgtSDIMonOut1, NTV2_CHANNEL5},
	    {in_of(NTV2_XptHDMIOutQ4Input), NTV2_WgtHDMIOut1, NTV2_CHANNEL1},
	    {in_of(NTV2_Xpt425Mux4BInput), NTV2_Wgt425Mux4, NTV2_CHANNEL4},
	};
	for (const auto &row : inputs) {
		SCOPED_TRACE(NTV2InputCrosspointIDToString(row.socket.xpt));
		EXPECT_EQ(row.socket.widget, row.widget);
		EXPECT_EQ(row.socket.channel, row.channel);
	}
	// The widget call still answers channel 1 for the monitor output, so the channel 5 expected
	// above cannot be had from this call alone.
	EXPECT_EQ(NTV2WidgetChannel(NTV2_WgtSDIMonOut1), NTV2_CHANNEL1);
	const struct {
		Routing::OutputSocket socket;
		NTV2WidgetID widget;
		NTV2Channel channel;
	} outputs[] = {
	    {out_of(NTV2_XptLUT1YUV), NTV2_WgtLUT1, NTV2_CHANNEL1},
	    {out_of(NTV2_XptHDMIIn1Q3RGB), NTV2_WgtHDMIIn1, NTV2_CHANNEL1},
	    {out_of(NTV2_XptHDMIIn2Q2RGB), NTV2_WgtHDMIIn2, NTV2_CHANNEL2},
	    {out_of(NTV2_XptDuallinkOut7DS2), NTV2_WgtDualLinkOut7, NTV2_CHANNEL7},
	    {out_of(NTV2_XptCSC5VidRGB), NTV2_WgtCSC5, NTV2_CHANNEL5},
	};
	for (const auto &row : outputs) {
		SCOPED_TRACE(NTV2OutputCrosspointIDToString(row.socket.xpt));
		EXPECT_EQ(row.socket.widget, row.widget);
		EXPECT_EQ(row.socket.channel, row.channel);
	}
}

TEST(AjaRouteTables, FindPresetPrefersTheDeviceRowThenTheFirstGenericOne)
{
	const NTV2VideoFormat k1080i = NTV2_FORMAT_1080i_5994, k1080p = NTV2_FORMAT_1080p_5994_A,
			      kUHD = NTV2VideoFormat(211), k8K = NTV2VideoFormat(355);
	const auto SDI = ConnectionKind::SDI, HDMI = ConnectionKind::HDMI;
	const auto none = HdmiSignalFormat::Unknown;
	// Several rows differ only in the device, to show the preference. With VPID 0xC0 the KONA 5
	// and Io4K+ get the "(Kona5/io4K+)" preset, while the KONA 4 gets the generic one of the same
	// name without the suffix.
	const struct {
		const char *what;
		ConnectionKind kind;
		NTV2DeviceID id;
		NTV2Mode mode;
		NTV2VideoFormat format;
		NTV2FrameBufferFormat pixels;
		ULWord vpid;
		HdmiSignalFormat hdmi;
		const char *expect; /* null: none */
	} cases[] = {
	    {"1080i single link", SDI, DEVICE_ID_KONA5, NTV2_MODE_CAPTURE, k1080i,
	     NTV2_FBF_8BIT_YCBCR, 0x85, none, "HD_1080_ST292_YCbCr_Capture"},
	    {"1080i single link elsewhere", SDI, DEVICE_ID_KONA1, NTV2_MODE_CAPTURE, k1080i,
	     NTV2_FBF_8BIT_YCBCR, 0x85, none, "HD_1080_ST292_YCbCr_Capture"},
	    {"quad 3Ga 2SI", SDI, DEVICE_ID_KONA5, NTV2_MODE_CAPTURE, kUHD, NTV2_FBF_8BIT_YCBCR,
	     0x97, none, "UHD4K_ST425_Quad_3Ga_2SI_YCbCr_Capture"},
	    {"6G on KONA 5", SDI, DEVICE_ID_KONA5, NTV2_MODE_CAPTURE, kUHD, NTV2_FBF_8BIT_YCBCR,
	     0xC0, none, "UHD4K_ST2018_6G_Squares_2SI_YCbCr_Capture (Kona5/io4K+)"},
	    {"6G on Io4K+", SDI, DEVICE_ID_IO4KPLUS, NTV2_MODE_CAPTURE, kUHD, NTV2_FBF_8BIT_YCBCR,
	     0xC0, none, "UHD4K_ST2018_6G_Squares_2SI_YCbCr_Capture (Kona5/io4K+)"},
	    {"6G on KONA 4", SDI, DEVICE_ID_KONA4, NTV2_MODE_CAPTURE, kUHD, NTV2_FBF_8BIT_YCBCR,
	     0xC0, none, "UHD4K_ST2018_6G_Squares_2SI_YCbCr_Capture"},
	    {"6G RGB display has no row", SDI, DEVICE_ID_KONA5, NTV2_MODE_DISPLAY, kUHD,
	     NTV2_FBF_24BIT_BGR, 0xC0, none, nullptr},
	    {"T-TAP Pro HDMI", HDMI, DEVICE_ID_TTAP_PRO, NTV2_MODE_DISPLAY, k1080p,
	     NTV2_FBF_8BIT_YCBCR, 0, HdmiSignalFormat::HDYCbCr,
	     "HDMI_HD_HFR_YCbCr_Display (TTap Pro)"},
	    {"HDMI display elsewhere", HDMI, DEVICE_ID_IO4KPLUS, NTV2_MODE_DISPLAY, k1080p,
	     NTV2_FBF_8BIT_YCBCR, 0, HdmiSignalFormat::HDYCbCr, "HDMI_HD_LFR_YCbCr_Display"},
	    {"HDMI RGB capture", HDMI, DEVICE_ID_KONAHDMI, NTV2_MODE_CAPTURE, k1080p,
	     NTV2_FBF_24BIT_BGR, 0, HdmiSignalFormat::HDRGB, "HDMI_HD_RGB_HFR_RGB_Capture"},
	    {"8K files under 4K", SDI, DEVICE_ID_KONA5_8K, NTV2_MODE_CAPTURE, k8K,
	     NTV2_FBF_8BIT_YCBCR, 0xD0, none, nullptr},
	    {"8K display row", SDI, DEVICE_ID_KONA5, NTV2_MODE_DISPLAY, kUHD, NTV2_FBF_8BIT_YCBCR,
	     0xD0, none, "UHD28K_ST2082_Dual_12G_YCbCr_Display"},
	    {"format the device lacks", SDI, DEVICE_ID_KONA1, NTV2_MODE_CAPTURE, kUHD,
	     NTV2_FBF_8BIT_YCBCR, 0xC0, none, nullptr},
	    {"pixel format the device lacks", SDI, DEVICE_ID_KONALHEPLUS, NTV2_MODE_CAPTURE, k1080i,
	     NTV2_FBF_24BIT_BGR, 0x85, none, nullptr},
	    {"invalid pixel format", SDI, DEVICE_ID_KONA5, NTV2_MODE_CAPTURE, k1080i,
	     NTV2_FBF_INVALID, 0x85, none, nullptr},
	    {"HDMI kind never takes SDI rows", HDMI, DEVICE_ID_KONA5, NTV2_MODE_CAPTURE, k1080i,
	     NTV2_FBF_8BIT_YCBCR, 0x85, none, nullptr},
	};
	RoutePresetTable table;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		RoutePreset preset;
		// A marker name, so that a failed look-up can be seen to leave the caller's preset alone.
		preset.name = "untouched";
		bool found = table.FindPreset(c.kind, c.id, c.mode, c.format, c.pixels, c.vpid,
					      c.hdmi, preset);
		EXPECT_EQ(found, c.expect != nullptr);
		EXPECT_EQ(preset.name, c.expect ? c.expect : "untouched");
	}
}

} // namespace
