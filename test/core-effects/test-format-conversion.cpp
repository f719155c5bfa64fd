/* The format conversion effect both ways, with BT.709 limited range: RGB pictures into
 * NV12 and I420 planes compared with the textbook Y'CbCr of each colour, and frames of
 * every 8-bit YUV and RGB layout back into RGB compared with the textbook inverse.  The
 * matrices are set the way the core sets them: the YUV-to-RGB rows of the published
 * table, inverted for the RGB-to-YUV direction. */
#include "core-effects-fixture.h"

namespace
{

const double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;

/* YUV-to-RGB rows for Rec. 709, limited range, 8 bits (offsets in the fourth column). */
const float kYuvToRgb[4][4] = {{1.164384f, 0.0f, 1.792741f, -0.972945f},
			       {1.164384f, -0.213249f, -0.532909f, 0.301483f},
			       {1.164384f, 2.112402f, 0.0f, -1.133402f},
			       {0.0f, 0.0f, 0.0f, 1.0f}};
const float kRangeMin[3] = {16 / 255.0f, 16 / 255.0f, 16 / 255.0f};
const float kRangeMax[3] = {235 / 255.0f, 240 / 255.0f, 240 / 255.0f};

struct rgb8 {
	int r, g, b;
};

struct yuv8 {
	int y, u, v;
};

/* Textbook Y'CbCr codes of an 8-bit RGB colour. */
yuv8 yuv_of(rgb8 c)
{
	double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
	double y = kKr * r + kKg * g + kKb * b;
	return yuv8{(int)std::lround(16 + 219 * y),
		    (int)std::lround(128 + 224 * (b - y) / (2 * (1 - kKb))),
		    (int)std::lround(128 + 224 * (r - y) / (2 * (1 - kKr)))};
}

/* Textbook RGB of limited-range codes, the codes first clamped to their range. */
rgba rgb_of(int y_code, int u_code, int v_code, int alpha)
{
	double y = (std::min(std::max(y_code, 16), 235) - 16) / 219.0;
	double pb = (std::min(std::max(u_code, 16), 240) - 128) / 224.0;
	double pr = (std::min(std::max(v_code, 16), 240) - 128) / 224.0;
	double r = y + 2 * (1 - kKr) * pr;
	double b = y + 2 * (1 - kKb) * pb;
	double g = (y - kKr * r - kKb * b) / kKg;
	return rgba{to_byte(r), to_byte(g), to_byte(b), alpha};
}

struct matrix4 rgb_to_yuv_matrix()
{
	struct matrix4 m, inv;
	memcpy(&m, kYuvToRgb, sizeof(m));
	matrix4_inv(&inv, &m);
	return inv;
}

} // namespace

/* Three pictures: colour bars two rows high (chroma rows see one colour each), rows of
 * two colours in turn (each chroma row averages both), and a left and a right half, where
 * the 4:2:0 chroma column at the edge takes the left-sited weights 1/4 of the left colour
 * and 3/4 of the right one. */
