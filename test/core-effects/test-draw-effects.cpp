/* The base drawing effects and the scaling effects drawn into 8-bit or float targets and
 * read back: colours within 2 steps of values worked out here, scaled pictures free of
 * NaN, overshoot and reversed gradients. */
#include "core-effects-fixture.h"

namespace
{

double srgb_encode(double v)
{
	return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double srgb_decode(double v)
{
	return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

rgba bytes_of(double r, double g, double b, double a)
{
	return rgba{to_byte(r), to_byte(g), to_byte(b), to_byte(a)};
}

} // namespace

/* One float texel drawn over a 4x4 target by each technique of the default effect. */
TEST_F(core_effect_test, DefaultEffectTechniquesTransformTheColour)
{
	gs_effect_t *e = load("default.effect");
	ASSERT_NE(e, nullptr);
	gs_texture_t *out = target_texture(4, 4);
	ASSERT_NE(out, nullptr);

	const double nonlinear = srgb_decode(srgb_encode(0.5) * 0.5);
	struct draw_case {
		const char *technique;
		float multiplier;
		float in[4];
		rgba want;
	} cases[] = {
	    {"Draw", 1.0f, {0.2f, 0.4f, 0.6f, 1.0f}, bytes_of(0.2, 0.4, 0.6, 1.0)},
	    {"DrawMultiply", 0.5f, {0.2f, 0.4f, 0.6f, 1.0f}, bytes_of(0.1, 0.2, 0.3, 1.0)},
	    /* Premultiplied colour back to straight alpha; no alpha gives black, not NaN. */
	    {"DrawAlphaDivide", 1.0f, {0.1f, 0.2f, 0.0f, 0.5f}, bytes_of(0.2, 0.4, 0.0, 0.5)},
	    {"DrawAlphaDivide", 1.0f, {0.3f, 0.2f, 0.1f, 0.0f}, bytes_of(0, 0, 0, 0)},
	    /* Standard range below the knee passes unchanged; brighter light is folded under
	     * 1.0 with the channels' ratio kept. */
	    {"DrawTonemap", 1.0f, {0.5f, 0.25f, 0.0f, 1.0f}, bytes_of(0.5, 0.25, 0.0, 1.0)},
	    {"DrawTonemap", 1.0f, {4.0f, 2.0f, 0.0f, 1.0f}, bytes_of(1.0, 0.5, 0.0, 1.0)},
	    {"DrawMultiplyTonemap", 4.0f, {1.0f, 0.5f, 0.0f, 1.0f}, bytes_of(1.0, 0.5, 0.0, 1.0)},
	    /* Alpha applied to the sRGB-encoded colour, the result decoded again. */
	    {"DrawNonlinearAlpha",
	     1.0f,
	     {0.5f, 0.5f, 0.5f, 0.5f},
	     bytes_of(nonlinear, nonlinear, nonlinear, 0.5)},
	    {"DrawNonlinearAlphaMultiply",
	     2.0f,
	     {0.5f, 0.5f, 0.5f, 0.5f},
	     bytes_of(2 * nonlinear, 2 * nonlinear, 2 * nonlinear, 0.5)},
	};
	LogCapture log;
	for (const draw_case &c : cases) {
		SCOPED_TRACE(c.technique);
		float texels[2 * 2 * 4];
		for (int i = 0; i < 4; i++)
			memcpy(texels + i * 4, c.in, sizeof(c.in));
		gs_texture_t *in = texture(2, 2, GS_RGBA32F, texels);
		ASSERT_NE(in, nullptr);
		draw_sprite(e, c.technique, out, in, [&]() {
			set_texture(e, "image", in);
			set_float(e, "multiplier", c.multiplier);
		});
		std::string first;
		EXPECT_EQ(mismatches(
			      out, 2, [&](int, int) { return c.want; }, &first),
			  0u)
		    << first;
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
}

/* A 4x4 picture of four coloured quadrants drawn 1:1 and twice as large. */
TEST_F(core_effect_test, DefaultDrawCopiesTheTexture)
{
	gs_effect_t *e = load("default.effect");
	ASSERT_NE(e, nullptr);
	static const uint8_t quads[4][4] = {
	    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}, {255, 255, 255, 0}};
	uint8_t pixels[4 * 4 * 4];
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			memcpy(pixels + (y * 4 + x) * 4, quads[(y / 2) * 2 + x / 2], 4);
	gs_texture_t *in = texture(4, 4, GS_RGBA_UNORM, pixels);
	ASSERT_NE(in, nullptr);

	for (uint32_t size : {4u, 8u}) {
		SCOPED_TRACE(size);
		gs_texture_t *out = target_texture(size, size);
		gs_samplerstate_t *point = nullptr;
		struct gs_sampler_desc desc = {};
		desc.max_anisotropy = 1;
		point = gs_samplerstate_create(&desc);
		draw_sprite(e, "Draw", out, in, [&]() {
			gs_eparam_t *image = gs_effect_get_param_by_name(e, "image");
			gs_effect_set_next_sampler(image, point);
			gs_effect_set_texture(image, in);
		});
		std::string first;
		EXPECT_EQ(mismatches(
			      out, 0,
			      [&](int x, int y) {
				      const uint8_t *q =
					  quads[(y * 2 / (int)size) * 2 + x * 2 / (int)size];
				      return rgba{q[0], q[1], q[2], q[3]};
			      },
			      &first),
			  0u)
		    << first;
		gs_samplerstate_destroy(point);
	}
}

/* The small base effects, each on one picture: its drawn colour per pixel. */
TEST_F(core_effect_test, SolidOpaquePremultipliedAndRepeat)
{
	/* 2x2 texels: red, green / blue, half-transparent grey. */
	const uint8_t pixels[] = {255, 0, 0,   255, 0,   255, 0,  255,
				  0,   0, 255, 255, 200, 100, 50, 128};
	gs_texture_t *in = texture(2, 2, GS_RGBA_UNORM, pixels);
	gs_texture_t *out = target_texture(8, 8);
	ASSERT_TRUE(in && out);
	auto texel = [&](int tx, int ty) {
		const uint8_t *p = pixels + (ty * 2 + tx) * 4;
		return rgba{p[0], p[1], p[2], p[3]};
	};

	struct gs_sampler_desc point_wrap = {};
	point_wrap.address_u = GS_ADDRESS_WRAP;
	point_wrap.address_v = GS_ADDRESS_WRAP;
	point_wrap.max_anisotropy = 1;
	gs_samplerstate_t *sampler = gs_samplerstate_create(&point_wrap);

	struct base_case {
		const char *file, *technique;
		std::function<void(gs_effect_t *)> params;
		std::function<rgba(int, int)> want;
	} cases[] = {
	    {"solid.effect", "Solid",
	     [&](gs_effect_t *e) {
		     const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
		     set_vec4(e, "color", color);
	     },
	     [](int, int) {
		     return rgba{255, 128, 64, 255};
	     }},
	    {"opaque.effect", "Draw",
	     [&](gs_effect_t *e) {
		     gs_eparam_t *image = gs_effect_get_param_by_name(e, "image");
		     gs_effect_set_next_sampler(image, sampler);
		     gs_effect_set_texture(image, in);
	     },
	     [&](int x, int y) {
		     rgba c = texel(x / 4, y / 4);
		     return rgba{c.r, c.g, c.b, 255};
	     }},
	    {"premultiplied_alpha.effect", "Draw",
	     [&](gs_effect_t *e) {
		     gs_eparam_t *image = gs_effect_get_param_by_name(e, "image");
		     gs_effect_set_next_sampler(image, sampler);
		     gs_effect_set_texture(image, in);
	     },
	     [&](int x, int y) {
		     rgba c = texel(x / 4, y / 4);
		     double a = c.a / 255.0;
		     return rgba{to_byte(c.r / 255.0 * a), to_byte(c.g / 255.0 * a),
				 to_byte(c.b / 255.0 * a), c.a};
	     }},
	    /* Scale 2 x 2: the picture appears twice in each direction. */
	    {"repeat.effect", "Draw",
	     [&](gs_effect_t *e) {
		     gs_eparam_t *image = gs_effect_get_param_by_name(e, "image");
		     gs_effect_set_next_sampler(image, sampler);
		     gs_effect_set_texture(image, in);
		     set_vec2(e, "scale", 2.0f, 2.0f);
	     },
	     [&](int x, int y) { return texel((x % 4) / 2, (y % 4) / 2); }},
	};
	LogCapture log;
	for (const base_case &c : cases) {
		SCOPED_TRACE(c.file);
		gs_effect_t *e = load(c.file);
		ASSERT_NE(e, nullptr);
		draw_sprite(e, c.technique, out, in, [&]() { c.params(e); });
		std::string first;
		EXPECT_EQ(mismatches(out, 2, c.want, &first), 0u) << first;
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
	gs_samplerstate_destroy(sampler);
}

/* Each scaling effect and technique family, down and up, on a flat picture (which must
 * stay exactly flat) and on a horizontal ramp (which must stay a ramp within the source's
 * range, without NaN), read back as floats.  Away from the picture's edges the cubic and
 * Lanczos filters, and area averaging at a whole factor, reproduce a straight line, so
 * there the ramp's interior is checked against the line itself; area upscaling at a whole
 * factor keeps each texel's own value (undistort bends the coordinate on purpose and
 * other area factors mix texels by coverage, so those only get the sanity checks). */
TEST_F(core_effect_test, ScalingKeepsFlatPicturesAndRampsSane)
{
	const uint32_t src_w = 16, src_h = 8;
	std::vector<float> flat(src_w * src_h * 4), ramp(src_w * src_h * 4);
	for (uint32_t y = 0; y < src_h; y++) {
		for (uint32_t x = 0; x < src_w; x++) {
			float *f = &flat[(y * src_w + x) * 4];
			f[0] = 0.25f, f[1] = 0.5f, f[2] = 0.75f, f[3] = 1.0f;
			float *r = &ramp[(y * src_w + x) * 4];
			r[0] = r[1] = r[2] = (float)x / (src_w - 1);
			r[3] = 1.0f;
		}
	}
	gs_texture_t *flat_tex = texture(src_w, src_h, GS_RGBA32F, flat.data());
	gs_texture_t *ramp_tex = texture(src_w, src_h, GS_RGBA32F, ramp.data());
	ASSERT_TRUE(flat_tex && ramp_tex);

	struct scale_case {
		const char *file, *technique;
		uint32_t w, h;
		enum { sane_only, line, texels } ramp;
		float tolerance;
	} cases[] = {
	    {"bicubic_scale.effect", "Draw", 10, 6, scale_case::line, 2e-3f},
	    {"bicubic_scale.effect", "Draw", 40, 20, scale_case::line, 2e-3f},
	    {"bicubic_scale.effect", "DrawUndistort", 24, 8, scale_case::sane_only, 0.0f},
	    {"lanczos_scale.effect", "Draw", 10, 6, scale_case::line, 1e-2f},
	    {"lanczos_scale.effect", "Draw", 40, 20, scale_case::line, 1e-2f},
	    {"lanczos_scale.effect", "DrawUndistort", 24, 8, scale_case::sane_only, 0.0f},
	    {"area.effect", "Draw", 8, 4, scale_case::line, 2e-3f},
	    {"area.effect", "Draw", 10, 6, scale_case::sane_only, 0.0f},
	    {"area.effect", "Draw", 6, 4, scale_case::sane_only, 0.0f},
	    {"area.effect", "DrawUpscale", 32, 16, scale_case::texels, 2e-3f},
	    {"area.effect", "DrawUpscale", 40, 20, scale_case::sane_only, 0.0f},
	    {"bilinear_lowres_scale.effect", "Draw", 5, 3, scale_case::line, 2e-3f},
	};
	LogCapture log;
	for (const scale_case &c : cases) {
		std::ostringstream what;
		what << c.file << " " << c.technique << " to " << c.w << "x" << c.h;
		SCOPED_TRACE(what.str());
		gs_effect_t *e = load(c.file);
		ASSERT_NE(e, nullptr);
		gs_texture_t *out = target_texture(c.w, c.h, GS_RGBA32F);
		ASSERT_NE(out, nullptr);
		auto params = [&](gs_texture_t *in) {
			set_texture(e, "image", in);
			set_vec2(e, "base_dimension", (float)src_w, (float)src_h);
			set_vec2(e, "base_dimension_i", 1.0f / src_w, 1.0f / src_h);
			if (gs_effect_get_param_by_name(e, "undistort_factor"))
				set_float(e, "undistort_factor", 1.5f);
		};

		draw_sprite(e, c.technique, out, flat_tex, [&]() { params(flat_tex); });
		std::vector<float> px = read_floats(out);
		ASSERT_EQ(px.size(), (size_t)c.w * c.h * 4);
		size_t off_flat = 0;
		for (size_t i = 0; i < px.size(); i++)
			if (!(std::fabs(px[i] - flat[i % 4]) < 1e-3f))
				off_flat++;
		EXPECT_EQ(off_flat, 0u) << "first pixel " << px[0] << " " << px[1] << " " << px[2];

		draw_sprite(e, c.technique, out, ramp_tex, [&]() { params(ramp_tex); });
		px = read_floats(out);
		for (uint32_t y = 0; y < c.h; y++) {
			float prev = -1.0f;
			for (uint32_t x = 0; x < c.w; x++) {
				float v = px[(y * c.w + x) * 4];
				ASSERT_FALSE(std::isnan(v)) << x << ", " << y;
				EXPECT_GE(v, -1e-4f) << x << ", " << y;
				EXPECT_LE(v, 1.0f + 1e-4f) << x << ", " << y;
				EXPECT_GE(v, prev - 1e-4f) << "ramp reversed at " << x << ", " << y;
				EXPECT_NEAR(px[(y * c.w + x) * 4 + 3], 1.0f, 1e-4f);
				prev = v;
				double p = (x + 0.5) * src_w / c.w - 0.5;
				if (c.ramp == scale_case::line && p >= 2.0 && p <= src_w - 3.0) {
					EXPECT_NEAR(v, p / (src_w - 1), c.tolerance)
					    << "off the line at " << x << ", " << y;
				} else if (c.ramp == scale_case::texels) {
					EXPECT_NEAR(v, std::floor(p + 0.5) / (src_w - 1),
						    c.tolerance)
					    << "not the texel's value at " << x << ", " << y;
				}
			}
			/* The ends of the ramp stay near black and white. */
			EXPECT_LT(px[(y * c.w) * 4], 0.2f);
			EXPECT_GT(px[(y * c.w + c.w - 1) * 4], 0.8f);
		}
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
}
