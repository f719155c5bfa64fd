/* The stand-in's video-format table and the name helpers of aja-kit-formats.h. */
#include "aja-kit-formats.h"
#include "aja-kit-models.h"

#include <cstdio>

namespace
{

enum Scan { P, I, S }; /* progressive, interlaced, segmented (psf) */

// One row describes one video format completely, and the accessors below answer from it through
// row(). The value is the number behind NTV2VideoFormat, so it must be unique: a second row with
// the same value would never be found by that lookup.
struct FormatRow {
	uint32_t value;
	const char *name;       /* frame-rate style */
	const char *field_name; /* field-rate style, interlaced rows only */
	NTV2Standard standard;
	NTV2FrameRate rate;
	uint32_t width, height;
	Scan scan;
	// Tells apart formats that agree in size, rate and scan. Rows 18 and 23 are both 1920x1080
	// progressive at 50 and differ only here and in the suffix of their names.
	bool level_b;
};

// Token pasting lets a row give just the tail of an enumerator, even one that starts with a digit:
// R(2997) becomes NTV2_FRAMERATE_2997 and S_(3840x2160p) becomes NTV2_STANDARD_3840x2160p.
#define R(r) NTV2_FRAMERATE_##r
#define S_(s) NTV2_STANDARD_##s

// The values have gaps (30 is followed by 32, 37 by 64), so a row's position is not its value and
// lookups must search. Order matters as well: find_geometry takes the first match, and the
// "4x1920x1080" and "UHD" rows share size, rate and scan. Because 83 stands before 205,
// quadrupling 1080p23.98 gives 83; moving rows would change such results.
const FormatRow kFormats[] = {
    {1, "1080i25", "1080i50", S_(1080), R(2500), 1920, 1080, I, false},
    {2, "1080i29.97", "1080i59.94", S_(1080), R(2997), 1920, 1080, I, false},
    {3, "1080i30", "1080i60", S_(1080), R(3000), 1920, 1080, I, false},
    {4, "720p59.94", nullptr, S_(720), R(5994), 1280, 720, P, false},
    {5, "720p60", nullptr, S_(720), R(6000), 1280, 720, P, false},
    {6, "1080psf23.98", nullptr, S_(1080), R(2398), 1920, 1080, S, false},
    {7, "1080psf24", nullptr, S_(1080), R(2400), 1920, 1080, S, false},
    {8, "1080p29.97", nullptr, S_(1080p), R(2997), 1920, 1080, P, false},
    {9, "1080p30", nullptr, S_(1080p), R(3000), 1920, 1080, P, false},
    {10, "1080p25", nullptr, S_(1080p), R(2500), 1920, 1080, P, false},
    {11, "1080p23.98", nullptr, S_(1080p), R(2398), 1920, 1080, P, false},
    {12, "1080p24", nullptr, S_(1080p), R(2400), 1920, 1080, P, false},
    {13, "2Kx1080p23.98", nullptr, S_(2Kx1080p), R(2398), 2048, 1080, P, false},
    {14, "2Kx1080p24", nullptr, S_(2Kx1080p), R(2400), 2048, 1080, P, false},
    {15, "2Kx1080psf23.98", nullptr, S_(2Kx1080i), R(2398), 2048, 1080, S, false},
    {16, "2Kx1080psf24", nullptr, S_(2Kx1080i), R(2400), 2048, 1080, S, false},
    {17, "720p50", nullptr, S_(720), R(5000), 1280, 720, P, false},
    {18, "1080p50b", nullptr, S_(1080p), R(5000), 1920, 1080, P, true},
    {19, "1080p59.94b", nullptr, S_(1080p), R(5994), 1920, 1080, P, true},
    {20, "1080p60b", nullptr, S_(1080p), R(6000), 1920, 1080, P, true},
    {21, "1080psf25", nullptr, S_(1080), R(2500), 1920, 1080, S, false},
    {22, "1080psf29.97", nullptr, S_(1080), R(2997), 1920, 1080, S, false},
    {23, "1080p50a", nullptr, S_(1080p), R(5000), 1920, 1080, P, false},
    {24, "1080p59.94a", nullptr, S_(1080p), R(5994), 1920, 1080, P, false},
    {25, "1080p60a", nullptr, S_(1080p), R(6000), 1920, 1080, P, false},
    {26, "2Kx1080p25", nullptr, S_(2Kx1080p), R(2500), 2048, 1080, P, false},
    {27, "2Kx1080p29.97", nullptr, S_(2Kx1080p), R(2997), 2048, 1080, P, false},
    {28, "2Kx1080p30", nullptr, S_(2Kx1080p), R(3000), 2048, 1080, P, false},
    {29, "2Kx1080psf25", nullptr, S_(2Kx1080i), R(2500), 2048, 1080, S, false},
    {30, "1080psf30", nullptr, S_(1080), R(3000), 1920, 1080, S, false},
    {32, "525i29.97", "525i59.94", S_(525), R(2997), 720, 486, I, false},
    {33, "625i25", "625i50", S_(625), R(2500), 720, 576, I, false},
    {34, "525psf23.98", nullptr, S_(525), R(2398), 720, 486, S, false},
    {35, "525psf24", nullptr, S_(525), R(2400), 720, 486, S, false},
    {36, "525psf29.97", nullptr, S_(525), R(2997), 720, 486, S, false},
    {37, "625psf25", nullptr, S_(625), R(2500), 720, 576, S, false},
    {64, "2Kpsf14.98", nullptr, S_(2K), R(1498), 2048, 1556, S, false},
    {65, "2Kpsf15", nullptr, S_(2K), R(1500), 2048, 1556, S, false},
    {66, "2Kpsf23.98", nullptr, S_(2K), R(2398), 2048, 1556, S, false},
    {67, "2Kpsf24", nullptr, S_(2K), R(2400), 2048, 1556, S, false},
    {68, "2Kpsf25", nullptr, S_(2K), R(2500), 2048, 1556, S, false},
    {80, "4x1920x1080psf23.98", nullptr, S_(3840i), R(2398), 3840, 2160, S, false},
    {81, "4x1920x1080psf24", nullptr, S_(3840i), R(2400), 3840, 2160, S, false},
    {82, "4x1920x1080psf25", nullptr, S_(3840i), R(2500), 3840, 2160, S, false},
    {83, "4x1920x1080p23.98", nullptr, S_(3840x2160p), R(2398), 3840, 2160, P, false},
    {84, "4x1920x1080p24", nullptr, S_(3840x2160p), R(2400), 3840, 2160, P, false},
    {85, "4x1920x1080p25", nullptr, S_(3840x2160p), R(2500), 3840, 2160, P, false},
    {86, "4x2048x1080psf23.98", nullptr, S_(4096i), R(2398), 4096, 2160, S, false},
    {87, "4x2048x1080psf24", nullptr, S_(4096i), R(2400), 4096, 2160, S, false},
    {88, "4x2048x1080psf25", nullptr, S_(4096i), R(2500), 4096, 2160, S, false},
    {89, "4x2048x1080p23.98", nullptr, S_(4096x2160p), R(2398), 4096, 2160, P, false},
    {90, "4x2048x1080p24", nullptr, S_(4096x2160p), R(2400), 4096, 2160, P, false},
    {91, "4x2048x1080p25", nullptr, S_(4096x2160p), R(2500), 4096, 2160, P, false},
    {92, "4x1920x1080p29.97", nullptr, S_(3840x2160p), R(2997), 3840, 2160, P, false},
    {93, "4x1920x1080p30", nullptr, S_(3840x2160p), R(3000), 3840, 2160, P, false},
    {94, "4x1920x1080psf29.97", nullptr, S_(3840i), R(2997), 3840, 2160, S, false},
    {95, "4x1920x1080psf30", nullptr, S_(3840i), R(3000), 3840, 2160, S, false},
    {96, "4x2048x1080p29.97", nullptr, S_(4096x2160p), R(2997), 4096, 2160, P, false},
    {97, "4x2048x1080p30", nullptr, S_(4096x2160p), R(3000), 4096, 2160, P, false},
    {98, "4x2048x1080psf29.97", nullptr, S_(4096i), R(2997), 4096, 2160, S, false},
    {99, "4x2048x1080psf30", nullptr, S_(4096i), R(3000), 4096, 2160, S, false},
    {100, "4x1920x1080p50", nullptr, S_(3840HFR), R(5000), 3840, 2160, P, false},
    {101, "4x1920x1080p59.94", nullptr, S_(3840HFR), R(5994), 3840, 2160, P, false},
    {102, "4x1920x1080p60", nullptr, S_(3840HFR), R(6000), 3840, 2160, P, false},
    {103, "4x2048x1080p50", nullptr, S_(4096HFR), R(5000), 4096, 2160, P, false},
    {104, "4x2048x1080p59.94", nullptr, S_(4096HFR), R(5994), 4096, 2160, P, false},
    {105, "4x2048x1080p60", nullptr, S_(4096HFR), R(6000), 4096, 2160, P, false},
    {106, "4x2048x1080p47.95", nullptr, S_(4096HFR), R(4795), 4096, 2160, P, false},
    {107, "4x2048x1080p48", nullptr, S_(4096HFR), R(4800), 4096, 2160, P, false},
    {108, "4x2048x1080p119.88", nullptr, S_(4096HFR), R(11988), 4096, 2160, P, false},
    {109, "4x2048x1080p120", nullptr, S_(4096HFR), R(12000), 4096, 2160, P, false},
    {110, "2Kx1080p60a", nullptr, S_(2Kx1080p), R(6000), 2048, 1080, P, false},
    {111, "2Kx1080p59.94a", nullptr, S_(2Kx1080p), R(5994), 2048, 1080, P, false},
    {112, "2Kx1080psf29.97", nullptr, S_(2Kx1080i), R(2997), 2048, 1080, S, false},
    {113, "2Kx1080psf30", nullptr, S_(2Kx1080i), R(3000), 2048, 1080, S, false},
    {114, "2Kx1080p50a", nullptr, S_(2Kx1080p), R(5000), 2048, 1080, P, false},
    {115, "2Kx1080p47.95a", nullptr, S_(2Kx1080p), R(4795), 2048, 1080, P, false},
    {116, "2Kx1080p48a", nullptr, S_(2Kx1080p), R(4800), 2048, 1080, P, false},
    {117, "2Kx1080p47.95b", nullptr, S_(2Kx1080p), R(4795), 2048, 1080, P, true},
    {118, "2Kx1080p48b", nullptr, S_(2Kx1080p), R(4800), 2048, 1080, P, true},
    {119, "2Kx1080p50b", nullptr, S_(2Kx1080p), R(5000), 2048, 1080, P, true},
    {120, "2Kx1080p59.94b", nullptr, S_(2Kx1080p), R(5994), 2048, 1080, P, true},
    {121, "2Kx1080p60b", nullptr, S_(2Kx1080p), R(6000), 2048, 1080, P, true},
    {200, "UHDsf23.98", nullptr, S_(3840i), R(2398), 3840, 2160, S, false},
    {201, "UHDsf24", nullptr, S_(3840i), R(2400), 3840, 2160, S, false},
    {202, "UHDsf25", nullptr, S_(3840i), R(2500), 3840, 2160, S, false},
    {203, "UHDsf29.97", nullptr, S_(3840i), R(2997), 3840, 2160, S, false},
    {204, "UHDsf30", nullptr, S_(3840i), R(3000), 3840, 2160, S, false},
    {205, "UHDp23.98", nullptr, S_(3840x2160p), R(2398), 3840, 2160, P, false},
    {206, "UHDp24", nullptr, S_(3840x2160p), R(2400), 3840, 2160, P, false},
    {207, "UHDp25", nullptr, S_(3840x2160p), R(2500), 3840, 2160, P, false},
    {208, "UHDp29.97", nullptr, S_(3840x2160p), R(2997), 3840, 2160, P, false},
    {209, "UHDp30", nullptr, S_(3840x2160p), R(3000), 3840, 2160, P, false},
    {210, "UHDp50", nullptr, S_(3840HFR), R(5000), 3840, 2160, P, false},
    {211, "UHDp59.94", nullptr, S_(3840HFR), R(5994), 3840, 2160, P, false},
    {212, "UHDp60", nullptr, S_(3840HFR), R(6000), 3840, 2160, P, false},
    {213, "UHDp50b", nullptr, S_(3840HFR), R(5000), 3840, 2160, P, true},
    {214, "UHDp59.94b", nullptr, S_(3840HFR), R(5994), 3840, 2160, P, true},
    {215, "UHDp60b", nullptr, S_(3840HFR), R(6000), 3840, 2160, P, true},
    {250, "4Ksf23.98", nullptr, S_(4096i), R(2398), 4096, 2160, S, false},
    {251, "4Ksf24", nullptr, S_(4096i), R(2400), 4096, 2160, S, false},
    {252, "4Ksf25", nullptr, S_(4096i), R(2500), 4096, 2160, S, false},
    {253, "4Ksf29.97", nullptr, S_(4096i), R(2997), 4096, 2160, S, false},
    {254, "4Ksf30", nullptr, S_(4096i), R(3000), 4096, 2160, S, false},
    {255, "4Kp23.98", nullptr, S_(4096x2160p), R(2398), 4096, 2160, P, false},
    {256, "4Kp24", nullptr, S_(4096x2160p), R(2400), 4096, 2160, P, false},
    {257, "4Kp25", nullptr, S_(4096x2160p), R(2500), 4096, 2160, P, false},
    {258, "4Kp29.97", nullptr, S_(4096x2160p), R(2997), 4096, 2160, P, false},
    {259, "4Kp30", nullptr, S_(4096x2160p), R(3000), 4096, 2160, P, false},
    {260, "4Kp47.95", nullptr, S_(4096HFR), R(4795), 4096, 2160, P, false},
    {261, "4Kp48", nullptr, S_(4096HFR), R(4800), 4096, 2160, P, false},
    {262, "4Kp50", nullptr, S_(4096HFR), R(5000), 4096, 2160, P, false},
    {263, "4Kp59.94", nullptr, S_(4096HFR), R(5994), 4096, 2160, P, false},
    {264, "4Kp60", nullptr, S_(4096HFR), R(6000), 4096, 2160, P, false},
    {265, "4Kp119.88", nullptr, S_(4096HFR), R(11988), 4096, 2160, P, false},
    {266, "4Kp120", nullptr, S_(4096HFR), R(12000), 4096, 2160, P, false},
    {267, "4Kp47.95b", nullptr, S_(4096HFR), R(4795), 4096, 2160, P, true},
    {268, "4Kp48b", nullptr, S_(4096HFR), R(4800), 4096, 2160, P, true},
    {269, "4Kp50b", nullptr, S_(4096HFR), R(5000), 4096, 2160, P, true},
    {270, "4Kp59.94b", nullptr, S_(4096HFR), R(5994), 4096, 2160, P, true},
    {271, "4Kp60b", nullptr, S_(4096HFR), R(6000), 4096, 2160, P, true},
    {300, "4x1920x1080p50b", nullptr, S_(3840HFR), R(5000), 3840, 2160, P, true},
    {301, "4x1920x1080p59.94b", nullptr, S_(3840HFR), R(5994), 3840, 2160, P, true},
    {302, "4x1920x1080p60b", nullptr, S_(3840HFR), R(6000), 3840, 2160, P, true},
    {303, "4x2048x1080p47.95b", nullptr, S_(4096HFR), R(4795), 4096, 2160, P, true},
    {304, "4x2048x1080p48b", nullptr, S_(4096HFR), R(4800), 4096, 2160, P, true},
    {305, "4x2048x1080p50b", nullptr, S_(4096HFR), R(5000), 4096, 2160, P, true},
    {306, "4x2048x1080p59.94b", nullptr, S_(4096HFR), R(5994), 4096, 2160, P, true},
    {307, "4x2048x1080p60b", nullptr, S_(4096HFR), R(6000), 4096, 2160, P, true},
    {350, "UHD2p23.98", nullptr, S_(7680), R(2398), 7680, 4320, P, false},
    {351, "UHD2p24", nullptr, S_(7680), R(2400), 7680, 4320, P, false},
    {352, "UHD2p25", nullptr, S_(7680), R(2500), 7680, 4320, P, false},
    {353, "UHD2p29.97", nullptr, S_(7680), R(2997), 7680, 4320, P, false},
    {354, "UHD2p30", nullptr, S_(7680), R(3000), 7680, 4320, P, false},
    {355, "UHD2p50", nullptr, S_(7680), R(5000), 7680, 4320, P, false},
    {356, "UHD2p59.94", nullptr, S_(7680), R(5994), 7680, 4320, P, false},
    {357, "UHD2p60", nullptr, S_(7680), R(6000), 7680, 4320, P, false},
    {358, "UHD2p50b", nullptr, S_(7680), R(5000), 7680, 4320, P, true},
    {359, "UHD2p59.94b", nullptr, S_(7680), R(5994), 7680, 4320, P, true},
    {360, "UHD2p60b", nullptr, S_(7680), R(6000), 7680, 4320, P, true},
    {400, "8Kp23.98", nullptr, S_(8192), R(2398), 8192, 4320, P, false},
    {401, "8Kp24", nullptr, S_(8192), R(2400), 8192, 4320, P, false},
    {402, "8Kp25", nullptr, S_(8192), R(2500), 8192, 4320, P, false},
    {403, "8Kp29.97", nullptr, S_(8192), R(2997), 8192, 4320, P, false},
    {404, "8Kp30", nullptr, S_(8192), R(3000), 8192, 4320, P, false},
    {405, "8Kp47.95", nullptr, S_(8192), R(4795), 8192, 4320, P, false},
    {406, "8Kp48", nullptr, S_(8192), R(4800), 8192, 4320, P, false},
    {407, "8Kp50", nullptr, S_(8192), R(5000), 8192, 4320, P, false},
    {408, "8Kp59.94", nullptr, S_(8192), R(5994), 8192, 4320, P, false},
    {409, "8Kp60", nullptr, S_(8192), R(6000), 8192, 4320, P, false},
    {410, "8Kp47.95b", nullptr, S_(8192), R(4795), 8192, 4320, P, true},
    {411, "8Kp48b", nullptr, S_(8192), R(4800), 8192, 4320, P, true},
    {412, "8Kp50b", nullptr, S_(8192), R(5000), 8192, 4320, P, true},
    {413, "8Kp59.94b", nullptr, S_(8192), R(5994), 8192, 4320, P, true},
    {414, "8Kp60b", nullptr, S_(8192), R(6000), 8192, 4320, P, true},
};

// Linear search by value. The result points into the constant table, so it stays valid for the
// whole run. Null is the single sign of an unlisted format, and each caller has to turn it into
// its own neutral answer.
const FormatRow *row(NTV2VideoFormat f)
{
	for (const FormatRow &r : kFormats)
		if (r.value == f)
			return &r;
	return nullptr;
}

// Finds the format that has the given size but keeps the rate, scan and level_b of r. If no row
// fits, the value of r itself comes back, so a caller sees "no such format" only as an unchanged
// result. Example: UHDp50b (213) asked for 1920x1080 matches row 18, 1080p50b, and not row 23,
// whose level_b differs.
NTV2VideoFormat find_geometry(const FormatRow &r, uint32_t w, uint32_t h, bool map_interlaced)
{
	// The table has no interlaced row taller than 1080 lines, so an interlaced format going up has
	// to look for a segmented one. Without this, 1080i25 asked for 3840x2160 would match nothing
	// and come back unchanged; with it, row 82 is found.
	Scan scan = (map_interlaced && r.scan == I) ? S : r.scan;
	for (const FormatRow &c : kFormats)
		if (c.width == w && c.height == h && c.rate == r.rate && c.scan == scan &&
		    c.level_b == r.level_b)
			return NTV2VideoFormat(c.value);
	// Reached for sizes the table lacks, such as 2560x1440 when 720p60 is doubled.
	return NTV2VideoFormat(r.value);
}

// A frame rate as an exact fraction, so that 29.97 is held as 30000/1001 without rounding.
struct RateRow {
	NTV2FrameRate rate;
	ULWord num, den;
	// Rates with equal numbers here are the ones IsMultiFormatCompatible accepts together. The 15,
	// 48 and 120 rows belong to family 1, and their 1000/1001 counterparts to family 0.
	int family; /* 0: 1000/1001 rates, 1: whole 24/30/60 rates, 2: 25/50 rates */
};

// Every rate used in kFormats has a row here. A rate added there but not here would be reported as
// 0/1 by GetFramesPerSecond and would be compatible with nothing, not even itself.
const RateRow kRates[] = {
    {NTV2_FRAMERATE_6000, 60, 1, 1},       {NTV2_FRAMERATE_5994, 60000, 1001, 0},
    {NTV2_FRAMERATE_3000, 30, 1, 1},       {NTV2_FRAMERATE_2997, 30000, 1001, 0},
    {NTV2_FRAMERATE_2500, 25, 1, 2},       {NTV2_FRAMERATE_2400, 24, 1, 1},
    {NTV2_FRAMERATE_2398, 24000, 1001, 0}, {NTV2_FRAMERATE_5000, 50, 1, 2},
    {NTV2_FRAMERATE_4800, 48, 1, 1},       {NTV2_FRAMERATE_4795, 48000, 1001, 0},
    {NTV2_FRAMERATE_12000, 120, 1, 1},     {NTV2_FRAMERATE_11988, 120000, 1001, 0},
    {NTV2_FRAMERATE_1500, 15, 1, 1},       {NTV2_FRAMERATE_1498, 15000, 1001, 0},
};

// Same contract as row(): a pointer into the constant table, or null for a rate that is not
// listed.
const RateRow *rate_row(NTV2FrameRate r)
{
	for (const RateRow &row : kRates)
		if (row.rate == r)
			return &row;
	return nullptr;
}

// Appends n as it is, so callers convert to one-based numbers first. The prefix is copied into the
// result, which is why callers may pass the c_str() of a temporary string: it lives until the end
// of their return expression.
std::string indexed(const char *prefix, unsigned n)
{
	return prefix + std::to_string(n);
}

} // namespace

