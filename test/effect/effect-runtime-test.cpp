// Effect parameters at draw time: the comparison rule, uploads of changed values only,
// defaults, samplers, technique and pass life cycle, and gs_effect_loop.
#include "effect-fixture.h"
#include "graphics/effect-internal.h"

#include <algorithm>

namespace {

// gain is the one parameter with a default, so it can be uploaded without being set, while tint
// starts with nothing at all. The two passes are alike and unnamed, so the tests can tell them
// apart by index alone, and index 2 is the first invalid one.
const char *kTwoPasses = R"(
uniform float4x4 ViewProj;
uniform float gain = 0.5;
uniform float4 tint;
uniform texture2d image;

struct VertData { float4 pos : POSITION; float2 uv : TEXCOORD0; };
sampler_state def_sampler { Filter = Linear; };

VertData VSMain(VertData v) { v.pos = mul(v.pos, ViewProj); return v; }
float4 PSMain(VertData v) : TARGET { return image.Sample(def_sampler, v.uv) * tint * gain; }

technique Draw {
	pass { vertex_shader = VSMain(v); pixel_shader = PSMain(v); }
	pass { vertex_shader = VSMain(v); pixel_shader = PSMain(v); }
}
)";

// Loads the two-pass effect anew for each test and pairs its parameters with strings that find the
// matching shader parameters in the backend's journal. A test sets values on the effect side,
// steps through the technique and then counts what reached the shader side.
class EffectRuntime : public EffectTest {
protected:
	void SetUp() override
	{
		EffectTest::SetUp();
		effect = create(kTwoPasses);
		ASSERT_NE(effect, nullptr) << error;
		tech = gs_effect_get_technique(effect, "Draw");
		gain = gs_effect_get_param_by_name(effect, "gain");
		tint = gs_effect_get_param_by_name(effect, "tint");
		image = gs_effect_get_param_by_name(effect, "image");
		// The strings below identify parameters of pass 0's pixel shader. Pass 1 has a shader of
		// its own, so a check on that pass must not filter by them.
		gs_shader_t *ps = gs_technique_get_pass_by_idx(tech, 0)->pixelshader;
		gain_s = P(gs_shader_get_param_by_name(ps, "gain"));
		tint_s = P(gs_shader_get_param_by_name(ps, "tint"));
		image_s = P(gs_shader_get_param_by_name(ps, "image"));
		// Drops the calls made while the effect was created, so a test counts just its own.
		backend.clear_journal();
	}
	void TearDown() override
	{
		gs_effect_destroy(effect);
		EffectTest::TearDown();
	}

	// Journal lines of one kind of call for one shader parameter.
	size_t uploads(const std::string &call, const std::string &sparam) const
	{
		// Counting empties the whole journal and not just the matching lines. A result therefore
		// covers the calls since the last count; to look at one step in several ways, read it with
		// calls() first.
		auto lines = calls(call + "(" + sparam);
		backend.clear_journal();
		return lines.size();
	}

	gs_effect_t *effect = nullptr;
	gs_technique_t *tech = nullptr;
	gs_eparam_t *gain = nullptr, *tint = nullptr, *image = nullptr;
	std::string gain_s, tint_s, image_s;
};

