// The route language: sockets to crosspoints, skipped lines, the later of two connections
// to one input, the debug lines, the channel placeholders and the payload identifier rules.
#include "aja-test.h"
#include "routing-test.h"

#include "aja-routing.h"
#include "aja-vpid-standard.h"

using namespace aja;

namespace
{

// Each route is split at semicolons into lines and each line at its arrow into two sockets, which
// are looked up as crosspoints. Case and spaces do not matter, and missing indices count as 0, so
// "sdi->fb" equals "sdi[0][0]->fb[0][0]".
TEST(AjaRouteParser, RoutesBecomeConnections)
{
	const struct {
		const char *route;
		// True as soon as one line yields a connection, however many others are skipped; false
		// when none does.
		bool ok;
		// Written input first, the reverse of the route, and numbered from 1 where routes count
		// from 0: "sdi[0]->fb[1]" gives NTV2_XptFrameBuffer2Input<-NTV2_XptSDIIn1.
		const char *expect;
	} cases[] = {
	    {"hdmi[0][0]->fb[0][0];", true, "NTV2_XptFrameBuffer1Input<-NTV2_XptHDMIIn1"},
	    {"SDI[0]->FB[1]", true, "NTV2_XptFrameBuffer2Input<-NTV2_XptSDIIn1"},
	    {"sdi[0][0]->fb[1][0]", true, "NTV2_XptFrameBuffer2Input<-NTV2_XptSDIIn1"},
	    {" s d i [ 0 ] - > f b [ 1 ] ", true, "NTV2_XptFrameBuffer2Input<-NTV2_XptSDIIn1"},
	    {"sdi->fb", true, "NTV2_XptFrameBuffer1Input<-NTV2_XptSDIIn1"},
	    /* The monitor output is written as the fifth SDI output. */
	    {"fb[3][0]->sdi[4][0]", true, "NTV2_XptSDIOut5Input<-NTV2_XptFrameBuffer4YUV"},
	    {"fb[0][2]->dlo[0];dlo[0][1]->sdi[1]", true,
	     "NTV2_XptDualLinkOut1Input<-NTV2_XptFrameBuffer1RGB, "
	     "NTV2_XptSDIOut2Input<-NTV2_XptDuallinkOut1DS2"},
	    /* Two arrows, an empty side, a 65-character token, an unknown name, an unknown
	     * channel and an unreadable token are skipped; the other lines count. */
	    {"sdi[0]->fb[0]->hdmi[0];->fb[1];sdi[1]->;"
	     "sdi[0][0]->aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"
	     "nothing[0]->fb[2];sdi[0]->fb[9];[0]->fb[3];sdi[2]->fb[2]",
	     true, "NTV2_XptFrameBuffer3Input<-NTV2_XptSDIIn3"},
	    /* A 64-character token is still read (and names nothing). */
	    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa->fb[0]", false, ""},
	    /* The later of two lines to one input wins. */
	    {"sdi[0]->fb[0];sdi[1]->fb[0];", true, "NTV2_XptFrameBuffer1Input<-NTV2_XptSDIIn2"},
	    {"", false, ""},
	    {"   ", false, ""},
	    {";;", false, ""},
	    {"fb[9]->sdi[0];sdi[0]->nothing", false, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.route);
		// A fresh map for each case, so no connection carries over from the row before.
		NTV2XptConnections connections;
		EXPECT_EQ(Routing::ParseRouteString(c.route, connections), c.ok);
		EXPECT_EQ(ConnectionsText(connections), c.expect);
	}
}

TEST(AjaRouteParser, EveryStepWritesItsDebugLine)
{
	// The capture has to exist before the parser runs, or the first lines would be missed.
	LogCapture log;
	NTV2XptConnections connections;
	// Every line after the first fails at a different stage: empty, two arrows, no left side, no
	// right side, unknown output, unknown input. The first line alone makes the result true.
	EXPECT_TRUE(Routing::ParseRouteString(
	    "HDMI[0][0]->fb[0][0];;a->b->c;->fb[0];fb[0]->;nothing->fb[1];fb[0]->nothing",
	    connections));
	const std::string p = "aja::Routing::ParseRouteString: ";
	// The input string is logged as given, while "Line:" shows it in lower case. Both sockets are
	// looked up even when the left one is unknown, so "nothing->fb[1]" still logs the input it
	// found; an empty side ends the line before any lookup.
	const std::vector<std::string> expect = {
	    p + "Input string: HDMI[0][0]->fb[0][0];;a->b->c;->fb[0];fb[0]->;nothing->fb[1];"
		"fb[0]->nothing",
	    p + "Line: hdmi[0][0]->fb[0][0]",
	    p + "Left Token: hdmi[0][0] -> Right Token: fb[0][0]",
	    p + "Found NTV2OutputCrosspointID NTV2_XptHDMIIn1",
	    p + "Found NTV2InputCrosspointID NTV2_XptFrameBuffer1Input",
	    p + "Empty line!",
	    p + "Line: a->b->c",
	    p + "Invalid token count!",
	    p + "Line: ->fb[0]",
	    p + "Invalid Left token!",
	    p + "Line: fb[0]->",
	    p + "Invalid right token!",
	    p + "Line: nothing->fb[1]",
	    p + "Left Token: nothing -> Right Token: fb[1]",
	    p + "NTV2OutputCrosspointID not found!",
	    p + "Found NTV2InputCrosspointID NTV2_XptFrameBuffer2Input",
	    p + "Line: fb[0]->nothing",
	    p + "Left Token: fb[0] -> Right Token: nothing",
	    p + "Found NTV2OutputCrosspointID NTV2_XptFrameBuffer1YUV",
	    p + "NTV2InputCrosspointID not found!",
	};
	std::vector<std::string> lines;
	// Levels are checked one by one and texts gathered, so the comparison below fails on a
	// missing, extra or reordered line.
	for (const auto &l : log.lines()) {
		EXPECT_EQ(l.first, LOG_DEBUG) << l.second;
		lines.push_back(l.second);
	}
	EXPECT_EQ(lines, expect);

	// Clearing drops the first parse's lines. A blank string is refused with its own message,
	// whose prefix lacks "aja::".
	log.clear();
	EXPECT_FALSE(Routing::ParseRouteString(" ", connections));
	EXPECT_TRUE(log.has(LOG_DEBUG, "Routing::ParseRouteString: input string is empty!"))
	    << log.dump();
}

// {chN} becomes a base plus N - 1. The base is the frame store for fb, tsi and the socket named in
// the call, and the channel for the other sockets. With channel 0 and store 2, "tsi[{ch2}]"
// becomes tsi[3] while "hdmi[{ch1}]" becomes hdmi[0].
TEST(AjaRouteParser, PlaceholdersCountFromTheFrameStoreOrTheChannel)
{
	const struct {
		const char *route;
		// Both count from 0, so store 2 is frame store 3.
		uint32_t channel, store;
		// The dual link socket that follows the frame store. With channel 1 and store 3,
		// "dlo[{ch1}]" becomes dlo[3] when this is "dlo", but dlo[1] when it is "dli".
		const char *socket;
		const char *expect;
	} cases[] = {
	    /* An output on frame store 3 with connectors from SDI 1. */
	    {"fb[{ch1}][0]->sdi[{ch1}][0];", 0, 2, "dlo", "fb[2][0]->sdi[0][0];"},
	    {"tsi[{ch2}][1]->hdmi[{ch1}][3];", 0, 2, "dlo", "tsi[3][1]->hdmi[0][3];"},
	    {"sdi[{ch4}][0]->dli[{ch4}][0];", 4, 0, "dli", "sdi[7][0]->dli[3][0];"},
	    {"sdi[{ch1}][0]->dli[{ch1}][0];", 4, 0, "dlo", "sdi[4][0]->dli[4][0];"},
	    {"fb[{ch1}][2]->dlo[{ch1}][0];", 1, 3, "dlo", "fb[3][2]->dlo[3][0];"},
	    {"fb[{ch1}][2]->dlo[{ch1}][0];", 1, 3, "dli", "fb[3][2]->dlo[1][0];"},
	    {"fb[{ch8}]->sdi[{ch8}]", 0, 0, "dli", "fb[7]->sdi[7]"},
	    {"fb[0][0]->hdmi[0][0];", 3, 3, "dlo", "fb[0][0]->hdmi[0][0];"},
	    {"", 1, 1, "dli", ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.route);
		// Only placeholders change: literal indices pass through whatever the channel and store
		// are, and an empty route stays empty.
		EXPECT_EQ(Routing::FillPlaceholders(c.route, c.channel, c.store, c.socket),
			  c.expect);
	}
}

// The choice goes first by raster class, then by the number of SDI connectors, then by pixel
// format and transport. SD gives 0x81 in both of its rows, though connector, pixels and transport
// differ.
TEST(AjaRouteParser, PayloadIdentifierFollowsRasterConnectorsAndTransports)
{
	using T = SDITransport;
	using Q = SDITransport4K;
	const NTV2FrameBufferFormat yuv = NTV2_FBF_8BIT_YCBCR, rgb = NTV2_FBF_24BIT_BGR;
	// The casts select formats by raw number. uhd30 and uhd60 are kept apart because the result
	// can depend on which is used: two SDI with YCbCr, 3Ga and two-sample interleave give 0x96 for
	// the first and 0x97 for the second.
	const NTV2VideoFormat sd = NTV2_FORMAT_525_5994, p720 = NTV2_FORMAT_720p_5994,
			      p1080 = NTV2_FORMAT_1080p_5994_A, i1080 = NTV2_FORMAT_1080i_5994,
			      uhd30 = NTV2VideoFormat(208), uhd60 = NTV2VideoFormat(211),
			      uhd8k = NTV2VideoFormat(355), none = NTV2_FORMAT_UNKNOWN;
	// One selection for each connector count, plus HDMI for a connector that is not SDI. 720p RGB
	// over 3Ga gives 0x88 on one SDI but 0x85 on HDMI.
	const IOSelection one = IOSelection::SDI2, two = IOSelection::SDI3_4,
			  four = IOSelection::SDI5__8, hdmi = IOSelection::HDMI1;
	// Q(7) is neither of the two named modes, so it reaches the branch where no 4K mode matches.
	const Q sq = Q::Squares, si = Q::TwoSampleInterleave, q_other = Q(7);
	const struct {
		IOSelection io;
		// Scan matters as well as size: YCbCr 1080 over 3Ga on one SDI gives 0x89 when progressive
		// and 0x85 when interlaced.
		NTV2VideoFormat format;
		// RGB and YCbCr can part ways on the same link: 720p over 3Gb on one SDI gives 0x8B for
		// RGB and 0x84 for YCbCr.
		NTV2FrameBufferFormat pixels;
		T t;
		// The 4K mode can decide the result alone: uhd60 YCbCr on two SDI over 3Ga gives 0x85 for
		// squares, 0x97 for two-sample interleave and 0 for the unknown mode.
		Q q;
		// 0 means no standard fits. It appears only in 4K, 8K and unknown-format rows; SD and HD
		// rows all expect a value, often 0x85 where no closer match exists.
		ULWord expect;
	} cases[] = {
	    {one, sd, yuv, T::SDI3Gb, si, 0x81},
	    {hdmi, sd, rgb, T::SingleLink, si, 0x81},
	    /* HD on one SDI. */
	    {one, p720, rgb, T::SingleLink, si, 0x84},
	    {one, p720, rgb, T::SDI3Ga, si, 0x88},
	    {one, p720, rgb, T::SDI3Gb, si, 0x8B},
	    {one, p720, rgb, T::HDDualLink, si, 0x85},
	    {one, p1080, rgb, T::SDI3Ga, si, 0x89},
	    {one, p1080, rgb, T::SDI3Gb, si, 0x8C},
	    {one, p1080, rgb, T::SingleLink, si, 0x85},
	    {one, p720, yuv, T::SDI3Gb, si, 0x84},
	    {one, p1080, yuv, T::SDI3Ga, si, 0x89},
	    {one, p1080, yuv, T::SDI3Gb, si, 0x8C},
	    {one, p1080, yuv, T::SingleLink, si, 0x85},
	    {one, i1080, yuv, T::SDI3Ga, si, 0x85},
	    {one, i1080, rgb, T::SDI3Gb, si, 0x85},
	    /* HD on two SDI. */
	    {two, p720, rgb, T::SDI3Ga, si, 0x88},
	    {two, p720, rgb, T::SDI3Gb, si, 0x8B},
	    {two, p720, rgb, T::SingleLink, si, 0x85},
	    {two, p1080, yuv, T::HDDualLink, si, 0x87},
	    {two, p1080, yuv, T::SDI3Ga, si, 0x85},
	    {two, i1080, yuv, T::HDDualLink, si, 0x85},
	    {two, p1080, rgb, T::HDDualLink, si, 0x87},
	    {two, p1080, rgb, T::SDI3Ga, si, 0x94},
	    {two, p1080, rgb, T::SDI3Gb, si, 0x95},
	    {two, p1080, rgb, T::SingleLink, si, 0x85},
	    {two, i1080, rgb, T::HDDualLink, si, 0x85},
	    /* HD on four SDI or HDMI. */
	    {four, p1080, yuv, T::SDI3Ga, si, 0x85},
	    {hdmi, p720, rgb, T::SDI3Ga, si, 0x85},
	    /* 4K on one SDI. */
	    {one, uhd30, rgb, T::SDI6G, si, 0x96},
	    {one, uhd30, rgb, T::SDI12G, si, 0xD1},
	    {one, uhd30, rgb, T::SDI3Ga, si, 0},
	    {one, uhd60, yuv, T::SDI12G, sq, 0xCE},
	    {one, uhd60, yuv, T::SDI6G, sq, 0xC0},
	    /* 4K on two SDI. */
	    {two, uhd60, rgb, T::SDI3Ga, si, 0},
	    {two, uhd60, yuv, T::SDI3Ga, sq, 0x85},
	    {two, uhd30, yuv, T::SDI3Ga, si, 0x96},
	    {two, uhd60, yuv, T::SDI3Ga, si, 0x97},
	    {two, uhd60, yuv, T::SDI3Gb, si, 0x98},
	    {two, uhd60, yuv, T::SDI6G, si, 0x96},
	    {two, uhd60, yuv, T::SDI3Ga, q_other, 0},
	    /* 4K on four SDI. */
	    {four, uhd30, rgb, T::SDI3Ga, sq, 0x89},
	    {four, uhd30, rgb, T::SDI3Gb, sq, 0x8A},
	    {four, uhd30, rgb, T::SingleLink, sq, 0},
	    {four, uhd30, rgb, T::SDI3Ga, si, 0},
	    {four, uhd30, yuv, T::SDI3Ga, sq, 0x89},
	    {four, uhd30, yuv, T::SDI3Gb, sq, 0x8A},
	    {four, uhd30, yuv, T::SingleLink, sq, 0x85},
	    {IOSelection::SDI1__4, uhd60, yuv, T::SDI3Ga, si, 0x97},
	    {four, uhd60, yuv, T::SDI3Gb, si, 0x98},
	    {four, uhd60, yuv, T::SDI12G, si, 0},
	    {four, uhd60, yuv, T::SDI3Ga, q_other, 0},
	    /* 4K elsewhere, 8K and unclassified rasters. */
	    {hdmi, uhd60, yuv, T::SDI3Ga, si, 0},
	    {one, uhd8k, yuv, T::SDI12G, si, 0},
	    {one, none, yuv, T::SingleLink, si, 0},
	};
	for (const auto &c : cases) {
		// The rows have no names, so the trace spells out all five inputs; the 4K mode is printed
		// as a number, which also works for Q(7).
		SCOPED_TRACE(IOSelectionName(c.io) + " " + NTV2VideoFormatToString(c.format) + " " +
			     SDITransportName(c.t) + " " + std::to_string(int(c.q)) +
			     (IsRGBPixelFormat(c.pixels) ? " RGB" : " YCbCr"));
		// The device is the same in every row, so the table says nothing about differences between
		// cards.
		EXPECT_EQ(PickVpidStandard(DEVICE_ID_KONA5, c.io, c.format, c.pixels, c.t, c.q),
			  c.expect);
	}
}

} // namespace