// The flag matters only for rows with a field-rate name: value 1 gives "1080i25" when useFrameRate
// is true and "1080i50" when it is false. Other formats have one name for both, and an unlisted
// format gives an empty string.
std::string NTV2VideoFormatToString(NTV2VideoFormat format, bool useFrameRate)
{
	const FormatRow *r = row(format);
	if (!r)
		return "";
	return (!useFrameRate && r->field_name) ? r->field_name : r->name;
}

// Builds the text of an enumerator name from the table rather than storing it. The field-rate name
// is preferred, and dots become underscores because an identifier cannot hold them: value 2 gives
// "1080i59.94" and then "NTV2_FORMAT_1080i59_94".
std::string NTV2VideoFormatToLongString(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	// The unknown format is a legitimate value with a name of its own; any other unlisted number
	// gives an empty string.
	if (!r)
		return format == NTV2_FORMAT_UNKNOWN ? "NTV2_FORMAT_UNKNOWN" : "";
	std::string name = r->field_name ? r->field_name : r->name;
	for (char &c : name)
		if (c == '.')
			c = '_';
	return "NTV2_FORMAT_" + name;
}

// Valid means listed in kFormats, not merely inside the numeric range: 31 lies between two listed
// values and is still rejected.
bool NTV2_IS_VALID_VIDEO_FORMAT(NTV2VideoFormat format)
{
	return row(format) != nullptr;
}

