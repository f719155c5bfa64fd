/* Colour matrices against the inverse of the forward RGB-to-YUV mapping, worked out here
 * in double precision, plus the published values and the range tables. */
#include "media-io/video-matrices.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cmath>

namespace
{

using Mat4 = std::array<std::array<double, 4>, 4>;

/* The affine map from normalised (R, G, B, 1) to normalised (Y, U, V, 1). */
Mat4 forward_matrix(double kb, double kr, int bits, bool full)
{
	// Code values grow by a factor of 4 from 8 to 10 bits: M goes from 255 to 1023, L from 16 to
	// 64 and C0 from 128 to 512.
	const double scale = std::pow(2.0, bits - 8);
	const double M = 256 * scale - 1, L = 16 * scale, C0 = (16 + 240) * scale / 2;
	// Limited luma covers 219 steps and chroma 224, times scale. At 10 bits white lands on 64 +
	// 876 = 940.
	const double y_span = full ? M : 219 * scale;
	const double c_span = full ? M : 224 * scale;
	const double y_black = full ? 0 : L;
	const double kg = 1 - kb - kr;

	/* Pb = (B - Y) / (2 (1 - Kb)), Pr = (R - Y) / (2 (1 - Kr)). */
	const double pb[3] = {-kr / (2 * (1 - kb)), -kg / (2 * (1 - kb)), 0.5};
	const double pr[3] = {0.5, -kg / (2 * (1 - kr)), -kb / (2 * (1 - kr))};
	Mat4 f{};
	const double luma[3] = {kr, kg, kb};
	for (int i = 0; i < 3; i++) {
		// Spans are divided by M because the matrix works on codes scaled to 0..1. For limited
		// 8-bit Rec. 709, red adds 0.2126 * 219 / 255, about 0.1826, to Y.
		f[0][i] = luma[i] * y_span / M;
		f[1][i] = pb[i] * c_span / M;
		f[2][i] = pr[i] * c_span / M;
	}
	// The fourth column holds the offsets. Luma starts at 0 in full range, but chroma is centred
	// on C0 in both ranges, since Pb and Pr are signed.
	f[0][3] = y_black / M;
	f[1][3] = C0 / M;
	f[2][3] = C0 / M;
	f[3][3] = 1;
	return f;
}

// Gauss-Jordan elimination: each row operation that turns the copy a into the identity is also
// applied to inv, which starts as the identity and ends as the inverse. The input must be
// invertible, as a zero pivot is not checked for.
Mat4 invert(Mat4 a)
{
	Mat4 inv{};
	for (int i = 0; i < 4; i++)
		inv[i][i] = 1;
	for (int col = 0; col < 4; col++) {
		// Taking the largest remaining entry of the column as pivot avoids dividing by zero or by
		// a tiny number. The same swap must be made in inv to keep both sides in step.
		int pivot = col;
		for (int r = col + 1; r < 4; r++)
			if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
				pivot = r;
		std::swap(a[col], a[pivot]);
		std::swap(inv[col], inv[pivot]);
		const double p = a[col][col];
		for (int c = 0; c < 4; c++) {
			a[col][c] /= p;
			inv[col][c] /= p;
		}
		// The column is cleared above the pivot as well as below it, so no back substitution is
		// needed afterwards.
		for (int r = 0; r < 4; r++) {
			if (r == col)
				continue;
			const double k = a[r][col];
			for (int c = 0; c < 4; c++) {
				a[r][c] -= k * a[col][c];
				inv[r][c] -= k * inv[col][c];
			}
		}
	}
	return inv;
}

struct MatrixCase {
	const char *name;
	enum video_colorspace cs;
	enum video_range_type range;
	enum video_format format; /* bit depth through the format */
	double kb, kr;
	// bits and full feed only the expected matrix, so they must agree with format and range by
	// hand. A default range, for example, is entered as full = false.
	int bits;
	bool full;
};

void PrintTo(const MatrixCase &c, std::ostream *os)
{
	*os << c.name;
}

const MatrixCase matrix_cases[] = {
    {"Rec601Limited", VIDEO_CS_601, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_NV12, 0.114, 0.299, 8, false},
    {"Rec601Full", VIDEO_CS_601, VIDEO_RANGE_FULL, VIDEO_FORMAT_I420, 0.114, 0.299, 8, true},
    {"Rec709Limited", VIDEO_CS_709, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_NV12, 0.0722, 0.2126, 8,
     false},
    {"Rec709Full", VIDEO_CS_709, VIDEO_RANGE_FULL, VIDEO_FORMAT_I444, 0.0722, 0.2126, 8, true},
    {"DefaultIs709", VIDEO_CS_DEFAULT, VIDEO_RANGE_DEFAULT, VIDEO_FORMAT_NV12, 0.0722, 0.2126, 8,
     false},
    {"SrgbIs709", VIDEO_CS_SRGB, VIDEO_RANGE_FULL, VIDEO_FORMAT_BGRA, 0.0722, 0.2126, 8, true},
    {"Rec709Limited10Bit", VIDEO_CS_709, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_P010, 0.0722, 0.2126, 10,
     false},
    {"Rec2100PqLimited10Bit", VIDEO_CS_2100_PQ, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_I010, 0.0593,
     0.2627, 10, false},
    {"Rec2100HlgFull8Bit", VIDEO_CS_2100_HLG, VIDEO_RANGE_FULL, VIDEO_FORMAT_NV12, 0.0593, 0.2627,
     8, true},
};

// The instantiated cases run as Cases/ColourMatrix, apart from the plain TEST entries of the
// ColourMatrix suite, so a test filter has to name both.
class ColourMatrix : public testing::TestWithParam<MatrixCase>
{
};

TEST_P(ColourMatrix, InvertsTheForwardMapping)
{
	const MatrixCase &c = GetParam();
	float m[16];
	// Null for the two range arrays asks for the matrix alone.
	ASSERT_TRUE(
	    video_format_get_parameters_for_format(c.cs, c.range, c.format, m, nullptr, nullptr));
	const Mat4 want = invert(forward_matrix(c.kb, c.kr, c.bits, c.full));
	// The result is row-major: m[r * 4 + 3] is the offset of output channel r.
	for (int r = 0; r < 4; r++)
		for (int col = 0; col < 4; col++)
			EXPECT_NEAR(m[r * 4 + col], want[r][col], 2e-5)
			    << "row " << r << " col " << col;
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourMatrix, testing::ValuesIn(matrix_cases),
			 [](const testing::TestParamInfo<MatrixCase> &info) {
				 // GoogleTest needs these suffixes to be unique and made of letters, digits or
				 // underscores, which limits what a case may be called.
				 return std::string(info.param.name);
			 });

TEST(ColourMatrix, Rec709EightBitPublishedValues)
{
	// Fixed numbers catch a mistake that forward_matrix might share with the tables. Each group of
	// four is one of R, G and B: 1.164384 is 255 / 219, 1.792741 is 2 * (1 - 0.2126) * 255 / 224,
	// and -0.972945 is -(16 / 219 + 1.5748 * 128 / 224).
	const float limited[12] = {1.164384f, 0,          1.792741f,  -0.972945f,
				   1.164384f, -0.213249f, -0.532909f, 0.301483f,
				   1.164384f, 2.112402f,  0,          -1.133402f};
	const float full[12] = {1,          0,         1.574800f, -0.790488f, 1, -0.187324f,
				-0.468124f, 0.329009f, 1,         1.855600f,  0, -0.931439f};
	for (bool is_full : {false, true}) {
		float m[16];
		ASSERT_TRUE(video_format_get_parameters(
		    VIDEO_CS_709, is_full ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL, m, nullptr,
		    nullptr));
		const float *want = is_full ? full : limited;
		for (int i = 0; i < 12; i++)
			EXPECT_NEAR(m[i], want[i], 1e-6) << (is_full ? "full " : "limited ") << i;
		// The last row must stay 0, 0, 0, 1 so that the constant 1 of the input vector passes
		// through.
		EXPECT_EQ(m[12], 0.0f);
		EXPECT_EQ(m[13], 0.0f);
		EXPECT_EQ(m[14], 0.0f);
		EXPECT_EQ(m[15], 1.0f);
	}
}

struct RangeCase {
	const char *name;
	enum video_colorspace cs;
	enum video_range_type range;
	float low[3];
	float high[3];
};

void PrintTo(const RangeCase &c, std::ostream *os)
{
	*os << c.name;
}

const RangeCase range_cases[] = {
    {"Limited8Bit",
     VIDEO_CS_709,
     VIDEO_RANGE_PARTIAL,
     {16 / 255.f, 16 / 255.f, 16 / 255.f},
     {235 / 255.f, 240 / 255.f, 240 / 255.f}},
    {"DefaultRangeIsLimited",
     VIDEO_CS_601,
     VIDEO_RANGE_DEFAULT,
     {16 / 255.f, 16 / 255.f, 16 / 255.f},
     {235 / 255.f, 240 / 255.f, 240 / 255.f}},
    {"Limited10BitForRec2100",
     VIDEO_CS_2100_PQ,
     VIDEO_RANGE_PARTIAL,
     {64 / 1023.f, 64 / 1023.f, 64 / 1023.f},
     {940 / 1023.f, 960 / 1023.f, 960 / 1023.f}},
    {"Full", VIDEO_CS_2100_HLG, VIDEO_RANGE_FULL, {0, 0, 0}, {1, 1, 1}},
};

class RangeTable : public testing::TestWithParam<RangeCase>
{
};

TEST_P(RangeTable, LowestAndHighestNormalisedCodes)
{
	const RangeCase &c = GetParam();
	float m[16], low[3], high[3];
	// No format is passed here, so the expected depth follows the colour space: Rec. 709 limited
	// peaks at 235 / 255, Rec. 2100 PQ at 940 / 1023.
	ASSERT_TRUE(video_format_get_parameters(c.cs, c.range, m, low, high));
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(low[i], c.low[i], 1e-7);
		EXPECT_NEAR(high[i], c.high[i], 1e-7);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeTable, testing::ValuesIn(range_cases),
			 [](const testing::TestParamInfo<RangeCase> &info) {
				 return std::string(info.param.name);
			 });

TEST(ColourMatrix, TenBitFormatsUseTheTenBitTables)
{
	float m8[16], m10[16], low[3], high[3];
	ASSERT_TRUE(video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL,
							   VIDEO_FORMAT_NV12, m8, low, high));
	EXPECT_NEAR(high[0], 235 / 255.f, 1e-7);
	ASSERT_TRUE(video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL,
							   VIDEO_FORMAT_P010, m10, low, high));
	// The two peaks are close, about 0.92157 for 8 bits and 0.91887 for 10, yet far enough apart
	// for the 1e-7 tolerance to tell which table was used.
	EXPECT_NEAR(high[0], 940 / 1023.f, 1e-7);
	EXPECT_NE(m8[3], m10[3]);
}

TEST(ColourMatrix, UnknownColourSpaceFillsNothing)
{
	for (int cs : {6, 7}) {
		float m[16], low[3], high[3];
		// The value 42 marks the outputs, so a write made before the refusal shows up below. Of
		// low and high only the first element is marked and compared.
		for (float &v : m)
			v = 42;
		low[0] = high[0] = 42;
		EXPECT_FALSE(video_format_get_parameters((enum video_colorspace)cs,
							 VIDEO_RANGE_FULL, m, low, high));
		// The format-aware entry point must refuse the same values, and it runs on the same
		// arrays, so the checks after it cover both calls.
		EXPECT_FALSE(video_format_get_parameters_for_format(
		    (enum video_colorspace)cs, VIDEO_RANGE_FULL, VIDEO_FORMAT_NV12, m, low, high));
		for (float v : m)
			EXPECT_EQ(v, 42);
		EXPECT_EQ(low[0], 42);
		EXPECT_EQ(high[0], 42);
	}
}

} // namespace
