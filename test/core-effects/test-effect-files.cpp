/* Every effect file of the core compiles on the OpenGL backend and offers the techniques
 * and parameters that the core and the plug-ins look up by name. */
#include "core-effects-fixture.h"

namespace
{

// A table pairs effect file names with the techniques and parameters that must exist in them, and
// one test walks it. Per row the test loads the file, looks up the listed names, then draws once
// with each listed technique into a shared 4x4 target. Nothing is read back from that target: a
// row passes when the names resolve and the log captured during load and draws holds no problems.
// The check runs one way, so a technique that a file has but its row lacks goes unnoticed and
// undrawn.
struct effect_file {
	const char *file;
	std::vector<const char *> techniques;
	std::vector<const char *> params;
};

// Shared by the three scaling rows of kFiles. It has to stay above kFiles: globals of one source
// file are initialised from top to bottom, and kFiles copies these lists while it is being built.
const std::vector<const char *> kDrawFamily = {"Draw", "DrawMultiply", "DrawTonemap",
					       "DrawMultiplyTonemap", "DrawAlphaDivide"};
const std::vector<const char *> kScaleParams = {"image", "base_dimension", "base_dimension_i",
						"multiplier"};

// Takes a by value, so appending changes a copy and the shared lists stay as they are. Order is
// kept and duplicates are not removed: kDrawFamily's 5 names joined with 4 undistort names give 9
// techniques to draw.
std::vector<const char *> join(std::vector<const char *> a, const std::vector<const char *> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// One pair of lists serves all eight deinterlace rows, so a name added here becomes required of
// the plain and the _2x files alike.
const std::vector<const char *> kDeinterlaceTechniques = {"Draw", "DrawMultiply", "DrawTonemap"};
const std::vector<const char *> kDeinterlaceParams = {
    "image", "previous_image", "multiplier", "field_order", "frame2", "dimensions"};

const std::vector<effect_file> kFiles = {
    {"default.effect",
     {"Draw", "DrawAlphaDivide", "DrawMultiply", "DrawTonemap", "DrawMultiplyTonemap",
      "DrawNonlinearAlpha", "DrawNonlinearAlphaMultiply"},
     {"image", "multiplier"}},
    {"default_rect.effect", {"Draw"}, {"image"}},
    {"opaque.effect", {"Draw"}, {"image"}},
    {"solid.effect", {"Solid"}, {"color"}},
    {"repeat.effect", {"Draw"}, {"image", "scale"}},
    {"premultiplied_alpha.effect", {"Draw"}, {"image"}},
    {"bicubic_scale.effect",
     join(kDrawFamily, {"DrawUndistort", "DrawUndistortMultiply", "DrawUndistortTonemap",
			"DrawUndistortMultiplyTonemap"}),
     join(kScaleParams, {"undistort_factor"})},
    {"lanczos_scale.effect",
     join(kDrawFamily, {"DrawUndistort", "DrawUndistortMultiply", "DrawUndistortTonemap",
			"DrawUndistortMultiplyTonemap"}),
     join(kScaleParams, {"undistort_factor"})},
    {"area.effect",
     join(kDrawFamily, {"DrawUpscale", "DrawUpscaleMultiply", "DrawUpscaleTonemap",
			"DrawUpscaleMultiplyTonemap"}),
     kScaleParams},
    {"bilinear_lowres_scale.effect", kDrawFamily, kScaleParams},
    {"format_conversion.effect",
     {"Planar_Y",
      "Planar_U",
      "Planar_V",
      "Planar_U_Left",
      "Planar_V_Left",
      "NV12_Y",
      "NV12_UV",
      "I010_PQ_Y",
      "I010_PQ_U",
      "I010_PQ_V",
      "I010_HLG_Y",
      "I010_HLG_U",
      "I010_HLG_V",
      "I010_SRGB_Y",
      "I010_SRGB_U",
      "I010_SRGB_V",
      "P010_PQ_Y",
      "P010_PQ_UV",
      "P010_HLG_Y",
      "P010_HLG_UV",
      "P010_SRGB_Y",
      "P010_SRGB_UV",
      "I420_Reverse",
      "NV12_Reverse",
      "YVYU_Reverse",
      "YUY2_Reverse",
      "UYVY_Reverse",
      "I444_Reverse",
      "I422_Reverse",
      "I40A_Reverse",
      "I42A_Reverse",
      "YUVA_Reverse",
      "AYUV_Reverse",
      "Y800_Full",
      "Y800_Limited",
      "BGR3_Full",
      "BGR3_Limited",
      "I010_SRGB_Reverse",
      "I010_HLG_2020_709_Reverse",
      "I010_PQ_2020_709_Reverse",
      "P010_SRGB_Reverse",
      "P010_HLG_2020_709_Reverse",
      "P010_PQ_2020_709_Reverse",
      "RGB_Limited"},
     {"image",
      "image1",
      "image2",
      "image3",
      "color_vec0",
      "color_vec1",
      "color_vec2",
      "width_i",
      "height_i",
      "sdr_white_nits_over_maximum",
      "hlg_lw",
      "width",
      "height",
      "width_d2",
      "height_d2",
      "width_x2_i",
      "maximum_over_sdr_white_nits",
      "hlg_exponent",
      "color_range_min",
      "color_range_max"}},
    {"deinterlace_discard.effect", kDeinterlaceTechniques, kDeinterlaceParams},
    {"deinterlace_discard_2x.effect", kDeinterlaceTechniques, kDeinterlaceParams},
    {"deinterlace_blend.effect", kDeinterlaceTechniques, kDeinterlaceParams},
    {"deinterlace_blend_2x.effect", kDeinterlaceTechniques, kDeinterlaceParams},
    {"deinterlace_linear.effect", kDeinterlaceTechniques, kDeinterlaceParams},
    {"deinterlace_linear_2x.effect", kDeinterlaceTechniques, kDeinterlaceParams},
    {"deinterlace_yadif.effect", kDeinterlaceTechniques, kDeinterlaceParams},
    {"deinterlace_yadif_2x.effect", kDeinterlaceTechniques, kDeinterlaceParams},
};

} // namespace

/* Programs are linked at their first draw, so every technique is drawn once: 2D texture
 * parameters get a small picture, the conversion techniques their full-target triangle. */
TEST_F(core_effect_test, EveryFileCompilesWithItsTechniquesAndParameters)
{
	// All zeros will do, since the drawn colours are never compared.
	const uint8_t pixels[4 * 4 * 4] = {};
	gs_texture_t *picture = texture(4, 4, GS_RGBA_UNORM, pixels);
	gs_texture_t *out = target_texture(4, 4);
	ASSERT_TRUE(picture && out);

	for (const effect_file &f : kFiles) {
		SCOPED_TRACE(f.file);
		// Created anew for each file and before load, so compile messages are caught and blamed on
		// the right file.
		LogCapture log;
		std::string errors;
		gs_effect_t *e = load(f.file, &errors);
		// A file that fails to load ends the whole test, leaving later rows unchecked, whereas a
		// missing name is only recorded and the loop goes on.
		ASSERT_NE(e, nullptr) << errors << log.dump();
		for (const char *name : f.params)
			EXPECT_NE(gs_effect_get_param_by_name(e, name), nullptr)
			    << "parameter " << name;

		// strcmp is needed because file is a plain char pointer, and == would compare addresses.
		bool full_target = strcmp(f.file, "format_conversion.effect") == 0;
		bool rect = strcmp(f.file, "default_rect.effect") == 0;
		auto bind_pictures = [&]() {
			for (const char *name : f.params) {
				gs_eparam_t *param = gs_effect_get_param_by_name(e, name);
				struct gs_effect_param_info info;
				gs_effect_get_param_info(param, &info);
				// Only texture parameters are filled in; numeric ones such as multiplier are not
				// set here. The image of default_rect.effect is left unbound, as picture is an
				// ordinary 2D texture.
				if (info.type == GS_SHADER_PARAM_TEXTURE && !rect)
					gs_effect_set_texture(param, picture);
			}
		};
		for (const char *name : f.techniques) {
			EXPECT_NE(gs_effect_get_technique(e, name), nullptr)
			    << "technique " << name;
			if (full_target)
				draw_full_target(e, name, out, bind_pictures);
			else
				draw_sprite(e, name, out, picture, bind_pictures);
		}
		// Checked after the draws, so that link errors raised by a first draw count as well.
		EXPECT_TRUE(problems(log).empty()) << log.dump();
	}
}