// Segmented 1920x1080 formats share NTV2_STANDARD_1080 with the interlaced ones, while progressive
// ones have NTV2_STANDARD_1080p. The standard alone therefore does not tell 1080i25 from
// 1080psf25.
NTV2Standard GetNTV2StandardFromVideoFormat(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	return r ? r->standard : NTV2_STANDARD_INVALID;
}

// The result can be passed straight to GetFramesPerSecond or IsMultiFormatCompatible.
NTV2FrameRate GetNTV2FrameRateFromVideoFormat(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	return r ? r->rate : NTV2_FRAMERATE_UNKNOWN;
}

// An unlisted rate yields 0/1. Dividing num by den is then still defined, but a caller that
// computes a frame duration as den/num must check num for zero first.
void GetFramesPerSecond(NTV2FrameRate rate, ULWord &num, ULWord &den)
{
	const RateRow *r = rate_row(rate);
	num = r ? r->num : 0;
	den = r ? r->den : 1;
}

// Two rates fit together when they share a family: 59.94 and 29.97 do, 60 and 59.94 do not. A rate
// without a row fits nothing, so comparing an unknown rate with itself gives false.
bool IsMultiFormatCompatible(NTV2FrameRate a, NTV2FrameRate b)
{
	const RateRow *ra = rate_row(a), *rb = rate_row(b);
	return ra && rb && ra->family == rb->family;
}

