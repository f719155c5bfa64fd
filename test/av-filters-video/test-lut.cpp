/* The LUT filter: .cube files parsed from small fixtures, half floats, the tiled image
 * layout, the technique choice, and graded pictures on Mesa against identity and against
 * ffmpeg's lut3d. */
#include "filter-test.h"

#include "clut-filter-internal.h"
#include "cube-lut.h"
#include "half-float.h"
#include "peer-process.h"
#include "util/bmem.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{

/* A 3D identity table of n points per axis, red fastest. */
std::string identity_rows(int n, const std::function<std::string(int)> &between = nullptr)
{
	std::ostringstream out;
	int i = 0;
	for (int b = 0; b < n; b++)
		for (int g = 0; g < n; g++)
			for (int r = 0; r < n; r++) {
				// Called with the row number, counted from 0, before that row is written; its text
				// must end its own line or it would run into the numbers.
				if (between)
					out << between(i);
				// Dividing by n - 1 makes the first entry exactly 0 and the last exactly 1, so n
				// must be at least 2. For n = 3 the rows start 0 0 0, 0.5 0 0, 1 0 0, 0 0.5 0.
				out << (double)r / (n - 1) << " " << (double)g / (n - 1) << " "
				    << (double)b / (n - 1) << "\n";
				i++;
			}
	return out.str();
}

// Adds a way to put table files into the test's own directory, so that the filter and the parser
// read real files.
class LutTest : public FilterTest
{
      public:
	std::string write(const std::string &name, const std::string &text)
	{
		// The stream is a temporary, closed at the end of this statement, so the file is complete
		// before its path is returned. Binary mode keeps the newlines as written.
		std::ofstream(path(name), std::ios::binary) << text;
		return path(name);
	}
};

TEST(HalfFloat, RoundsLikeBinary16)
{
	const struct {
		// 65504 is the largest finite half; 65505 already has to give infinity and is not rounded
		// back down. Infinities keep their sign.
		float in;
		uint16_t out;
	} cases[] = {
	    {0.0f, 0x0000},
	    {-0.0f, 0x8000},
	    {1.0f, 0x3C00},
	    {-2.0f, 0xC000},
	    {65504.0f, 0x7BFF},
	    {65505.0f, 0x7C00},
	    {1.0e6f, 0x7C00},
	    {-1.0e6f, 0xFC00},
	    {INFINITY, 0x7C00},
	    {-INFINITY, 0xFC00},
	    {NAN, 0x7FFF},
	    {ldexpf(1.0f, -14), 0x0400},        /* smallest normal */
	    {ldexpf(1.0f, -24), 0x0001},        /* smallest denormal */
	    {ldexpf(1.0f, -25), 0x0000},        /* half of it: a tie, to even */
	    {ldexpf(3.0f, -25), 0x0002},        /* one and a half: a tie, to even */
	    {ldexpf(1.0f, -15), 0x0200},        /* a denormal */
	    {1.0f + ldexpf(1.0f, -11), 0x3C00}, /* a tie between 0x3C00 and 0x3C01 */
	    {1.0f + ldexpf(3.0f, -11), 0x3C02}, /* a tie between 0x3C01 and 0x3C02 */
	    {1.0f + ldexpf(1.0f, -10), 0x3C01},
	    {1.0f + ldexpf(5.0f, -12), 0x3C01}, /* just above half an ulp */
	    {0.5f, 0x3800},
	};
	// Compares bit patterns and not values, which is what tells -0.0 from 0.0 and lets NaN be
	// checked at all.
	for (const auto &c : cases)
		EXPECT_EQ(half_from_float(c.in), c.out) << c.in;
}

