// How an item texture is drawn: the scale effect chosen for the scale filter and the
// output scale, and the technique and multiplier chosen for the colour spaces.
#include "scenes-test.h"

TEST(SceneDrawChoices, ScaleEffectFollowsFilterAndOutputScale)
{
	struct Case {
		enum zub_scale_type filter;
		float sx, sy;
		// -1 is the expected result where no scale effect is picked: for the disabled and point
		// filters, and for a scale that counts as 1.
		int effect;
		bool upscale;
	};
	// One axis is enough to choose the low-resolution effect: 0.49 x 1.0 and 1.0 x 0.3 both get
	// it, while Lanczos at 0.75 x 0.75 keeps its own. The area filter reports an upscale at 1.0 x
	// 2.0 but not at 0.9 x 2.0, where one axis shrinks.
	const Case cases[] = {
	    {ZUB_SCALE_DISABLE, 2.0f, 2.0f, -1, false},
	    {ZUB_SCALE_POINT, 2.0f, 2.0f, -1, false},
	    {ZUB_SCALE_BICUBIC, 1.00005f, 0.99995f, -1, false}, /* within 0.0001 of 1 */
	    {ZUB_SCALE_BICUBIC, 1.5f, 1.5f, ZUB_EFFECT_BICUBIC, false},
	    {ZUB_SCALE_BILINEAR, 1.5f, 1.5f, ZUB_EFFECT_DEFAULT, false},
	    {ZUB_SCALE_LANCZOS, 0.75f, 0.75f, ZUB_EFFECT_LANCZOS, false},
	    {ZUB_SCALE_LANCZOS, 0.49f, 1.0f, ZUB_EFFECT_BILINEAR_LOWRES, false},
	    {ZUB_SCALE_AREA, 1.0f, 0.3f, ZUB_EFFECT_BILINEAR_LOWRES, false},
	    {ZUB_SCALE_AREA, 1.0f, 2.0f, ZUB_EFFECT_AREA, true},
	    {ZUB_SCALE_AREA, 0.9f, 2.0f, ZUB_EFFECT_AREA, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.filter) + " " + std::to_string(c.sx) + "x" +
			     std::to_string(c.sy));
		struct vec2 scale;
		vec2_set(&scale, c.sx, c.sy);
		// Starts as true so that the rows expecting false pass only if the function writes the
		// flag itself.
		bool upscale = true;
		EXPECT_EQ(sceneitem_scale_effect(c.filter, &scale, &upscale), c.effect);
		EXPECT_EQ(upscale, c.upscale);
	}
}

TEST(SceneDrawChoices, TechniqueAndMultiplierFollowTheColourSpaces)
{
	struct Case {
		bool upscale;
		enum gs_color_space source, current;
		const char *technique;
		float multiplier;
	};
	// At a white level of 300 the two factors are 300 / 80 = 3.75 and 80 / 300 = 0.267, so a
	// swapped division or a missing multiplier shows up.
	const float white = 300.0f;
	const Case cases[] = {
	    {false, GS_CS_SRGB, GS_CS_SRGB, "Draw", 1.0f},
	    {false, GS_CS_SRGB_16F, GS_CS_709_EXTENDED, "Draw", 1.0f},
	    {false, GS_CS_SRGB, GS_CS_709_SCRGB, "DrawMultiply", white / 80.0f},
	    {false, GS_CS_709_EXTENDED, GS_CS_SRGB, "DrawTonemap", 1.0f},
	    {false, GS_CS_709_EXTENDED, GS_CS_709_EXTENDED, "Draw", 1.0f},
	    {false, GS_CS_709_EXTENDED, GS_CS_709_SCRGB, "DrawMultiply", white / 80.0f},
	    {false, GS_CS_709_SCRGB, GS_CS_SRGB, "DrawMultiplyTonemap", 80.0f / white},
	    {false, GS_CS_709_SCRGB, GS_CS_709_EXTENDED, "DrawMultiply", 80.0f / white},
	    {false, GS_CS_709_SCRGB, GS_CS_709_SCRGB, "Draw", 1.0f},
	    {true, GS_CS_SRGB, GS_CS_SRGB, "DrawUpscale", 1.0f},
	    {true, GS_CS_709_SCRGB, GS_CS_SRGB_16F, "DrawUpscaleMultiplyTonemap", 80.0f / white},
	    {true, GS_CS_709_EXTENDED, GS_CS_SRGB, "DrawUpscaleTonemap", 1.0f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.source) + " into " + std::to_string(c.current));
		// No row expects 0, so the function has to store a multiplier even when the technique does
		// not multiply.
		float multiplier = 0.0f;
		EXPECT_STREQ(
		    sceneitem_technique(c.upscale, c.source, c.current, white, &multiplier),
		    c.technique);
		EXPECT_FLOAT_EQ(multiplier, c.multiplier);
	}
}