// Segmented formats count as field-based along with interlaced ones; only progressive and unlisted
// formats give false.
bool NTV2VideoFormatIsFieldBased(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	return r && r->scan != P;
}

// Answers from the table flag, not from the "b" at the end of the name, so a new row needs both.
bool NTV2_IS_3Gb_FORMAT(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	return r && r->level_b;
}

// Zero for an unlisted format is relied on further down: it makes GetVideoRowBytes and
// GetVideoWriteSize zero too, which callers can test as "no usable size".
ULWord GetDisplayWidth(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	return r ? r->width : 0;
}

ULWord GetDisplayHeight(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	return r ? r->height : 0;
}

// Doubles both sides and allows the change from interlaced to segmented. An unchanged return value
// means there is no format four times as large, as for 720p60 or the 7680x4320 rows.
NTV2VideoFormat GetQuadSizedVideoFormat(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	return r ? find_geometry(*r, r->width * 2, r->height * 2, true) : format;
}

// Halves both sides and leaves the scan alone, so it does not always undo GetQuadSizedVideoFormat:
// 1080i25 goes up to row 82, which is segmented, and comes down again as 1080psf25 (21).
NTV2VideoFormat GetQuarterSizedVideoFormat(NTV2VideoFormat format)
{
	const FormatRow *r = row(format);
	return r ? find_geometry(*r, r->width / 2, r->height / 2, false) : format;
}