TEST_F(core_effect_test, RgbToNv12I420AndI444Planes)
{
	gs_effect_t *e = load("format_conversion.effect");
	ASSERT_NE(e, nullptr);
	const int w = 8, h = 16;
	const rgb8 bars[8] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},     {0, 255, 0},
			      {0, 0, 255}, {230, 200, 20},  {128, 128, 128}, {30, 144, 255}};
	const rgb8 left{200, 40, 90}, right{20, 180, 240};

	struct picture {
		const char *what;
		std::function<rgb8(int x, int y)> at;
		/* The chroma of chroma sample (cx, cy) as a weighted pair of colours. */
		std::function<void(int cx, int cy, rgb8 *a, rgb8 *b, double *b_weight)> chroma;
	} pictures[] = {
	    {"bars", [&](int, int y) { return bars[y / 2]; },
	     [&](int, int cy, rgb8 *a, rgb8 *b, double *wb) {
		     *a = *b = bars[cy];
		     *wb = 0.0;
	     }},
	    {"alternate rows", [&](int, int y) { return y % 2 ? right : left; },
	     [&](int, int, rgb8 *a, rgb8 *b, double *wb) {
		     *a = left;
		     *b = right;
		     *wb = 0.5;
	     }},
	    {"halves", [&](int x, int) { return x < w / 2 ? left : right; },
	     [&](int cx, int, rgb8 *a, rgb8 *b, double *wb) {
		     *a = left;
		     *b = right;
		     *wb = cx < w / 4 ? 0.0 : cx == w / 4 ? 0.75 : 1.0;
	     }},
	};

	struct matrix4 m = rgb_to_yuv_matrix();
	const float *vec0 = &m.x.x, *vec1 = &m.y.x, *vec2 = &m.z.x;
	gs_texture_t *y_plane = target_texture(w, h, GS_R8);
	gs_texture_t *uv_plane = target_texture(w / 2, h / 2, GS_R8G8);
	gs_texture_t *u_plane = target_texture(w / 2, h / 2, GS_R8);
	gs_texture_t *v_plane = target_texture(w / 2, h / 2, GS_R8);
	gs_texture_t *u444 = target_texture(w, h, GS_R8);
	gs_texture_t *v444 = target_texture(w, h, GS_R8);
	ASSERT_TRUE(y_plane && uv_plane && u_plane && v_plane && u444 && v444);

	LogCapture log;
	for (const picture &pic : pictures) {
		SCOPED_TRACE(pic.what);
		std::vector<uint8_t> pixels;
		for (int y = 0; y < h; y++) {
			for (int x = 0; x < w; x++) {
				rgb8 c = pic.at(x, y);
				pixels.insert(pixels.end(),
					      {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, 255});
			}
		}
		gs_texture_t *in = texture(w, h, GS_RGBA_UNORM, pixels.data());
		ASSERT_NE(in, nullptr);
		auto chroma_at = [&](int cx, int cy) {
			rgb8 a, b;
			double wb;
			pic.chroma(cx, cy, &a, &b, &wb);
			yuv8 ya = yuv_of(a), yb = yuv_of(b);
			return std::make_pair(ya.u + (yb.u - ya.u) * wb, ya.v + (yb.v - ya.v) * wb);
		};

		/* Plane 1 the same for both formats; plane 2 of NV12 holds U and V. */
		const char *y_techniques[] = {"NV12_Y", "Planar_Y"};
		for (const char *technique : y_techniques) {
			SCOPED_TRACE(technique);
			draw_full_target(e, technique, y_plane, [&]() {
				set_texture(e, "image", in);
				set_vec4(e, "color_vec0", vec0);
			});
			std::vector<uint8_t> got = read_bytes(y_plane, 1);
			ASSERT_EQ(got.size(), (size_t)w * h);
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
					EXPECT_NEAR(got[y * w + x], yuv_of(pic.at(x, y)).y, 2)
					    << x << ", " << y;
		}

		draw_full_target(e, "NV12_UV", uv_plane, [&]() {
			set_texture(e, "image", in);
			set_vec4(e, "color_vec1", vec1);
			set_vec4(e, "color_vec2", vec2);
			set_float(e, "width_i", 1.0f / w);
			set_float(e, "height_i", 1.0f / h);
		});
		std::vector<uint8_t> uv = read_bytes(uv_plane, 2);
		ASSERT_EQ(uv.size(), (size_t)w * h / 2);
		for (int cy = 0; cy < h / 2; cy++) {
			for (int cx = 0; cx < w / 2; cx++) {
				auto want = chroma_at(cx, cy);
				EXPECT_NEAR(uv[(cy * w / 2 + cx) * 2], want.first, 2)
				    << cx << ", " << cy;
				EXPECT_NEAR(uv[(cy * w / 2 + cx) * 2 + 1], want.second, 2)
				    << cx << ", " << cy;
			}
		}

		/* I420 renders U and V each with only its own row, as the core does. */
		draw_full_target(e, "Planar_U_Left", u_plane, [&]() {
			set_texture(e, "image", in);
			set_vec4(e, "color_vec1", vec1);
			set_float(e, "width_i", 1.0f / w);
			set_float(e, "height_i", 1.0f / h);
		});
		draw_full_target(e, "Planar_V_Left", v_plane, [&]() {
			set_texture(e, "image", in);
			set_vec4(e, "color_vec2", vec2);
			set_float(e, "width_i", 1.0f / w);
			set_float(e, "height_i", 1.0f / h);
		});
		std::vector<uint8_t> u = read_bytes(u_plane, 1), v = read_bytes(v_plane, 1);
		ASSERT_EQ(u.size(), (size_t)w * h / 4);
		ASSERT_EQ(v.size(), (size_t)w * h / 4);
		for (int cy = 0; cy < h / 2; cy++) {
			for (int cx = 0; cx < w / 2; cx++) {
				auto want = chroma_at(cx, cy);
				EXPECT_NEAR(u[cy * w / 2 + cx], want.first, 2) << cx << ", " << cy;
				EXPECT_NEAR(v[cy * w / 2 + cx], want.second, 2) << cx << ", " << cy;
			}
		}

		/* I444: chroma planes of full size, each pixel its own colour's U and V. */
		draw_full_target(e, "Planar_U", u444, [&]() {
			set_texture(e, "image", in);
			set_vec4(e, "color_vec1", vec1);
		});
		draw_full_target(e, "Planar_V", v444, [&]() {
			set_texture(e, "image", in);
			set_vec4(e, "color_vec2", vec2);
		});
		u = read_bytes(u444, 1);
		v = read_bytes(v444, 1);
		ASSERT_EQ(u.size(), (size_t)w * h);
		ASSERT_EQ(v.size(), (size_t)w * h);
		for (int y = 0; y < h; y++) {
			for (int x = 0; x < w; x++) {
				EXPECT_NEAR(u[y * w + x], yuv_of(pic.at(x, y)).u, 2)
				    << x << ", " << y;
				EXPECT_NEAR(v[y * w + x], yuv_of(pic.at(x, y)).v, 2)
				    << x << ", " << y;
			}
		}
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
}