TEST_F(LutTest, CubeFilesParse)
{
	const std::string id33 = "LUT_3D_SIZE 33\n" + identity_rows(33);
	// The text ends in a newline, so the search starts one character before it and finds the end
	// of the row above. Cutting there drops exactly the last row and leaves 35936 of the 35937
	// that 33 points per axis need.
	std::string short33 = id33.substr(0, id33.rfind('\n', id33.size() - 2) + 1);
	// With its "# " and newline this line is 303 characters, longer than 256. It is also put
	// between data rows, where a reader with a fixed buffer could take the rest of the line for a
	// row.
	const std::string long_comment = "# " + std::string(300, 'x') + "\n";
	const std::string row_1d = "0.5 0.25 1\n";
	std::string lut_1d = "TITLE \"ramp\"\nLUT_1D_SIZE 1024\n";
	for (int i = 0; i < 1024; i++)
		lut_1d += row_1d;

	const struct {
		const char *name;
		std::string text;
		bool ok;
		// Size and dimension have to read 0 after a failed load. In the row with both sizes, the
		// 2-point cube happens to supply the 8 rows that a 1D table of 8 needs, so it loads as 1D.
		uint32_t size, dimension;
		// Compared with the green channel, and just where loading succeeds or a warning is
		// expected. The empty domain row expects 0 here, so the domain that was read stays in the
		// struct after that failure.
		float domain_max;
		// The size rows go one past the caps of 256 and 65536. 4294967295 is the largest 32-bit
		// value; cubing it would overflow, so it has to be refused before any table size is
		// computed.
		const char *warning; /* the start of the warning expected, or null */
	} cases[] = {
	    {"33-point", id33, true, 33, 3, 1.0f, nullptr},
	    {"comments between rows",
	     "TITLE \"x\"\nLUT_3D_SIZE 33\n" +
		 identity_rows(33, [](int i) { return i % 7 ? "" : "# note\n\n"; }),
	     true, 33, 3, 1.0f, nullptr},
	    {"domain 0..2",
	     "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n" + identity_rows(2), true, 2, 3,
	     2.0f, nullptr},
	    {"empty domain", "DOMAIN_MAX 1 0 1\nLUT_3D_SIZE 2\n" + identity_rows(2), false, 0, 0,
	     0.0f,
	     "Invalid CUBE LUT domain: [0.000000, 1.000000], [0.000000, 0.000000], [0.000000, "
	     "1.000000]"},
	    {"1D of 1024", lut_1d, true, 1024, 1, 1.0f, nullptr},
	    {"1D wins over 3D", "LUT_3D_SIZE 2\nLUT_1D_SIZE 8\n" + identity_rows(2), true, 8, 1,
	     1.0f, nullptr},
	    {"one row short", short33, false, 0, 0, 1.0f, nullptr},
	    {"no size", identity_rows(2), false, 0, 0, 1.0f, nullptr},
	    {"no rows", "LUT_3D_SIZE 2\n", false, 0, 0, 1.0f, nullptr},
	    {"3D size past the cap", "LUT_3D_SIZE 257\n" + identity_rows(2), false, 0, 0, 1.0f,
	     "CUBE LUT size"},
	    {"1D size past the cap", "LUT_1D_SIZE 65537\n" + identity_rows(2), false, 0, 0, 1.0f,
	     "CUBE LUT size"},
	    {"huge 3D size", "LUT_3D_SIZE 4294967295\n" + identity_rows(2), false, 0, 0, 1.0f,
	     "CUBE LUT size"},
	    {"lines over 256 bytes",
	     long_comment + "LUT_3D_SIZE 2\n" + long_comment +
		 identity_rows(2, [&](int) { return long_comment; }),
	     true, 2, 3, 1.0f, nullptr},
	};
	for (const auto &c : cases) {
		// Drops messages from earlier rows, so that a warning found below belongs to this one.
		log.clear();
		// Left uninitialised on purpose of the check: cube_lut_load has to set the fields even
		// when it fails, since they are read and freed below in both cases.
		struct cube_lut lut;
		const bool ok = cube_lut_load(write("t.cube", c.text).c_str(), &lut);
		EXPECT_EQ(ok, c.ok) << c.name;
		EXPECT_EQ(lut.table != nullptr, c.ok) << c.name;
		EXPECT_EQ(lut.size, c.size) << c.name;
		EXPECT_EQ(lut.dimension, c.dimension) << c.name;
		if (c.ok || c.warning)
			EXPECT_FLOAT_EQ(lut.domain_max[1], c.domain_max) << c.name;
		// Looks for warnings of any text, so an unexpected one fails a row that expects none.
		bool warned = false;
		for (const LogCapture::Line &l : log.lines())
			warned |= l.first == LOG_WARNING;
		EXPECT_EQ(warned, c.warning != nullptr) << c.name;
		if (c.warning)
			EXPECT_TRUE(log.has_prefix(LOG_WARNING, c.warning)) << c.name << log.dump();
		cube_lut_free(&lut);
	}

	struct cube_lut missing;
	EXPECT_FALSE(cube_lut_load(path("none.cube").c_str(), &missing));
}