// Searches a small local table by enumerator, so the order of its rows has no meaning. A value
// that is not in it gives an empty string in both styles, while NTV2_FBF_INVALID is listed and has
// a long name.
std::string NTV2FrameBufferFormatToString(NTV2FrameBufferFormat fbf, bool compact)
{
	static const struct {
		NTV2FrameBufferFormat fbf;
		const char *compact, *full;
	} names[] = {
	    {NTV2_FBF_10BIT_YCBCR, "YUV-10", "NTV2_FBF_10BIT_YCBCR"},
	    {NTV2_FBF_8BIT_YCBCR, "YUV-8", "NTV2_FBF_8BIT_YCBCR"},
	    {NTV2_FBF_ARGB, "RGBA-8", "NTV2_FBF_ARGB"},
	    {NTV2_FBF_RGBA, "ARGB-8", "NTV2_FBF_RGBA"},
	    {NTV2_FBF_10BIT_RGB, "RGB-10", "NTV2_FBF_10BIT_RGB"},
	    {NTV2_FBF_8BIT_YCBCR_YUY2, "YUY2-8", "NTV2_FBF_8BIT_YCBCR_YUY2"},
	    {NTV2_FBF_ABGR, "ABGR-8", "NTV2_FBF_ABGR"},
	    {NTV2_FBF_10BIT_DPX, "RGB-10DPX", "NTV2_FBF_10BIT_DPX"},
	    {NTV2_FBF_10BIT_YCBCR_DPX, "YUV-10DPX", "NTV2_FBF_10BIT_YCBCR_DPX"},
	    {NTV2_FBF_24BIT_RGB, "RGB-8", "NTV2_FBF_24BIT_RGB"},
	    {NTV2_FBF_24BIT_BGR, "BGR-8", "NTV2_FBF_24BIT_BGR"},
	    {NTV2_FBF_10BIT_DPX_LE, "RGB-10DPXLE", "NTV2_FBF_10BIT_DPX_LE"},
	    {NTV2_FBF_48BIT_RGB, "RGB-16", "NTV2_FBF_48BIT_RGB"},
	    {NTV2_FBF_12BIT_RGB_PACKED, "RGB-12P", "NTV2_FBF_12BIT_RGB_PACKED"},
	    {NTV2_FBF_10BIT_RGB_PACKED, "RGB-10P", "NTV2_FBF_10BIT_RGB_PACKED"},
	    {NTV2_FBF_10BIT_ARGB, "ARGB-10", "NTV2_FBF_10BIT_ARGB"},
	    {NTV2_FBF_16BIT_ARGB, "ARGB-16", "NTV2_FBF_16BIT_ARGB"},
	    {NTV2_FBF_10BIT_RAW_RGB, "RAW-RGB10", "NTV2_FBF_10BIT_RAW_RGB"},
	    {NTV2_FBF_INVALID, "", "NTV2_FBF_INVALID"},
	};
	for (const auto &n : names)
		if (n.fbf == fbf)
			return compact ? n.compact : n.full;
	return "";
}