TEST_F(EffectRuntime, OnlyChangedValuesAreUploaded)
{
	// The return value is the number of passes.
	ASSERT_EQ(gs_technique_begin(tech), 2u);
	ASSERT_TRUE(gs_technique_begin_pass(tech, 0));
	// Beginning a pass uploads everything that has a value or a default.
	EXPECT_EQ(uploads("gs_shader_set_val", gain_s), 1u);
	EXPECT_EQ(uploads("gs_shader_set_val", tint_s), 0u); // neither value nor default

	gs_effect_update_params(effect);
	EXPECT_EQ(uploads("gs_shader_set_val", gain_s), 0u);

	gs_effect_set_float(gain, 0.5f); // the default, now the current value: no change
	gs_effect_update_params(effect);
	EXPECT_EQ(uploads("gs_shader_set_val", gain_s), 0u);

	gs_effect_set_float(gain, 0.75f);
	struct vec4 v = {{{1, 2, 3, 4}}};
	gs_effect_set_vec4(tint, &v);
	gs_effect_update_params(effect);
	// calls() leaves the journal as it is, so the two uploads, gain and tint, are still there when
	// gain is counted below.
	auto changed = calls("gs_shader_set_val(");
	EXPECT_EQ(changed.size(), 2u);
	EXPECT_EQ(uploads("gs_shader_set_val", gain_s), 1u);
	gs_effect_update_params(effect);
	EXPECT_EQ(uploads("gs_shader_set_val", gain_s), 0u);

	// A different size is a change too.
	float wide[4] = {1, 1, 1, 1};
	// The value grows from 4 to 16 bytes although gain is declared as a single float: the size
	// comes from the caller and not from the declared type.
	gs_effect_set_val(gain, wide, sizeof(wide));
	EXPECT_EQ(gs_effect_get_val_size(gain), 16u);
	gs_effect_update_params(effect);
	EXPECT_EQ(calls("gs_shader_set_val(" + gain_s + ", ").size(), 1u);
	// The journal line ends with the byte count, which shows that the new size reached the shader.
	EXPECT_NE(calls("gs_shader_set_val(" + gain_s)[0].find(", 16)"), std::string::npos);

	gs_technique_end_pass(tech);
	gs_technique_end(tech);
}

TEST_F(EffectRuntime, TechniqueEndClearsEveryValue)
{
	gs_effect_set_float(gain, 2.0f);
	// The color is read as 0xAARRGGBB: alpha FF, red 00, green 00 and blue FF give {0, 0, 1, 1} in
	// r, g, b, a order.
	gs_effect_set_color(tint, 0xFF0000FF);
	float *c = (float *)gs_effect_get_val(tint);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0, 0, 1, 1}));
	bfree(c);

	gs_technique_begin(tech);
	EXPECT_EQ(gs_get_effect(), effect);
	EXPECT_EQ(gs_effect_get_current_technique(effect), tech);
	gs_technique_begin_pass(tech, 0);
	gs_technique_end_pass(tech);
	gs_technique_end(tech);

	EXPECT_EQ(gs_get_effect(), nullptr);
	EXPECT_EQ(gs_effect_get_current_technique(effect), nullptr);
	for (gs_eparam_t *p : {gain, tint, image}) {
		EXPECT_EQ(gs_effect_get_val(p), nullptr);
		EXPECT_EQ(gs_effect_get_val_size(p), 0u);
	}
	// Ending the technique drops current values but not defaults, so gain still has its 4 bytes to
	// go back to.
	EXPECT_EQ(gs_effect_get_default_val_size(gain), 4u);

	// Copies the default into the current value, which can then be read back as 0.5.
	gs_effect_set_default(gain);
	float *g = (float *)gs_effect_get_val(gain);
	EXPECT_EQ(*g, 0.5f);
	bfree(g);
}

TEST_F(EffectRuntime, SamplersAndTexturesFollowThePass)
{
	gs_sampler_desc desc = {};
	gs_samplerstate_t *sampler = gs_samplerstate_create(&desc);
	gs_effect_set_next_sampler(gain, sampler); // not a texture: ignored
	gs_effect_set_next_sampler(image, sampler);
	gs_effect_set_texture(image, nullptr);
	backend.clear_journal();

	gs_technique_begin(tech);
	gs_technique_begin_pass(tech, 0);
	EXPECT_EQ(uploads("gs_shader_set_next_sampler", image_s), 1u);
	// No value has changed since the pass began, yet the sampler is handed over again, unlike a
	// plain value.
	gs_effect_update_params(effect); // the sampler goes with every upload
	EXPECT_EQ(uploads("gs_shader_set_next_sampler", image_s), 1u);
	EXPECT_EQ(uploads("gs_shader_set_next_sampler", gain_s), 0u);

	gs_technique_end_pass(tech);
	EXPECT_EQ(uploads("gs_shader_set_texture", image_s), 1u); // unbound at pass end
	gs_technique_end(tech);

	gs_technique_begin(tech);
	gs_technique_begin_pass(tech, 1);
	// Searches without a parameter name, because this is pass 1 and image_s belongs to pass 0.
	EXPECT_EQ(calls("gs_shader_set_next_sampler").size(), 0u); // cleared by the end
	gs_technique_end_pass(tech);
	gs_technique_end(tech);
	gs_samplerstate_destroy(sampler);
}