TEST_F(LutTest, CubeEntriesAreLinearisedHalfFloats)
{
	struct cube_lut lut, with_comments;
	ASSERT_TRUE(
	    cube_lut_load(write("a.cube", "LUT_3D_SIZE 33\n" + identity_rows(33)).c_str(), &lut));
	ASSERT_TRUE(cube_lut_load(
	    write("b.cube", "LUT_3D_SIZE 33\n" +
				identity_rows(33, [](int i) { return i % 3 ? "" : "# between\n"; }))
		.c_str(),
	    &with_comments));
	const size_t entries = 33u * 33u * 33u;
	// An entry is four 16-bit halves, 8 bytes. Comments between rows must not shift or change a
	// single one.
	EXPECT_EQ(memcmp(lut.table, with_comments.table, entries * 8), 0);

	/* Entry (r, g, b) at r + 33 (g + 33 b): red fastest. */
	const uint16_t *e = lut.table + 4 * (16 + 33 * (0 + 33 * 32));
	// Red index 16 of 0..32 is 0.5 in the file and is stored as linear light, about 0.214. Green
	// index 0 stays 0 and blue index 32 is 1.0, which is 0x3C00 as a half; the alpha added to each
	// entry is 1.0 as well.
	EXPECT_EQ(e[0], half_from_float(srgb_nonlinear_to_linear(0.5f)));
	EXPECT_EQ(e[1], 0x0000);
	EXPECT_EQ(e[2], 0x3C00);
	EXPECT_EQ(e[3], 0x3C00);
	cube_lut_free(&lut);
	cube_lut_free(&with_comments);
}

TEST(LutTiles, SlicesComeFromTheGrid)
{
	const struct {
		uint32_t cx, cy;
		// A 512 x 512 image holds 8 tiles of 64 per row: slice 9 is column 9 % 8 = 1, row 9 / 8 =
		// 1, so it starts at (64, 64). In a single strip it starts at 9 * 64 = 576 along the long
		// side.
		uint32_t slice, tile_x, tile_y; /* slice and where its tile starts */
	} cases[] = {
	    {512, 512, 9, 64, 64},
	    {512, 512, 63, 448, 448},
	    {4096, 64, 9, 576, 0},
	    {64, 4096, 9, 0, 576},
	};
	for (const auto &c : cases) {
		std::vector<uint8_t> pixels((size_t)c.cx * c.cy * 4);
		for (uint32_t y = 0; y < c.cy; y++)
			for (uint32_t x = 0; x < c.cx; x++) {
				// Each pixel stores its own x and y, low byte first, so a value found in the
				// volume tells where it was copied from. Two bytes are needed as coordinates reach
				// 4095.
				uint8_t *p = &pixels[((size_t)y * c.cx + x) * 4];
				p[0] = (uint8_t)x;
				p[1] = (uint8_t)(x >> 8);
				p[2] = (uint8_t)y;
				p[3] = (uint8_t)(y >> 8);
			}
		uint8_t *volume = clut_volume_from_tiles(pixels.data(), c.cx, c.cy, 4);
		ASSERT_NE(volume, nullptr);
		for (uint32_t y : {0u, 5u, 63u})
			for (uint32_t x : {0u, 7u, 63u}) {
				// The volume has no gaps: 64 pixels a row, 64 rows a slice, slices one after
				// another.
				const uint8_t *v =
				    volume + (((size_t)c.slice * 64 + y) * 64 + x) * 4;
				const uint32_t px = c.tile_x + x, py = c.tile_y + y;
				EXPECT_EQ(v[0] | (v[1] << 8), (int)px) << c.cx << "x" << c.cy;
				EXPECT_EQ(v[2] | (v[3] << 8), (int)py) << c.cx << "x" << c.cy;
			}
		// The volume belongs to the caller and comes from the bmem allocator, so it is released
		// with bfree.
		bfree(volume);
	}
	// Large enough for all three calls below. 512 x 256 holds just 32 tiles of the 64 needed, 600
	// is not a multiple of 64, and the last call gives 0 bytes per pixel; each must return null.
	std::vector<uint8_t> pixels(600 * 600 * 4);
	EXPECT_EQ(clut_volume_from_tiles(pixels.data(), 512, 256, 4), nullptr);
	EXPECT_EQ(clut_volume_from_tiles(pixels.data(), 600, 600, 4), nullptr);
	EXPECT_EQ(clut_volume_from_tiles(pixels.data(), 512, 512, 0), nullptr);
}