// Channels count from zero and names from one, hence the added 1: value 0 gives "Ch1" or
// "NTV2_CHANNEL1".
std::string NTV2ChannelToString(NTV2Channel channel, bool compact)
{
	// Everything from the channel limit upward shares one answer, which is visible text even in
	// compact form, unlike the empty strings of the functions below.
	if (channel >= NTV2_MAX_NUM_CHANNELS)
		return compact ? "Ch?" : "NTV2_CHANNEL_INVALID";
	return indexed(compact ? "Ch" : "NTV2_CHANNEL", channel + 1);
}

// The numbers in the names come straight from the enum values: an HDMI input's number is its
// value, and an SDI input's number is its value minus 4, so 5 gives "SDI1". Renumbering
// NTV2InputSource would silently change these names.
std::string NTV2InputSourceToString(NTV2InputSource source, bool compact)
{
	std::string full = "NTV2_INPUTSOURCE_";
	if (source == NTV2_INPUTSOURCE_ANALOG1)
		return compact ? "Analog1" : full + "ANALOG1";
	if (source >= NTV2_INPUTSOURCE_HDMI1 && source <= NTV2_INPUTSOURCE_HDMI4)
		return indexed(compact ? "HDMI" : (full + "HDMI").c_str(), source);
	if (source >= NTV2_INPUTSOURCE_SDI1 && source <= NTV2_INPUTSOURCE_SDI8)
		return indexed(compact ? "SDI" : (full + "SDI").c_str(), source - 4);
	return compact ? "" : full + "INVALID";
}

