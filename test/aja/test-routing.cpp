// Routing on the simulated cards: the crosspoints, SDI options, frame stores, HDMI mode
// and preset log lines of a table of capture and playout configurations; refusals that
// leave the card as it was; the card's crosspoint matrix itself.
#include "aja-test.h"
#include "routing-test.h"

#include "aja-routing.h"

#include <algorithm>

using namespace aja;

namespace
{

// Routes signals on a simulated card and reads back what happened to it. Plug puts a card in place
// and clears its register journal, then Route hands a source or an output configuration to
// Routing. The outcome is judged from three sides: the connections returned and held by the card,
// the registers written, and the log. CardState uses the journal to decide which registers to
// report and the card itself for their values, so the journal must be cleared just before the call
// under test. The last test leaves Routing out and drives the card's own connection calls.
const NTV2VideoFormat k1080p = NTV2_FORMAT_1080p_5994_A, kUHD30 = NTV2VideoFormat(208),
		      kUHD60 = NTV2VideoFormat(211);

// Works on its own copy, so the expected lists can stay in the order that reads best.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
	std::sort(v.begin(), v.end());
	return v;
}

// Writes each pair as "input<-output" and sorts by that text, so the comparison does not depend on
// the order in which the connections are stored.
std::vector<std::string> ConnectionList(const NTV2XptConnections &connections)
{
	std::vector<std::string> out;
	for (const auto &c : connections)
		out.push_back(NTV2InputCrosspointIDToString(c.first) + "<-" +
			      NTV2OutputCrosspointIDToString(c.second));
	return Sorted(out);
}

// Looks for a journal line that begins with the register's name and " = ". The " = " belongs to
// the prefix so that a register whose name merely starts with this one does not match.
bool Written(const std::vector<std::string> &journal, ULWord reg)
{
	std::string prefix = NTV2RegisterNumberToString(reg) + " = ";
	for (const std::string &line : journal)
		if (line.compare(0, prefix.size(), prefix) == 0)
			return true;
	return false;
}

/* What routing set on the card: each SDI connector and frame store it wrote, and the HDMI
 * version-2 mode when it wrote it. */
std::vector<std::string> CardState(int card, const std::vector<std::string> &journal)
{
	std::vector<std::string> out;
	// One register holds the direction of all connectors, so direction is reported only if routing
	// wrote it. Without that write the text is just "SDI1", as in the Kona HDMI case.
	bool tx_written = Written(journal, kRegSDITransmitControl);
	ULWord tx = ajasim::read_register(card, kRegSDITransmitControl);
	for (ULWord n = 0; n < 8; n++) {
		if (!Written(journal, kRegSDIOut1Control + n))
			continue;
		// Adds n to the register of connector 1, which relies on the eight registers following
		// each other in number, for outputs and inputs alike.
		ULWord r = ajasim::read_register(card, kRegSDIOut1Control + n);
		ULWord in = ajasim::read_register(card, kRegSDIIn1Control + n);
		std::string s = "SDI" + std::to_string(n + 1);
		// Bit n belongs to connector n + 1: for SDI5, n is 4 and the mask is 0x10. A set bit means
		// transmit.
		if (tx_written)
			s += tx & (1u << n) ? " tx" : " rx";
		// The order of this table is the order of the words in the text, such as "SDI1 tx 6G".
		// BtoA is the one flag taken from the input register; the rest come from the output
		// register.
		const struct {
			bool on;
			const char *name;
		} bits[] = {{(r & kRegMaskSDIOut3G) != 0, " 3G"},
			    {(r & kRegMaskSDIOut3Gb) != 0, " 3Gb"},
			    {(r & kRegMaskSDIOut6G) != 0, " 6G"},
			    {(r & kRegMaskSDIOut12G) != 0, " 12G"},
			    {(in & kRegMaskSDIInLevelBtoA) != 0, " BtoA"},
			    {(r & kRegMaskSDIOutLevelAtoB) != 0, " AtoB"},
			    {(r & kRegMaskSDIOutRGBLevelAConvert) != 0, " RGBA"}};
		for (const auto &b : bits)
			if (b.on)
				s += b.name;
		out.push_back(s);
	}
	for (ULWord n = 0; n < 8; n++) {
		// The control register alone decides whether a frame store is listed. Its video format is
		// then read from the card whether or not the journal has a write for it.
		if (!Written(journal, kRegCh1Control + n))
			continue;
		ULWord r = ajasim::read_register(card, kRegCh1Control + n);
		NTV2VideoFormat f =
		    NTV2VideoFormat(ajasim::read_register(card, kRegCh1VideoFormat + n));
		std::string s = "FS" + std::to_string(n + 1);
		// The two bits read in opposite senses: a set disable bit means off, while a set mode bit
		// means capture.
		s += r & kRegMaskChannelDisable ? " off" : " on";
		s += r & kRegMaskChannelMode ? " capture" : " display";
		// The shifts here and in the pixel format below bring the masked field down to its plain
		// value, so they must change together with the masks.
		s += " vanc" + std::to_string((r & kRegMaskVANCMode) >> 4);
		s += " " + NTV2VideoFormatToString(f);
		s += " " + NTV2FrameBufferFormatToString(
			       NTV2FrameBufferFormat((r & kRegMaskFrameBufferFormat) >> 8), true);
		// These three layout words appear only when their bit is set, so a plain HD frame store
		// ends with its pixel format.
		if (r & kRegMaskTsiFrame)
			s += " 2SI";
		if (r & kRegMask4KSquares)
			s += " squares";
		if (r & kRegMaskQuadQuad)
			s += " quad-quad";
		out.push_back(s);
	}
	// Tests for the write, not the value: a mode of 0 that routing wrote is still listed as "HDMI
	// v2 mode 0".
	if (Written(journal, kRegRasterizerControl))
		out.push_back("HDMI v2 mode " +
			      std::to_string(ajasim::read_register(card, kRegRasterizerControl) &
					     kRegMaskHDMIV2Mode));
	// The list is not sorted. Expected states must give the connectors first, then the frame
	// stores, then the HDMI mode.
	return out;
}