TEST_F(LutTest, TechniqueAndTextureFollowTheTable)
{
	ASSERT_TRUE(start_video());
	const std::string cube33 = write("id33.cube", "LUT_3D_SIZE 33\n" + identity_rows(33));
	const std::string domain =
	    write("domain.cube",
		  "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n" + identity_rows(2));
	const std::string bad_domain =
	    write("bad.cube", "DOMAIN_MAX 1 0 1\nLUT_3D_SIZE 2\n" + identity_rows(2));
	std::string ramp = "LUT_1D_SIZE 1024\n";
	for (int i = 0; i < 1024; i++)
		ramp += "0.5 0.5 0.5\n";
	const std::string one_d = write("ramp.cube", ramp);
	const std::string png = path("lut.png");
	ASSERT_TRUE(peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
			       "testsrc2=size=512x512", "-frames:v", "1", png})
			.ok());

	const struct {
		std::string settings;
		// A full-strength 3D table takes Draw3D when alpha is passed through and DrawAlpha3D when
		// not. A domain other than 0..1 takes DrawDomain3D, even when the table failed to load. At
		// amount 0.5 the image takes DrawAmount3D, while the 1D table takes Draw1D. No path at all
		// leaves Draw3D without a texture.
		const char *tech;
		const char *texture_name;
		bool texture;
		// Maps colours onto texel centres: with 33 points, 0 lands on 0.5 / 33 and 1 on 32.5 / 33.
		// The domain 0..2 also divides the scale by 2, so with 2 points it is (1 / 2) / 2 = 0.25,
		// and an input of 2 lands on 0.75, the centre of the last texel. The image has 64 points:
		// 63 / 64 and 0.5 / 64.
		float scale, offset;
	} cases[] = {
	    {"{\"image_path\": \"" + cube33 + "\", \"passthrough_alpha\": true}", "Draw3D",
	     "clut_3d", true, 32.0f / 33.0f, 0.5f / 33.0f},
	    {"{\"image_path\": \"" + cube33 + "\"}", "DrawAlpha3D", "clut_3d", true, 32.0f / 33.0f,
	     0.5f / 33.0f},
	    {"{\"image_path\": \"" + domain + "\"}", "DrawDomain3D", "clut_3d", true, 0.25f, 0.25f},
	    {"{\"image_path\": \"" + bad_domain + "\"}", "DrawDomain3D", "clut_3d", false, 0, 0},
	    {"{\"image_path\": \"" + one_d + "\", \"clut_amount\": 0.5}", "Draw1D", "clut_1d", true,
	     1023.0f / 1024.0f, 0.5f / 1024.0f},
	    {"{\"image_path\": \"" + png + "\", \"clut_amount\": 0.5}", "DrawAmount3D", "clut_3d",
	     true, 0.984375f, 0.0078125f},
	    {"{}", "Draw3D", "clut_3d", false, 0, 0},
	};
	zub_source_t *source = picture_source(16, 16);
	for (const auto &c : cases) {
		zub_source_t *filter = add_filter(source, "clut_filter", c.settings);
		ASSERT_NE(filter, nullptr);
		tick(source);
		auto *f = instance<clut_filter_data>(filter);
		EXPECT_STREQ(f->tech_name, c.tech) << c.settings;
		EXPECT_STREQ(f->clut_texture_name, c.texture_name) << c.settings;
		EXPECT_EQ(f->target != nullptr, c.texture) << c.settings;
		if (c.texture) {
			EXPECT_NEAR(f->clut_scale.y, c.scale, 1e-6) << c.settings;
			EXPECT_NEAR(f->clut_offset.y, c.offset, 1e-6) << c.settings;
		}
		if (c.texture && std::string(c.texture_name) == "clut_1d") {
			// A 1D table is kept as a texture of one row. Its size is read inside the graphics
			// context.
			zub_enter_graphics();
			EXPECT_EQ(gs_texture_get_width(f->target), 1024u);
			EXPECT_EQ(gs_texture_get_height(f->target), 1u);
			zub_leave_graphics();
		}
		zub_source_filter_remove(source, filter);
	}
}