// HDMI and SDI inputs with the same number map to the same audio system, since each group is
// counted from its own first member. The analog input shares the first system with HDMI1 and SDI1.
NTV2AudioSystem NTV2InputSourceToAudioSystem(NTV2InputSource source)
{
	if (source == NTV2_INPUTSOURCE_ANALOG1)
		return NTV2_AUDIOSYSTEM_1;
	if (source >= NTV2_INPUTSOURCE_HDMI1 && source <= NTV2_INPUTSOURCE_HDMI4)
		return NTV2AudioSystem(source - NTV2_INPUTSOURCE_HDMI1);
	if (source >= NTV2_INPUTSOURCE_SDI1 && source <= NTV2_INPUTSOURCE_SDI8)
		return NTV2AudioSystem(source - NTV2_INPUTSOURCE_SDI1);
	return NTV2_AUDIOSYSTEM_INVALID;
}

// Here SDI numbers are the enum value minus 1, so value 2 gives "SDI1". The offset differs from
// the one for input sources because the two enums are laid out differently.
std::string NTV2OutputDestinationToString(NTV2OutputDestination dest, bool compact)
{
	std::string full = "NTV2_OUTPUTDESTINATION_";
	if (dest == NTV2_OUTPUTDESTINATION_ANALOG)
		return compact ? "Analog" : full + "ANALOG";
	if (dest == NTV2_OUTPUTDESTINATION_HDMI)
		return compact ? "HDMI" : full + "HDMI";
	if (dest >= NTV2_OUTPUTDESTINATION_SDI1 && dest <= NTV2_OUTPUTDESTINATION_SDI8)
		return indexed(compact ? "SDI" : (full + "SDI").c_str(), dest - 1);
	return compact ? "" : full + "INVALID";
}