// Fixture that keeps one plugged card at a time for the tests below. A test calls Plug first,
// checks card_ for null, and then routes on it.
class AjaRouting : public AjaTest
{
      protected:
	/* Plugs a card of the model; its handle, and its kit card in card_. */
	int Plug(const std::string &model)
	{
		int handle = -1;
		entry_ = plug(model, "R1", &handle);
		// A failed plug leaves card_ null, which the tests assert on before they use it.
		card_ = entry_ ? entry_->GetCard() : nullptr;
		// Drops the writes made while plugging, so the journal starts with those of the test.
		ajasim::clear_journal(handle);
		return handle;
	}

	/* Routes the source for capture or the output for playout on card_. */
	bool Route(bool capture, const SourceSettings &source, const OutputSettings &output,
		   NTV2XptConnections &connections)
	{
		// Reads only the settings of the chosen direction, so a case can leave the other side as
		// {}.
		return capture ? Routing::RouteSourceSignal(source, NTV2_MODE_CAPTURE, card_,
							    connections)
			       : Routing::RouteOutputSignal(output, NTV2_MODE_DISPLAY, card_,
							    connections);
	}

	// Held next to card_, which is a bare pointer obtained from this entry. Plug replaces both
	// together.
	aja::CardEntryPtr entry_;
	CNTV2Card *card_ = nullptr;
};

// Fills in the fields that the cases vary and leaves the others at their defaults. A case that
// names no transport gets single link and two-sample interleave.
SourceSettings Source(NTV2DeviceID id, IOSelection io, NTV2VideoFormat format,
		      NTV2FrameBufferFormat pixels, SDITransport t = SDITransport::SingleLink,
		      SDITransport4K t4k = SDITransport4K::TwoSampleInterleave)
{
	SourceSettings s;
	s.deviceID = id;
	s.ioSelect = io;
	s.videoFormat = format;
	s.pixelFormat = pixels;
	s.sdiTransport = t;
	s.sdi4kTransport = t4k;
	return s;
}