TEST_F(EffectRuntime, PassIndexesAndNames)
{
	gs_technique_begin(tech);
	// The refusal comes before any shader is loaded, as the empty journal search below shows.
	EXPECT_FALSE(gs_technique_begin_pass(tech, 2));
	EXPECT_TRUE(calls("device_load_pixelshader").empty());
	EXPECT_FALSE(gs_technique_begin_pass_by_name(tech, "nope"));
	EXPECT_EQ(gs_technique_get_pass_by_idx(tech, 2), nullptr);
	// No pass was begun, so the technique ends without gs_technique_end_pass.
	gs_technique_end(tech);

	// These calls take null and do nothing, while the value getters and setters further down log
	// an error for it.
	EXPECT_EQ(gs_technique_begin(nullptr), 0u);
	EXPECT_FALSE(gs_technique_begin_pass(nullptr, 0));
	gs_technique_end_pass(nullptr);
	gs_technique_end(nullptr);
	EXPECT_EQ(gs_effect_get_num_params(nullptr), 0u);
	EXPECT_EQ(gs_effect_get_val(nullptr), nullptr);
	EXPECT_EQ(log.count(LOG_ERROR, "gs_effect_get_val: invalid param"), 1);
	gs_effect_set_float(nullptr, 1.0f);
	EXPECT_EQ(log.count(LOG_ERROR, "effect_setval_inline: invalid param"), 1);
	gs_effect_set_default(nullptr);
	// Setting a default passes through the same check as setting a value, so the running count
	// goes from 1 to 2.
	EXPECT_EQ(log.count(LOG_ERROR, "effect_setval_inline: invalid param"), 2);
	gs_effect_set_vec4(tint, nullptr);
	gs_effect_set_default(tint); // no default in the text
	// One count is for the null vector and one for the default that tint does not have.
	EXPECT_EQ(log.count(LOG_ERROR, "effect_setval_inline: invalid data"), 2);
}

TEST_F(EffectRuntime, LoopRunsEveryPassThenEnds)
{
	std::vector<bool> results;
	// The first two calls each leave a pass begun for the caller to draw in. The third closes the
	// last pass and the technique and returns false.
	for (int i = 0; i < 3; i++)
		results.push_back(gs_effect_loop(effect, "Draw"));
	EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
	EXPECT_EQ(gs_get_effect(), nullptr);
	EXPECT_EQ(calls("device_load_pixelshader").size(), 3u); // two passes and the unload

	// Idle again: a new loop may start, and one that is running refuses another effect.
	EXPECT_TRUE(gs_effect_loop(effect, "Draw"));
	gs_effect_t *other = create(kTwoPasses);
	ASSERT_NE(other, nullptr);
	EXPECT_FALSE(gs_effect_loop(other, "Draw"));
	EXPECT_EQ(log.count(LOG_WARNING, "gs_effect_loop: An effect is already active"), 1);
	// The running loop has to be finished first, or the next call would report the active effect
	// instead of the unknown technique.
	while (gs_effect_loop(effect, "Draw"))
		;
	EXPECT_FALSE(gs_effect_loop(other, "Missing"));
	EXPECT_EQ(log.count(LOG_WARNING, "gs_effect_loop: Technique 'Missing' not found."), 1);
	gs_effect_destroy(other);
}

} // namespace