// Compact form gives an empty string for any other mode, while the long form names it invalid.
std::string NTV2ModeToString(NTV2Mode mode, bool compact)
{
	if (mode == NTV2_MODE_DISPLAY)
		return compact ? "Display" : "NTV2_MODE_DISPLAY";
	if (mode == NTV2_MODE_CAPTURE)
		return compact ? "Capture" : "NTV2_MODE_CAPTURE";
	return compact ? "" : "NTV2_MODE_INVALID";
}

// Zero-based value, one-based name, like the channels: value 0 gives "AudSys1".
std::string NTV2AudioSystemToString(NTV2AudioSystem system, bool compact)
{
	if (system >= NTV2_AUDIOSYSTEM_INVALID)
		return compact ? "" : "NTV2_AUDIOSYSTEM_INVALID";
	return indexed(compact ? "AudSys" : "NTV2_AUDIOSYSTEM_", system + 1);
}

// The array is indexed by the enum value, so its sixteen names must stay in the order of
// NTV2Standard. A standard inserted before NTV2_STANDARD_INVALID needs a name at the same
// position, or later names shift and the last index runs past the end.
std::string NTV2StandardToString(NTV2Standard standard)
{
	static const char *names[] = {"1080i",    "720p",     "525i",  "625i", "1080p",  "2K",
				      "2Kx1080p", "2Kx1080i", "UHD",   "4K",   "UHDHFR", "4KHFR",
				      "UHD2",     "8K",       "UHDsf", "4Ksf"};
	return standard < NTV2_STANDARD_INVALID ? names[standard] : "";
}

// Uses the model table behind ajakit::find_model; an ID it does not know gives an empty string.
std::string NTV2DeviceIDToString(NTV2DeviceID id)
{
	const ajakit::Model *m = ajakit::find_model(id);
	return m ? m->short_name : "";
}

// Zero means that no size is worked out for this pixel format. It carries through the row and
// frame sizes below, where signal_frame takes a zero size as nothing to draw.
uint32_t ajakit::bytes_per_pixel(NTV2FrameBufferFormat fbf)
{
	switch (fbf) {
	case NTV2_FBF_8BIT_YCBCR:
		return 2;
	case NTV2_FBF_24BIT_RGB:
	case NTV2_FBF_24BIT_BGR:
		return 3;
	case NTV2_FBF_ARGB:
	case NTV2_FBF_RGBA:
	case NTV2_FBF_ABGR:
		return 4;
	default:
		return 0;
	}
}

// Rows carry no padding: 1920 pixels of NTV2_FBF_8BIT_YCBCR at 2 bytes make 3840 bytes.
ULWord GetVideoRowBytes(NTV2VideoFormat format, NTV2FrameBufferFormat fbf)
{
	return GetDisplayWidth(format) * ajakit::bytes_per_pixel(fbf);
}

// Bytes in one whole frame: 3840 a row times 1080 rows makes 4147200. The largest case the tables
// allow, 8192x4320 at 4 bytes, is 141557760 and still fits in 32 bits.
ULWord GetVideoWriteSize(NTV2VideoFormat format, NTV2FrameBufferFormat fbf)
{
	return GetVideoRowBytes(format, fbf) * GetDisplayHeight(format);
}

// Everything is worked out once, here. An unlisted video format leaves all three fields at zero; a
// pixel format without a byte size zeroes only bytesPerRow_ and keeps width and height.
NTV2FormatDescriptor::NTV2FormatDescriptor(NTV2VideoFormat format, NTV2FrameBufferFormat fbf)
    : width_(GetDisplayWidth(format)), height_(GetDisplayHeight(format)),
      bytesPerRow_(GetVideoRowBytes(format, fbf))
{
}