/* The packed NV12 techniques write four bytes of a plane row into each RGBA texel of a
 * target a quarter as wide; the bytes, in order, must be those of the plain planes, on a
 * picture where every pixel differs from its neighbours. */
TEST_F(core_effect_test, PackedNv12PlanesHoldThePlainPlanesBytes)
{
	gs_effect_t *e = load("format_conversion.effect");
	ASSERT_NE(e, nullptr);
	const int w = 16, h = 8;
	std::vector<uint8_t> pixels;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			pixels.insert(pixels.end(),
				      {(uint8_t)(x * 16 + y), (uint8_t)(255 - y * 30 - x),
				       (uint8_t)((x * 37 + y * 91) % 256), 255});
	gs_texture_t *in = texture(w, h, GS_RGBA_UNORM, pixels.data());
	ASSERT_NE(in, nullptr);

	struct matrix4 m = rgb_to_yuv_matrix();
	const struct {
		const char *plain, *packed;
		gs_color_format plain_format;
		int plain_w, rows, bpp;
	} planes[] = {
	    {"NV12_Y", "NV12_Y_Packed", GS_R8, w, h, 1},
	    {"NV12_UV", "NV12_UV_Packed", GS_R8G8, w / 2, h / 2, 2},
	};
	LogCapture log;
	for (const auto &p : planes) {
		SCOPED_TRACE(p.packed);
		auto set_params = [&]() {
			set_texture(e, "image", in);
			set_vec4(e, "color_vec0", &m.x.x);
			set_vec4(e, "color_vec1", &m.y.x);
			set_vec4(e, "color_vec2", &m.z.x);
			set_float(e, "width_i", 1.0f / w);
			set_float(e, "height_i", 1.0f / h);
		};
		gs_texture_t *plain = target_texture(p.plain_w, p.rows, p.plain_format);
		gs_texture_t *packed = target_texture(w / 4, p.rows, GS_RGBA_UNORM);
		ASSERT_TRUE(plain && packed);
		draw_full_target(e, p.plain, plain, set_params);
		draw_full_target(e, p.packed, packed, set_params);
		const std::vector<uint8_t> want = read_bytes(plain, p.bpp);
		const std::vector<uint8_t> got = read_bytes(packed, 4);
		ASSERT_EQ(got.size(), (size_t)w * p.rows);
		ASSERT_EQ(want.size(), got.size());
		for (size_t i = 0; i < got.size(); i++)
			EXPECT_EQ(got[i], want[i]) << "row " << i / w << " byte " << i % w;
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
}

/* Frames of each layout with luma rising across the picture (from below to above the
 * legal range, so the clamp shows), chroma constant per frame and, where the layout has
 * it, alpha rising too, converted back to RGB. */
TEST_F(core_effect_test, YuvAndRgbFramesToRgb)
{
	gs_effect_t *e = load("format_conversion.effect");
	ASSERT_NE(e, nullptr);
	const int w = 8, h = 4;
	auto luma = [](int x, int y) { return 4 + x * 33 + y * 4; };
	auto alpha = [](int x, int y) { return 255 - x * 30 - y; };
	const yuv8 chromas[] = {{0, 128, 128}, {0, 90, 200}, {0, 240, 16}};

	struct plane {
		uint32_t pw, ph;
		enum gs_color_format format;
		std::vector<uint8_t> bytes;
	};
	using planes = std::vector<plane>;
	/* Builders of each layout's planes from luma, the frame's U and V, and alpha. */
	auto full = [&](std::function<std::vector<uint8_t>(int, int)> texel, uint32_t pw,
			uint32_t ph, enum gs_color_format format) {
		plane p{pw, ph, format, {}};
		for (uint32_t y = 0; y < ph; y++)
			for (uint32_t x = 0; x < pw; x++) {
				std::vector<uint8_t> t = texel((int)x, (int)y);
				p.bytes.insert(p.bytes.end(), t.begin(), t.end());
			}
		return p;
	};
	auto y_plane = [&](const yuv8 &) {
		return full([&](int x, int y) { return std::vector<uint8_t>{(uint8_t)luma(x, y)}; },
			    w, h, GS_R8);
	};
	auto a_plane = [&]() {
		return full(
		    [&](int x, int y) { return std::vector<uint8_t>{(uint8_t)alpha(x, y)}; }, w, h,
		    GS_R8);
	};
	auto flat = [&](int value, uint32_t pw, uint32_t ph) {
		return full([&](int, int) { return std::vector<uint8_t>{(uint8_t)value}; }, pw, ph,
			    GS_R8);
	};
	auto planar = [&](const yuv8 &c, uint32_t cw, uint32_t ch, bool with_alpha) {
		planes p{y_plane(c), flat(c.u, cw, ch), flat(c.v, cw, ch)};
		if (with_alpha)
			p.push_back(a_plane());
		return p;
	};
	/* Packed 4:2:2: byte positions of Y0, U, Y1, V inside each 4-byte texel. */
	auto packed = [&](const yuv8 &c, int y0_at, int u_at, int y1_at, int v_at) {
		return planes{full(
		    [&](int x, int y) {
			    std::vector<uint8_t> t(4);
			    t[y0_at] = (uint8_t)luma(2 * x, y);
			    t[y1_at] = (uint8_t)luma(2 * x + 1, y);
			    t[u_at] = (uint8_t)c.u;
			    t[v_at] = (uint8_t)c.v;
			    return t;
		    },
		    w / 2, h, GS_BGRA)};
	};
	/* RGB test colours of the RGB layouts, from the same luma ramp. */
	auto rgb_at = [&](int x, int y) { return rgb8{luma(x, y), 255 - luma(x, y), 128}; };
	auto expand = [](int v, int lo, int hi) { return to_byte((double)(v - lo) / (hi - lo)); };

	struct layout {
		const char *technique;
		bool limited;
		std::function<planes(const yuv8 &)> build;
		std::function<rgba(const yuv8 &, int x, int y)> want;
	} layouts[] = {
	    {"I420_Reverse", true, [&](const yuv8 &c) { return planar(c, w / 2, h / 2, false); },
	     [&](const yuv8 &c, int x, int y) { return rgb_of(luma(x, y), c.u, c.v, 255); }},
	    {"I422_Reverse", true, [&](const yuv8 &c) { return planar(c, w / 2, h, false); },
	     [&](const yuv8 &c, int x, int y) { return rgb_of(luma(x, y), c.u, c.v, 255); }},
	    {"I444_Reverse", true, [&](const yuv8 &c) { return planar(c, w, h, false); },
	     [&](const yuv8 &c, int x, int y) { return rgb_of(luma(x, y), c.u, c.v, 255); }},
	    {"I40A_Reverse", true, [&](const yuv8 &c) { return planar(c, w / 2, h / 2, true); },
	     [&](const yuv8 &c, int x, int y) {
		     return rgb_of(luma(x, y), c.u, c.v, alpha(x, y));
	     }},
	    {"I42A_Reverse", true, [&](const yuv8 &c) { return planar(c, w / 2, h, true); },
	     [&](const yuv8 &c, int x, int y) {
		     return rgb_of(luma(x, y), c.u, c.v, alpha(x, y));
	     }},
	    {"YUVA_Reverse", true, [&](const yuv8 &c) { return planar(c, w, h, true); },
	     [&](const yuv8 &c, int x, int y) {
		     return rgb_of(luma(x, y), c.u, c.v, alpha(x, y));
	     }},
	    {"NV12_Reverse", true,
	     [&](const yuv8 &c) {
		     return planes{
			 y_plane(c),
			 full(
			     [&](int, int) {
				     return std::vector<uint8_t>{(uint8_t)c.u, (uint8_t)c.v};
			     },
			     w / 2, h / 2, GS_R8G8)};
	     },
	     [&](const yuv8 &c, int x, int y) { return rgb_of(luma(x, y), c.u, c.v, 255); }},
	    {"YUY2_Reverse", true, [&](const yuv8 &c) { return packed(c, 0, 1, 2, 3); },
	     [&](const yuv8 &c, int x, int y) { return rgb_of(luma(x, y), c.u, c.v, 255); }},
	    {"UYVY_Reverse", true, [&](const yuv8 &c) { return packed(c, 1, 0, 3, 2); },
	     [&](const yuv8 &c, int x, int y) { return rgb_of(luma(x, y), c.u, c.v, 255); }},
	    {"YVYU_Reverse", true, [&](const yuv8 &c) { return packed(c, 0, 3, 2, 1); },
	     [&](const yuv8 &c, int x, int y) { return rgb_of(luma(x, y), c.u, c.v, 255); }},
	    {"AYUV_Reverse", true,
	     [&](const yuv8 &c) {
		     return planes{full(
			 [&](int x, int y) {
				 return std::vector<uint8_t>{(uint8_t)alpha(x, y),
							     (uint8_t)luma(x, y), (uint8_t)c.u,
							     (uint8_t)c.v};
			 },
			 w, h, GS_BGRA)};
	     },
	     [&](const yuv8 &c, int x, int y) {
		     return rgb_of(luma(x, y), c.u, c.v, alpha(x, y));
	     }},
	    {"Y800_Full", false, [&](const yuv8 &c) { return planes{y_plane(c)}; },
	     [&](const yuv8 &, int x, int y) {
		     int v = luma(x, y);
		     return rgba{v, v, v, 255};
	     }},
	    {"Y800_Limited", true, [&](const yuv8 &c) { return planes{y_plane(c)}; },
	     [&](const yuv8 &, int x, int y) {
		     int v = expand(luma(x, y), 16, 235);
		     return rgba{v, v, v, 255};
	     }},
	    {"BGR3_Full", false,
	     [&](const yuv8 &) {
		     return planes{full(
			 [&](int x, int y) {
				 rgb8 c = rgb_at(x / 3, y);
				 int channel[3] = {c.b, c.g, c.r};
				 return std::vector<uint8_t>{(uint8_t)channel[x % 3]};
			 },
			 3 * w, h, GS_R8)};
	     },
	     [&](const yuv8 &, int x, int y) {
		     rgb8 c = rgb_at(x, y);
		     return rgba{c.r, c.g, c.b, 255};
	     }},
	    {"BGR3_Limited", true,
	     [&](const yuv8 &) {
		     return planes{full(
			 [&](int x, int y) {
				 rgb8 c = rgb_at(x / 3, y);
				 int channel[3] = {c.b, c.g, c.r};
				 return std::vector<uint8_t>{(uint8_t)channel[x % 3]};
			 },
			 3 * w, h, GS_R8)};
	     },
	     [&](const yuv8 &, int x, int y) {
		     rgb8 c = rgb_at(x, y);
		     return rgba{expand(c.r, 16, 235), expand(c.g, 16, 240), expand(c.b, 16, 240),
				 255};
	     }},
	    {"RGB_Limited", true,
	     [&](const yuv8 &) {
		     return planes{full(
			 [&](int x, int y) {
				 rgb8 c = rgb_at(x, y);
				 return std::vector<uint8_t>{(uint8_t)c.r, (uint8_t)c.g,
							     (uint8_t)c.b, (uint8_t)alpha(x, y)};
			 },
			 w, h, GS_RGBA_UNORM)};
	     },
	     [&](const yuv8 &, int x, int y) {
		     rgb8 c = rgb_at(x, y);
		     return rgba{expand(c.r, 16, 235), expand(c.g, 16, 240), expand(c.b, 16, 240),
				 alpha(x, y)};
	     }},
	};

	gs_texture_t *out = target_texture(w, h);
	ASSERT_NE(out, nullptr);
	const char *names[] = {"image", "image1", "image2", "image3"};
	LogCapture log;
	for (const layout &l : layouts) {
		for (const yuv8 &c : chromas) {
			std::ostringstream what;
			what << l.technique << " U " << c.u << " V " << c.v;
			SCOPED_TRACE(what.str());
			planes p = l.build(c);
			std::vector<gs_texture_t *> tex;
			for (const plane &pl : p) {
				tex.push_back(texture(pl.pw, pl.ph, pl.format, pl.bytes.data()));
				ASSERT_NE(tex.back(), nullptr);
			}
			draw_full_target(e, l.technique, out, [&]() {
				for (size_t i = 0; i < tex.size(); i++)
					set_texture(e, names[i], tex[i]);
				set_vec4(e, "color_vec0", kYuvToRgb[0]);
				set_vec4(e, "color_vec1", kYuvToRgb[1]);
				set_vec4(e, "color_vec2", kYuvToRgb[2]);
				set_float(e, "width", (float)w);
				set_float(e, "height", (float)h);
				set_float(e, "width_d2", w * 0.5f);
				set_float(e, "height_d2", h * 0.5f);
				set_float(e, "width_x2_i", 0.5f / w);
				if (l.limited) {
					set_vec3(e, "color_range_min", kRangeMin);
					set_vec3(e, "color_range_max", kRangeMax);
				}
			});
			std::string first;
			EXPECT_EQ(
			    mismatches(
				out, 2, [&](int x, int y) { return l.want(c, x, y); }, &first),
			    0u)
			    << first;
		}
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
}

namespace
{

/* YUV-to-RGB rows at 10 bits, limited range, built the way the colour-matrix table is
 * (Kb, Kr of the colour space; codes 64, 940, 960 of 1023). */
struct matrix4 yuv_to_rgb_10bit(double kb, double kr)
{
	const double m = 1023, lo = 64, y_hi = 940, c_hi = 960, c0 = (lo + c_hi) / 2;
	double kg = 1 - kb - kr;
	double ys = m / (y_hi - lo), us = m / ((c_hi - lo) / 2), vs = m / ((c_hi - lo) / 2);
	double rows[3][3] = {{ys, 0, vs * (1 - kr)},
			     {ys, us * (kb - 1) * kb / kg, vs * (kr - 1) * kr / kg},
			     {ys, us * (1 - kb), 0}};
	double o[3] = {-lo / m, -c0 / m, -c0 / m};
	float out[4][4] = {};
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++)
			out[r][c] = (float)rows[r][c];
		out[r][3] = (float)(o[0] * rows[r][0] + o[1] * rows[r][1] + o[2] * rows[r][2]);
	}
	out[3][3] = 1.0f;
	struct matrix4 mat;
	memcpy(&mat, out, sizeof(mat));
	return mat;
}

double pq_of(double nits)
{
	const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625,
		     c3 = 18.6875;
	double y = std::pow(nits / 10000.0, m1);
	return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

/* HLG signal of a grey shown at the given nits on a display of nominal peak 1000 nits
 * (system gamma 1.2). */
double hlg_of_grey(double nits)
{
	double scene = std::pow(nits / 1000.0, 1 / 1.2);
	const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
	return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
}

} // namespace

/* 10-bit outputs with SDR white at 300 nits: colour bars in linear light (Rec. 709
 * primaries) are encoded into I010 or P010 planes with each transfer function, white's
 * luma code is checked against the textbook signal, and the planes decode back to the
 * same light. */
TEST_F(core_effect_test, TenBitPlanesEncodeAndDecodeLight)
{
	gs_effect_t *e = load("format_conversion.effect");
	ASSERT_NE(e, nullptr);
	const int w = 8, h = 16;
	const float sdr_white = 300.0f, peak = 1000.0f;
	const float hdr_bars[4][3] = {
	    {1, 1, 1}, {0.18f, 0.18f, 0.18f}, {0.8f, 0.1f, 0.05f}, {3.0f, 2.0f, 1.0f}};
	const float sdr_bars[4][3] = {
	    {1, 1, 1}, {0.18f, 0.18f, 0.18f}, {0.8f, 0.1f, 0.05f}, {0.02f, 0.5f, 0.9f}};

	struct hdr_case {
		const char *y, *u, *v, *uv, *reverse;
		bool p010, rec2100;
		const float (*bars)[3];
		double white_signal;
		float max_over_white;
	} cases[] = {
	    {"I010_PQ_Y", "I010_PQ_U", "I010_PQ_V", nullptr, "I010_PQ_2020_709_Reverse", false,
	     true, hdr_bars, pq_of(300), 10000 / sdr_white},
	    {"I010_HLG_Y", "I010_HLG_U", "I010_HLG_V", nullptr, "I010_HLG_2020_709_Reverse", false,
	     true, hdr_bars, hlg_of_grey(300), peak / sdr_white},
	    {"I010_SRGB_Y", "I010_SRGB_U", "I010_SRGB_V", nullptr, "I010_SRGB_Reverse", false,
	     false, sdr_bars, 1.0, 1.0f},
	    {"P010_PQ_Y", nullptr, nullptr, "P010_PQ_UV", "P010_PQ_2020_709_Reverse", true, true,
	     hdr_bars, pq_of(300), 10000 / sdr_white},
	    {"P010_HLG_Y", nullptr, nullptr, "P010_HLG_UV", "P010_HLG_2020_709_Reverse", true, true,
	     hdr_bars, hlg_of_grey(300), peak / sdr_white},
	    {"P010_SRGB_Y", nullptr, nullptr, "P010_SRGB_UV", "P010_SRGB_Reverse", true, false,
	     sdr_bars, 1.0, 1.0f},
	};

	gs_texture_t *y_plane = target_texture(w, h, GS_R16);
	gs_texture_t *u_plane = target_texture(w / 2, h / 2, GS_R16);
	gs_texture_t *v_plane = target_texture(w / 2, h / 2, GS_R16);
	gs_texture_t *uv_plane = target_texture(w / 2, h / 2, GS_RG16);
	gs_texture_t *decoded = target_texture(w, h, GS_RGBA32F);
	ASSERT_TRUE(y_plane && u_plane && v_plane && uv_plane && decoded);
	const float range_min[3] = {64 / 1023.0f, 64 / 1023.0f, 64 / 1023.0f};
	const float range_max[3] = {940 / 1023.0f, 960 / 1023.0f, 960 / 1023.0f};

	LogCapture log;
	for (const hdr_case &c : cases) {
		SCOPED_TRACE(c.y);
		std::vector<float> pixels;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				pixels.insert(pixels.end(), {c.bars[y / 4][0], c.bars[y / 4][1],
							     c.bars[y / 4][2], 1.0f});
		gs_texture_t *in = texture(w, h, GS_RGBA32F, pixels.data());
		ASSERT_NE(in, nullptr);
		struct matrix4 to_rgb =
		    c.rec2100 ? yuv_to_rgb_10bit(0.0593, 0.2627) : yuv_to_rgb_10bit(0.0722, 0.2126);
		struct matrix4 to_yuv;
		ASSERT_TRUE(matrix4_inv(&to_yuv, &to_rgb));
		auto encode = [&](const char *technique, gs_texture_t *plane) {
			draw_full_target(e, technique, plane, [&]() {
				set_texture(e, "image", in);
				set_vec4(e, "color_vec0", &to_yuv.x.x);
				set_vec4(e, "color_vec1", &to_yuv.y.x);
				set_vec4(e, "color_vec2", &to_yuv.z.x);
				set_float(e, "width_i", 1.0f / w);
				set_float(e, "height_i", 1.0f / h);
				set_float(e, "sdr_white_nits_over_maximum", sdr_white / 10000.0f);
				set_float(e, "hlg_lw", peak);
			});
		};
		encode(c.y, y_plane);
		if (c.p010) {
			encode(c.uv, uv_plane);
		} else {
			encode(c.u, u_plane);
			encode(c.v, v_plane);
		}

		/* White's codes: luma from the textbook signal, chroma neutral. */
		std::vector<uint8_t> y_bytes = read_bytes(y_plane, 2);
		std::vector<uint8_t> c_bytes =
		    read_bytes(c.p010 ? uv_plane : u_plane, c.p010 ? 4 : 2);
		ASSERT_FALSE(y_bytes.empty() || c_bytes.empty());
		int shift = c.p010 ? 6 : 0;
		int white_y = (y_bytes[0] | y_bytes[1] << 8) >> shift;
		int white_u = (c_bytes[0] | c_bytes[1] << 8) >> shift;
		EXPECT_NEAR(white_y, 64 + 876 * c.white_signal, 2);
		EXPECT_NEAR(white_u, 512, 2);

		draw_full_target(e, c.reverse, decoded, [&]() {
			set_texture(e, "image", y_plane);
			set_texture(e, "image1", c.p010 ? uv_plane : u_plane);
			if (!c.p010)
				set_texture(e, "image2", v_plane);
			set_vec4(e, "color_vec0", &to_rgb.x.x);
			set_vec4(e, "color_vec1", &to_rgb.y.x);
			set_vec4(e, "color_vec2", &to_rgb.z.x);
			set_vec3(e, "color_range_min", range_min);
			set_vec3(e, "color_range_max", range_max);
			set_float(e, "width", (float)w);
			set_float(e, "height", (float)h);
			set_float(e, "maximum_over_sdr_white_nits", c.max_over_white);
			set_float(e, "hlg_exponent",
				  (float)(1.2 + 0.42 * std::log10(peak / 1000.0) - 1.0));
		});
		std::vector<float> light = read_floats(decoded);
		ASSERT_EQ(light.size(), (size_t)w * h * 4);
		/* Bars are four lines high; their outer lines take some chroma of the next bar
		 * through the bilinear upsampling, so the middle two are compared. */
		for (int y = 0; y < h; y++) {
			if (y % 4 == 0 || y % 4 == 3)
				continue;
			for (int x = 0; x < w; x++) {
				for (int ch = 0; ch < 3; ch++) {
					float want = c.bars[y / 4][ch];
					float got = light[(y * w + x) * 4 + ch];
					EXPECT_NEAR(got, want,
						    0.02f * std::max(want, 0.1f) + 0.002f)
					    << x << ", " << y << " channel " << ch;
				}
			}
		}
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
}