TEST_F(LutTest, IdentityTablesLeaveThePictureUnchanged)
{
	ASSERT_TRUE(start_video());
	const std::string cube = write("id33.cube", "LUT_3D_SIZE 33\n" + identity_rows(33));
	/* A 64-point identity as a 512 x 512 grid of 64 x 64 tiles. */
	std::vector<uint8_t> grid(512 * 512 * 4);
	for (uint32_t z = 0; z < 64; z++)
		for (uint32_t y = 0; y < 64; y++)
			for (uint32_t x = 0; x < 64; x++) {
				// Slice z goes to column z % 8 and row z / 8 of the grid, the layout the tile test
				// above expects.
				uint8_t *p =
				    &grid[(((z / 8) * 64 + y) * 512 + (z % 8) * 64 + x) * 4];
				// Spreads 0..63 over 0..255 and rounds to nearest: 1 becomes 4.05 and is stored as
				// 4, 63 becomes exactly 255.
				p[0] = (uint8_t)lrint(x * 255.0 / 63.0);
				p[1] = (uint8_t)lrint(y * 255.0 / 63.0);
				p[2] = (uint8_t)lrint(z * 255.0 / 63.0);
				p[3] = 255;
			}
	{
		// The stream is gone at the end of the statement, so the pixels are on disk before ffmpeg
		// opens the file.
		std::ofstream(path("grid.rgba"), std::ios::binary)
		    .write(reinterpret_cast<const char *>(grid.data()),
			   (std::streamsize)grid.size());
	}
	ASSERT_TRUE(peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
			       "rgba", "-s", "512x512", "-i", path("grid.rgba"), "-frames:v", "1",
			       path("identity.png")})
			.ok());

	const Picture input = make_picture("testsrc2=size=64x36", 64, 36);
	// Three routes to the same identity: a parsed .cube, an image built here and the .cube in the
	// filters' data directory.
	for (const std::string &table :
	     {cube, path("identity.png"), std::string(AV_FILTERS_DATA) + "/LUTs/identity.cube"}) {
		zub_source_t *source = picture_source(64, 36, input);
		ASSERT_NE(add_filter(source, "clut_filter", "{\"image_path\": \"" + table + "\"}"),
			  nullptr);
		tick(source);
		const Picture out = render(source, 64, 36);
		// 45 dB allows for small rounding, as the colours pass through half floats and an 8-bit
		// table, but a visible shift would fail.
		EXPECT_GE(psnr_rgb(out, input), 45.0) << table;
	}
}

TEST_F(LutTest, CubeAgreesWithFfmpegLut3d)
{
	ASSERT_TRUE(start_video());
	/* A grading table: channels swapped and curved. */
	std::ostringstream text;
	text << "LUT_3D_SIZE 17\n";
	for (int b = 0; b < 17; b++)
		for (int g = 0; g < 17; g++)
			for (int r = 0; r < 17; r++) {
				const double R = r / 16.0, G = g / 16.0, B = b / 16.0;
				// Output channels are built from other inputs, red from green alone and blue from
				// red and green, so swapped axes or channels would show up strongly against
				// ffmpeg's picture.
				text << sqrt(G) << " " << B * B << " " << (R + G) / 2 << "\n";
			}
	const std::string cube = write("grade.cube", text.str());

	const Picture input = make_picture("testsrc2=size=160x90", 160, 90);
	zub_source_t *source = picture_source(160, 90, input);
	ASSERT_NE(add_filter(source, "clut_filter", "{\"image_path\": \"" + cube + "\"}"), nullptr);
	tick(source);
	const Picture out = render(source, 160, 90);
	const Picture want =
	    ffmpeg_filter(input, "lut3d=file=" + cube + ":interp=trilinear", 160, 90);
	// The bound is looser than for the identity: the filter's entries are linearised before they
	// are blended, while ffmpeg blends the values as written, so colours between two entries
	// differ slightly.
	EXPECT_GE(psnr_rgb(out, want), 35.0);
}

} // namespace