OutputSettings Output(NTV2DeviceID id, IOSelection io, NTV2VideoFormat format,
		      NTV2FrameBufferFormat pixels, SDITransport t = SDITransport::SingleLink)
{
	OutputSettings s;
	s.deviceID = id;
	s.ioSelect = io;
	// The destination is derived from the I/O selection: the first of its set, or the invalid
	// value when the set is empty and there is nothing to dereference. The 4K transport has no
	// parameter here and keeps its default.
	OutputDestinations dests = OutputDestinationsOf(io);
	s.outputDest = dests.empty() ? NTV2_OUTPUTDESTINATION_INVALID : *dests.begin();
	s.videoFormat = format;
	s.pixelFormat = pixels;
	s.sdiTransport = t;
	return s;
}

TEST_F(AjaRouting, ConfigurationsSetCrosspointsConnectorsAndFrameStores)
{
	using V = std::vector<std::string>;
	const NTV2FrameBufferFormat yuv = NTV2_FBF_8BIT_YCBCR, bgr = NTV2_FBF_24BIT_BGR;
	// The common start of the expected preset log text. The SDI cases follow it with a VPID line,
	// which the HDMI cases do not have.
	const std::string kPreset = "[ AJA Crosspoint Routing Preset ]\nPreset: ";
	// The frame store does not simply follow the connector number. HDMI OUT on the Io4K+ plays
	// from frame stores 3 and 4, SDI 5 on the Io4K plays from frame store 4, and the
	// absolute-channel case asks for SDI 3 yet feeds connectors 1 to 4.
	const struct {
		const char *what;
		const char *model;
		// Picks the settings that Route uses: source when true, output when false.
		bool capture;
		SourceSettings source;
		OutputSettings output;
		// Connections may be listed in any order, but state must follow CardState's. State can
		// name more frame stores than the crosspoints do: the quad capture feeds inputs of frame
		// stores 1 and 2 only, yet sets up all four, in line with "Framestores: 4" in its log.
		V connections, state;
		std::string log, devices; /* devices: "" when no second line */
	} cases[] = {
	    {"HDMI 1 capture",
	     "Kona HDMI",
	     true,
	     Source(DEVICE_ID_KONAHDMI, IOSelection::HDMI1, k1080p, yuv),
	     {},
	     {"NTV2_XptFrameBuffer1Input<-NTV2_XptHDMIIn1"},
	     {"SDI1", "FS1 on capture vanc0 1080p59.94a YUV-8", "HDMI v2 mode 0"},
	     kPreset + "HDMI_HD_LFR_YCbCr_Capture\nMode: NTV2_MODE_CAPTURE\nChannels: 1\n"
		       "Framestores: 1",
	     ""},
	    {"HDMI IN 4K capture",
	     "Io4K+",
	     true,
	     Source(DEVICE_ID_IO4KPLUS, IOSelection::HDMIMonitorIn, kUHD30, yuv),
	     {},
	     {"NTV2_Xpt425Mux1AInput<-NTV2_XptHDMIIn1", "NTV2_Xpt425Mux1BInput<-NTV2_XptHDMIIn1Q2",
	      "NTV2_Xpt425Mux2AInput<-NTV2_XptHDMIIn1Q3",
	      "NTV2_Xpt425Mux2BInput<-NTV2_XptHDMIIn1Q4",
	      "NTV2_XptFrameBuffer1Input<-NTV2_Xpt425Mux1AYUV",
	      "NTV2_XptFrameBuffer1BInput<-NTV2_Xpt425Mux1BYUV",
	      "NTV2_XptFrameBuffer2Input<-NTV2_Xpt425Mux2AYUV",
	      "NTV2_XptFrameBuffer2BInput<-NTV2_Xpt425Mux2BYUV"},
	     {"SDI1 rx", "FS1 on capture vanc0 UHDp29.97 YUV-8 2SI",
	      "FS2 on capture vanc0 UHDp29.97 YUV-8 2SI", "HDMI v2 mode 1"},
	     kPreset + "HDMI_UHD_4K_YCbCr_Capture (io4K+)\nMode: NTV2_MODE_CAPTURE\nChannels: 1\n"
		       "Framestores: 2",
	     "\nCompatible Device IDs: \n - Io4KPlus\n"},
	    {"SDI 1 3Ga capture",
	     "KONA 5",
	     true,
	     Source(DEVICE_ID_KONA5, IOSelection::SDI1, k1080p, yuv, SDITransport::SDI3Ga),
	     {},
	     {"NTV2_XptFrameBuffer1Input<-NTV2_XptSDIIn1"},
	     {"SDI1 rx 3G", "FS1 on capture vanc0 1080p59.94a YUV-8"},
	     kPreset + "HD_1080p_ST425_3Ga_YCbCr_Capture\nVPID Standard: 0x89\n"
		       "Mode: NTV2_MODE_CAPTURE\nChannels: 1\nFramestores: 1",
	     ""},
	    {"SDI 1-4 quad 2SI capture",
	     "KONA 5",
	     true,
	     Source(DEVICE_ID_KONA5, IOSelection::SDI1__4, kUHD60, yuv, SDITransport::SDI3Ga),
	     {},
	     {"NTV2_Xpt425Mux1AInput<-NTV2_XptSDIIn1", "NTV2_Xpt425Mux1BInput<-NTV2_XptSDIIn2",
	      "NTV2_Xpt425Mux2AInput<-NTV2_XptSDIIn3", "NTV2_Xpt425Mux2BInput<-NTV2_XptSDIIn4",
	      "NTV2_XptFrameBuffer1Input<-NTV2_Xpt425Mux1AYUV",
	      "NTV2_XptFrameBuffer1BInput<-NTV2_Xpt425Mux1BYUV",
	      "NTV2_XptFrameBuffer2Input<-NTV2_Xpt425Mux2AYUV",
	      "NTV2_XptFrameBuffer2BInput<-NTV2_Xpt425Mux2BYUV"},
	     {"SDI1 rx", "SDI2 rx", "SDI3 rx", "SDI4 rx",
	      "FS1 on capture vanc0 UHDp59.94 YUV-8 2SI",
	      "FS2 on capture vanc0 UHDp59.94 YUV-8 2SI",
	      "FS3 on capture vanc0 UHDp59.94 YUV-8 2SI",
	      "FS4 on capture vanc0 UHDp59.94 YUV-8 2SI"},
	     kPreset + "UHD4K_ST425_Quad_3Ga_2SI_YCbCr_Capture\nVPID Standard: 0x97\n"
		       "Mode: NTV2_MODE_CAPTURE\nChannels: 4\nFramestores: 4",
	     ""},
	    {"HDMI OUT 4K on frame store 3",
	     "Io4K+",
	     false,
	     {},
	     Output(DEVICE_ID_IO4KPLUS, IOSelection::HDMIMonitorOut, kUHD30, yuv),
	     {"NTV2_Xpt425Mux3AInput<-NTV2_XptFrameBuffer3YUV",
	      "NTV2_Xpt425Mux3BInput<-NTV2_XptFrameBuffer3_DS2YUV",
	      "NTV2_Xpt425Mux4AInput<-NTV2_XptFrameBuffer4YUV",
	      "NTV2_Xpt425Mux4BInput<-NTV2_XptFrameBuffer4_DS2YUV",
	      "NTV2_XptHDMIOutInput<-NTV2_Xpt425Mux3AYUV",
	      "NTV2_XptHDMIOutQ2Input<-NTV2_Xpt425Mux3BYUV",
	      "NTV2_XptHDMIOutQ3Input<-NTV2_Xpt425Mux4AYUV",
	      "NTV2_XptHDMIOutQ4Input<-NTV2_Xpt425Mux4BYUV"},
	     {"FS3 on display vanc0 UHDp29.97 YUV-8 2SI",
	      "FS4 on display vanc0 UHDp29.97 YUV-8 2SI"},
	     kPreset + "HDMI_UHD_4K_LFR_YCbCr_Display\nMode: NTV2_MODE_DISPLAY\nChannels: 1\n"
		       "Framestores: 2",
	     ""},
	    {"SDI 5 on an Io4K",
	     "Io4K",
	     false,
	     {},
	     Output(DEVICE_ID_IO4K, IOSelection::SDI5, k1080p, yuv),
	     {"NTV2_XptSDIOut5Input<-NTV2_XptFrameBuffer4YUV"},
	     {"SDI5 tx", "FS4 on display vanc0 1080p59.94a YUV-8"},
	     kPreset + "HD_1080_ST292_YCbCr_Display\nVPID Standard: 0x85\n"
		       "Mode: NTV2_MODE_DISPLAY\nChannels: 1\nFramestores: 1",
	     ""},
	    {"T-TAP Pro HDMI display",
	     "T-TAP Pro",
	     false,
	     {},
	     Output(DEVICE_ID_TTAP_PRO, IOSelection::HDMIMonitorOut, k1080p, yuv),
	     {"NTV2_XptHDMIOutInput<-NTV2_XptFrameBuffer1YUV",
	      "NTV2_XptSDIOut1Input<-NTV2_XptFrameBuffer1YUV"},
	     {"SDI1 3G", "FS1 on display vanc0 1080p59.94a YUV-8"},
	     kPreset + "HDMI_HD_HFR_YCbCr_Display (TTap Pro)\nMode: NTV2_MODE_DISPLAY\n"
		       "Channels: 1\nFramestores: 1",
	     "\nCompatible Device IDs: \n - TTapPro\n"},
	    {"dual-link RGB display",
	     "KONA 4",
	     false,
	     {},
	     Output(DEVICE_ID_KONA4, IOSelection::SDI1_2, k1080p, bgr, SDITransport::HDDualLink),
	     {"NTV2_XptDualLinkOut1Input<-NTV2_XptFrameBuffer1RGB",
	      "NTV2_XptSDIOut1Input<-NTV2_XptDuallinkOut1",
	      "NTV2_XptSDIOut2Input<-NTV2_XptDuallinkOut1DS2"},
	     {"SDI1 tx", "SDI2 tx", "FS1 on display vanc0 1080p59.94a BGR-8"},
	     kPreset + "HD_1080_ST372_Dual_RGB_Display\nVPID Standard: 0x87\n"
		       "Mode: NTV2_MODE_DISPLAY\nChannels: 2\nFramestores: 1",
	     ""},
	    {"absolute channels ignore SDI 3",
	     "KONA 5",
	     false,
	     {},
	     Output(DEVICE_ID_KONA5, IOSelection::SDI3, kUHD60, yuv, SDITransport::SDI6G),
	     {"NTV2_Xpt425Mux3AInput<-NTV2_XptFrameBuffer3YUV",
	      "NTV2_Xpt425Mux3BInput<-NTV2_XptFrameBuffer3_DS2YUV",
	      "NTV2_Xpt425Mux4AInput<-NTV2_XptFrameBuffer4YUV",
	      "NTV2_Xpt425Mux4BInput<-NTV2_XptFrameBuffer4_DS2YUV",
	      "NTV2_XptSDIOut1Input<-NTV2_Xpt425Mux3AYUV",
	      "NTV2_XptSDIOut2Input<-NTV2_Xpt425Mux3BYUV",
	      "NTV2_XptSDIOut3Input<-NTV2_Xpt425Mux4AYUV",
	      "NTV2_XptSDIOut4Input<-NTV2_Xpt425Mux4BYUV"},
	     {"SDI1 tx 6G", "SDI2 tx 6G", "SDI3 tx 6G", "SDI4 tx 6G",
	      "FS1 on display vanc0 UHDp59.94 YUV-8 2SI",
	      "FS2 on display vanc0 UHDp59.94 YUV-8 2SI",
	      "FS3 on display vanc0 UHDp59.94 YUV-8 2SI",
	      "FS4 on display vanc0 UHDp59.94 YUV-8 2SI"},
	     kPreset + "UHD4K_ST2018_6G_Squares_2SI_YCbCr_Display (Kona5/io4K+)\n"
		       "VPID Standard: 0xC0\nMode: NTV2_MODE_DISPLAY\nChannels: 4\nFramestores: 4",
	     "\nCompatible Device IDs: \n - Kona5\n - Io4KPlus\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Runs before each Plug, so that a case does not build on the card and crosspoints of the
		// one before.
		reset();
		int handle = Plug(c.model);
		// The checks below call through card_, so a failed plug has to end the test here.
		ASSERT_NE(card_, nullptr);
		// Cleared after plugging, so the counts below cover only what routing logs.
		log_.clear();
		NTV2XptConnections connections;
		// A failed route ends the whole test, and the later cases do not run. The log is printed
		// to show which step refused.
		ASSERT_TRUE(Route(c.capture, c.source, c.output, connections)) << log_.dump();
		EXPECT_EQ(ConnectionList(connections), Sorted(c.connections));
		NTV2XptConnections on_card;
		card_->GetConnections(on_card);
		// Both maps must be equal, so the returned connections have to be the card's full routing,
		// with nothing left out and nothing extra.
		EXPECT_EQ(on_card, connections);
		EXPECT_EQ(CardState(handle, journal_texts(handle)), c.state);
		EXPECT_EQ(log_.count(LOG_INFO, c.log), 1) << log_.dump();
		// The device line belongs to presets bound to certain models. For the other cases the
		// count is not taken, and the prefix check below shows that no such line was logged at
		// all.
		int device_lines = c.devices.empty() ? 0 : log_.count(LOG_INFO, c.devices);
		EXPECT_EQ(log_.has_prefix(LOG_INFO, "\nCompatible Device IDs"), !c.devices.empty());
		EXPECT_EQ(device_lines, c.devices.empty() ? 0 : 1) << log_.dump();
	}
}

// Each case makes routing fail at some stage, from the kind of connection through the preset
// look-up to the parsing of the route, and then checks that neither crosspoints nor registers
// changed.
TEST_F(AjaRouting, RefusalsLeaveTheCardAsItWas)
{
	const NTV2FrameBufferFormat yuv = NTV2_FBF_8BIT_YCBCR, bgr = NTV2_FBF_24BIT_BGR;
	const struct {
		const char *what;
		const char *model;
		bool capture;
		SourceSettings source;
		OutputSettings output;
		// The level is checked along with the text: an unsupported connection or a missing preset
		// is a warning, while a missing destination or a failed route line is logged at debug
		// level.
		int level;
		const char *message; /* null: no message */
	} cases[] = {
	    {"analog input",
	     "KONA LHi",
	     true,
	     Source(DEVICE_ID_KONALHI, IOSelection::AnalogIn, k1080p, yuv),
	     {},
	     LOG_WARNING,
	     "Unsupported connection kind. SDI and HDMI only!"},
	    {"no SDI capture preset",
	     "KONA 5",
	     true,
	     Source(DEVICE_ID_KONA5, IOSelection::SDI1, kUHD30, bgr, SDITransport::SDI3Ga),
	     {},
	     LOG_WARNING,
	     "No SDI capture routing preset found!"},
	    {"no HDMI capture preset",
	     "Kona HDMI",
	     true,
	     Source(DEVICE_ID_KONAHDMI, IOSelection::HDMI2, kUHD30, yuv),
	     {},
	     LOG_WARNING,
	     "No SDI capture routing preset found!"},
	    {"capture format the device lacks",
	     "Kona 1",
	     true,
	     Source(DEVICE_ID_KONA1, IOSelection::SDI1, kUHD30, yuv),
	     {},
	     LOG_WARNING,
	     "No SDI capture routing preset found!"},
	    {"no SDI output preset",
	     "KONA 5",
	     false,
	     {},
	     Output(DEVICE_ID_KONA5, IOSelection::SDI1, kUHD30, bgr, SDITransport::SDI3Ga),
	     LOG_WARNING,
	     "No HDMI output routing preset found!"},
	    {"no HDMI output preset",
	     "Io4K+",
	     false,
	     {},
	     Output(DEVICE_ID_IO4KPLUS, IOSelection::HDMIMonitorOut, NTV2_FORMAT_525_5994, yuv),
	     LOG_WARNING,
	     "No HDMI output routing preset found!"},
	    {"analog output",
	     "KONA LHi",
	     false,
	     {},
	     Output(DEVICE_ID_KONALHI, IOSelection::AnalogOut, k1080p, yuv),
	     LOG_WARNING,
	     "Unsupported connection kind. SDI and HDMI only!"},
	    {"no output destination",
	     "KONA 5",
	     false,
	     {},
	     Output(DEVICE_ID_KONA5, IOSelection::HDMI1, k1080p, yuv),
	     LOG_DEBUG,
	     "No Output Destinations specified to configure routing!"},
	    /* Counted from channel 5, the route names no two-sample interleaver. */
	    {"route whose lines all fail",
	     "KONA 5",
	     true,
	     Source(DEVICE_ID_KONA5, IOSelection::SDI5__8, kUHD60, yuv, SDITransport::SDI3Ga),
	     {},
	     LOG_DEBUG,
	     "aja::Routing::ParseRouteString: NTV2InputCrosspointID not found!"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		reset();
		int handle = Plug(c.model);
		ASSERT_NE(card_, nullptr);
		// Gives the card a connection to lose. On an empty matrix, a refusal that first cleared
		// the routing would go unnoticed.
		ASSERT_TRUE(card_->Connect(NTV2_XptFrameBuffer2Input, NTV2_XptSDIIn2));
		NTV2XptConnections before;
		card_->GetConnections(before);
		// Cleared a second time, so that nothing from the Connect call above counts as a write by
		// the refused route.
		ajasim::clear_journal(handle);
		log_.clear();
		NTV2XptConnections connections;
		// Only an expectation, so the checks on the card still run if a route is accepted by
		// mistake.
		EXPECT_FALSE(Route(c.capture, c.source, c.output, connections));
		EXPECT_TRUE(connections.empty());
		// Wider than the crosspoint comparison: no SDI, frame store or HDMI register may be
		// written before the refusal either.
		EXPECT_TRUE(journal_texts(handle).empty());
		NTV2XptConnections after;
		card_->GetConnections(after);
		EXPECT_EQ(after, before);
		EXPECT_TRUE(log_.has(c.level, c.message)) << log_.dump();
	}

	// A null card must be refused in both directions. These calls go to Routing directly because
	// Route passes card_, which is still set from the last case.
	NTV2XptConnections connections;
	EXPECT_FALSE(
	    Routing::RouteSourceSignal(Source(DEVICE_ID_KONA5, IOSelection::SDI1, k1080p, yuv),
				       NTV2_MODE_CAPTURE, nullptr, connections));
	EXPECT_FALSE(
	    Routing::RouteOutputSignal(Output(DEVICE_ID_KONA5, IOSelection::SDI1, k1080p, yuv),
				       NTV2_MODE_DISPLAY, nullptr, connections));
}

// Applies the two presets directly, without the look-up, to show that an empty route is reported
// as a failure and not taken as a route with nothing to connect.
TEST_F(AjaRouting, TheEmptyRouteOfThe8KDisplayPresetsFails)
{
	// One card serves both presets. That works because a refused preset writes nothing, so the
	// journal is still empty when the second one starts.
	int handle = Plug("KONA 5");
	ASSERT_NE(card_, nullptr);
	RoutePresetTable table;
	for (const char *name :
	     {"UHD28K_ST2082_Dual_12G_YCbCr_Display", "UHD28K_ST2082_Quad_12G_YCbCr_Display"}) {
		SCOPED_TRACE(name);
		// Fetches by exact name; at() throws if the preset is gone. The reference points into
		// table, which therefore has to outlive the loop.
		const RoutePreset &preset = table.Presets().at(name);
		EXPECT_TRUE(preset.route.empty());
		// Sets only mode, format and pixel format; the rest of the placement keeps its defaults.
		Routing::PresetPlacement placement;
		placement.mode = NTV2_MODE_DISPLAY;
		placement.format = kUHD60;
		placement.pixelFormat = NTV2_FBF_8BIT_YCBCR;
		log_.clear();
		NTV2XptConnections connections;
		EXPECT_FALSE(Routing::ApplyPreset(preset, placement, card_, connections));
		EXPECT_TRUE(connections.empty());
		EXPECT_TRUE(journal_texts(handle).empty());
		EXPECT_TRUE(
		    log_.has(LOG_DEBUG, "Routing::ParseRouteString: input string is empty!"));
	}
}

// Drives one card through a running sequence. Each step starts from the connections the previous
// one left, so moving or removing a step changes the texts expected after it.
TEST_F(AjaRouting, CardMatrixConnectsAppliesAndRemoves)
{
	Plug("KONA 5");
	ASSERT_NE(card_, nullptr);
	CNTV2Card &card = *card_;
	NTV2XptConnections now;
	// Reads the matrix afresh on each call, so an expectation sees the card's present state and
	// not an earlier copy.
	auto text = [&] {
		card.GetConnections(now);
		return ConnectionsText(now);
	};
	EXPECT_TRUE(card.Connect(NTV2_XptFrameBuffer1Input, NTV2_XptSDIIn1));
	EXPECT_TRUE(card.Connect(NTV2_XptSDIOut2Input, NTV2_XptFrameBuffer2YUV));
	// Starts out invalid, so the first comparison can pass only if the call filled it in.
	NTV2OutputCrosspointID fed = NTV2_OUTPUT_CROSSPOINT_INVALID;
	EXPECT_TRUE(card.GetConnectedOutput(NTV2_XptFrameBuffer1Input, fed));
	EXPECT_EQ(fed, NTV2_XptSDIIn1);
	// An input that nothing feeds is not an error: the call succeeds and answers black.
	EXPECT_TRUE(card.GetConnectedOutput(NTV2_XptFrameBuffer3Input, fed));
	EXPECT_EQ(fed, NTV2_XptBlack);

	/* Black disconnects. */
	EXPECT_TRUE(card.Connect(NTV2_XptSDIOut2Input, NTV2_XptBlack));
	// The input set to black is gone from the list altogether; it is not shown as fed by black.
	EXPECT_EQ(text(), "NTV2_XptFrameBuffer1Input<-NTV2_XptSDIIn1");

	/* Applying without replacing keeps the other inputs; replacing clears them. */
	NTV2XptConnections route = {{NTV2_XptFrameBuffer2Input, NTV2_XptSDIIn2},
				    {NTV2_XptFrameBuffer1Input, NTV2_XptSDIIn3}};
	// Frame buffer 1 was fed by SDI input 1. The route names it too, so it moves to SDI input 3
	// even without replacing.
	EXPECT_TRUE(card.ApplySignalRoute(route, false));
	EXPECT_EQ(text(), "NTV2_XptFrameBuffer1Input<-NTV2_XptSDIIn3, "
			  "NTV2_XptFrameBuffer2Input<-NTV2_XptSDIIn2");
	// Adds an input that the next route does not name, so there is something for replacing to
	// clear.
	EXPECT_TRUE(card.Connect(NTV2_XptSDIOut1Input, NTV2_XptFrameBuffer1YUV));
	EXPECT_TRUE(card.ApplySignalRoute({{NTV2_XptFrameBuffer2Input, NTV2_XptSDIIn2}}, true));
	EXPECT_EQ(text(), "NTV2_XptFrameBuffer2Input<-NTV2_XptSDIIn2");

	/* Removing leaves an input that another route fed since. */
	EXPECT_TRUE(card.ApplySignalRoute(route, false));
	// Route pairs frame buffer 1 with SDI input 3. Feeding it from input 4 breaks that pair, so
	// the removal below takes away frame buffer 2 only.
	EXPECT_TRUE(card.Connect(NTV2_XptFrameBuffer1Input, NTV2_XptSDIIn4));
	EXPECT_TRUE(card.RemoveConnections(route));
	EXPECT_EQ(text(), "NTV2_XptFrameBuffer1Input<-NTV2_XptSDIIn4");

	/* Invalid crosspoints are refused; the valid part of a route still applies. */
	EXPECT_FALSE(card.Connect(NTV2_INPUT_CROSSPOINT_INVALID, NTV2_XptSDIIn1));
	EXPECT_FALSE(card.Connect(NTV2_XptFrameBuffer1Input, NTV2_OUTPUT_CROSSPOINT_INVALID));
	// A false result does not mean the card is unchanged: frame buffer 3 is connected although the
	// other pair was refused.
	EXPECT_FALSE(card.ApplySignalRoute({{NTV2_XptFrameBuffer3Input, NTV2_XptSDIIn3},
					    {NTV2_INPUT_CROSSPOINT_INVALID, NTV2_XptSDIIn1}}));
	EXPECT_EQ(text(), "NTV2_XptFrameBuffer1Input<-NTV2_XptSDIIn4, "
			  "NTV2_XptFrameBuffer3Input<-NTV2_XptSDIIn3");

	EXPECT_TRUE(card.ClearRouting());
	EXPECT_EQ(text(), "");
	// The invalid crosspoint converts to an empty string, while black has a name of its own even
	// though connection lists leave it out.
	EXPECT_EQ(NTV2InputCrosspointIDToString(NTV2_INPUT_CROSSPOINT_INVALID), "");
	EXPECT_EQ(NTV2OutputCrosspointIDToString(NTV2_XptBlack), "NTV2_XptBlack");
}

} // namespace
