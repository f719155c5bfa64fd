/* Every effect file of the core compiles on the OpenGL backend and offers the techniques
 * and parameters that the core and the plug-ins look up by name. */
#include "core-effects-fixture.h"

namespace
{

struct effect_file {
	const char *file;
	std::vector<const char *> techniques;
	std::vector<const char *> params;
};

const std::vector<const char *> kDrawFamily = {"Draw", "DrawMultiply", "DrawTonemap",
					       "DrawMultiplyTonemap", "DrawAlphaDivide"};
const std::vector<const char *> kScaleParams = {"image", "base_dimension", "base_dimension_i",
						"multiplier"};

std::vector<const char *> join(std::vector<const char *> a, const std::vector<const char *> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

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

TEST_F(core_effect_test, EveryFileCompilesWithItsTechniquesAndParameters)
{
	for (const effect_file &f : kFiles) {
		SCOPED_TRACE(f.file);
		log_capture log;
		std::string errors;
		gs_effect_t *e = load(f.file, &errors);
		ASSERT_NE(e, nullptr) << errors << log.dump();
		EXPECT_TRUE(problems(log).empty()) << log.dump();
		for (const char *name : f.techniques) {
			gs_technique_t *tech = gs_effect_get_technique(e, name);
			EXPECT_NE(tech, nullptr) << "technique " << name;
			if (!tech)
				continue;
			EXPECT_GT(gs_technique_begin(tech), 0u) << "technique " << name;
			gs_technique_end(tech);
		}
		for (const char *name : f.params)
			EXPECT_NE(gs_effect_get_param_by_name(e, name), nullptr)
			    << "parameter " << name;
	}
}
