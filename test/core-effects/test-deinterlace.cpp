/* The eight deinterlace effects on a two-field picture: even lines one colour, odd lines
 * another, with a previous frame that is either the same picture (still) or a third
 * colour (motion).  Each mode, field order and field due gives a known picture. */
#include "core-effects-fixture.h"

namespace
{

const rgba kTop{200, 60, 20, 255};     /* even lines: the top field */
const rgba kBottom{40, 120, 220, 255}; /* odd lines: the bottom field */
const rgba kPrevious{0, 0, 0, 255};    /* the previous frame while things move */

rgba mean(rgba a, rgba b)
{
	return rgba{(a.r + b.r + 1) / 2, (a.g + b.g + 1) / 2, (a.b + b.b + 1) / 2,
		    (a.a + b.a + 1) / 2};
}

/* What a line shows. */
enum class shows {
	top,               /* the top field's colour on every line */
	bottom,            /* the bottom field's colour on every line */
	weave,             /* each line its own field's colour: the frame unchanged */
	mean,              /* both fields averaged */
	mean_top_previous, /* the top field averaged with the previous frame */
};

} // namespace

TEST_F(core_effect_test, DeinterlaceModesOnTwoFields)
{
	const int w = 8, h = 8;
	std::vector<uint8_t> frame, previous;
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			rgba c = (y % 2) ? kBottom : kTop;
			frame.insert(frame.end(),
				     {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, (uint8_t)c.a});
			previous.insert(previous.end(),
					{(uint8_t)kPrevious.r, (uint8_t)kPrevious.g,
					 (uint8_t)kPrevious.b, (uint8_t)kPrevious.a});
		}
	}
	gs_texture_t *current = texture(w, h, GS_RGBA_UNORM, frame.data());
	gs_texture_t *moved = texture(w, h, GS_RGBA_UNORM, previous.data());
	gs_texture_t *out = target_texture(w, h);
	ASSERT_TRUE(current && moved && out);

	struct mode_case {
		const char *file;
		int field_order; /* 1: top field first */
		bool frame2, motion;
		shows want;
	} cases[] = {
	    {"deinterlace_discard.effect", 1, false, false, shows::top},
	    {"deinterlace_discard.effect", 0, false, false, shows::bottom},
	    {"deinterlace_discard.effect", 1, true, false, shows::top},
	    {"deinterlace_discard_2x.effect", 1, false, false, shows::top},
	    {"deinterlace_discard_2x.effect", 1, true, false, shows::bottom},
	    {"deinterlace_discard_2x.effect", 0, false, false, shows::bottom},
	    {"deinterlace_discard_2x.effect", 0, true, false, shows::top},
	    {"deinterlace_blend.effect", 1, false, false, shows::mean},
	    {"deinterlace_blend.effect", 1, false, true, shows::mean},
	    {"deinterlace_blend_2x.effect", 1, false, false, shows::mean},
	    {"deinterlace_blend_2x.effect", 1, false, true, shows::mean_top_previous},
	    {"deinterlace_blend_2x.effect", 1, true, true, shows::mean},
	    {"deinterlace_linear.effect", 1, false, false, shows::top},
	    {"deinterlace_linear.effect", 0, false, false, shows::bottom},
	    {"deinterlace_linear_2x.effect", 1, false, false, shows::top},
	    {"deinterlace_linear_2x.effect", 1, true, false, shows::bottom},
	    /* Still pictures keep both fields; moving ones interpolate the shown field. */
	    {"deinterlace_yadif.effect", 1, false, false, shows::weave},
	    {"deinterlace_yadif.effect", 1, false, true, shows::top},
	    {"deinterlace_yadif.effect", 0, false, true, shows::bottom},
	    {"deinterlace_yadif_2x.effect", 1, false, false, shows::weave},
	    {"deinterlace_yadif_2x.effect", 1, true, false, shows::weave},
	    {"deinterlace_yadif_2x.effect", 1, false, true, shows::top},
	    {"deinterlace_yadif_2x.effect", 1, true, true, shows::bottom},
	};
	LogCapture log;
	for (const mode_case &c : cases) {
		std::ostringstream what;
		what << c.file << (c.field_order ? " top first" : " bottom first")
		     << (c.frame2 ? ", second field" : ", first field")
		     << (c.motion ? ", moving" : ", still");
		SCOPED_TRACE(what.str());
		gs_effect_t *e = load(c.file);
		ASSERT_NE(e, nullptr);
		draw_sprite(e, "Draw", out, current, [&]() {
			set_texture(e, "image", current);
			set_texture(e, "previous_image", c.motion ? moved : current);
			gs_effect_set_int(gs_effect_get_param_by_name(e, "field_order"),
					  c.field_order);
			gs_effect_set_bool(gs_effect_get_param_by_name(e, "frame2"), c.frame2);
			set_vec2(e, "dimensions", (float)w, (float)h);
		});
		std::string first;
		EXPECT_EQ(mismatches(
			      out, 2,
			      [&](int, int y) {
				      switch (c.want) {
				      case shows::top:
					      return kTop;
				      case shows::bottom:
					      return kBottom;
				      case shows::weave:
					      return (y % 2) ? kBottom : kTop;
				      case shows::mean:
					      return mean(kTop, kBottom);
				      case shows::mean_top_previous:
					      return mean(kTop, kPrevious);
				      }
				      return kAny;
			      },
			      &first),
			  0u)
		    << first;
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
}

/* The colour-space techniques of every deinterlace effect on a still frame: multiplied by
 * "multiplier", or tone-mapped (standard-range colours below the knee pass unchanged). */
TEST_F(core_effect_test, DeinterlaceColourSpaceTechniques)
{
	const int w = 4, h = 4;
	std::vector<float> frame;
	for (int i = 0; i < w * h; i++)
		frame.insert(frame.end(), {0.4f, 0.2f, 0.1f, 1.0f});
	gs_texture_t *in = texture(w, h, GS_RGBA32F, frame.data());
	gs_texture_t *out = target_texture(w, h);
	ASSERT_TRUE(in && out);
	const char *files[] = {"deinterlace_discard.effect", "deinterlace_discard_2x.effect",
			       "deinterlace_blend.effect",   "deinterlace_blend_2x.effect",
			       "deinterlace_linear.effect",  "deinterlace_linear_2x.effect",
			       "deinterlace_yadif.effect",   "deinterlace_yadif_2x.effect"};
	struct technique_case {
		const char *technique;
		rgba want;
	} techniques[] = {
	    {"Draw", rgba{102, 51, 26, 255}},
	    {"DrawMultiply", rgba{204, 102, 51, 255}},
	    {"DrawTonemap", rgba{102, 51, 26, 255}},
	};
	LogCapture log;
	for (const char *file : files) {
		gs_effect_t *e = load(file);
		ASSERT_NE(e, nullptr) << file;
		for (const technique_case &t : techniques) {
			SCOPED_TRACE(std::string(file) + " " + t.technique);
			draw_sprite(e, t.technique, out, in, [&]() {
				set_texture(e, "image", in);
				set_texture(e, "previous_image", in);
				set_float(e, "multiplier", 2.0f);
				set_vec2(e, "dimensions", (float)w, (float)h);
			});
			std::string first;
			EXPECT_EQ(mismatches(
				      out, 2, [&](int, int) { return t.want; }, &first),
				  0u)
			    << first;
		}
	}
	EXPECT_TRUE(problems(log).empty()) << log.dump();
}
