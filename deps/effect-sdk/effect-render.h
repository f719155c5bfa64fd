/* The stand-in's drawing: OpenGL ES entry points found through the engine's look-up, and
 * the chain of small shader passes that turns the input texture into the output one. */
#pragma once

#include "effect-sdk.h"

#include <array>
#include <memory>
#include <vector>

namespace effect_sdk
{

/* Binds every OpenGL ES entry point the passes use; false when one is missing.  Called
 * from bef_effect_ai_load_glesv2_library_with_func; the table is process-wide. */
bool load_gles(bef_gl_lookup_func lookup);
/* True once load_gles succeeded. */
bool gles_loaded();

/* What the passes do, in this order; a value of 0 skips its pass. */
struct render_params {
	float smooth = 0.0f; /* box blur, radius round(smooth x 10), at most 10 */
	float sharp = 0.0f;  /* unsharp mask over a radius-1 box blur, amount = sharp */
	float whiten = 0.0f; /* mix towards white by whiten */
	struct tint {
		std::array<float, 3> gain;
		float amount;
	};
	std::vector<tint> tints; /* each: mix towards the channel gains by amount */
};

/* Radius of the smoothing blur for a "smooth" value. */
int smooth_radius(float smooth);

/* The OpenGL ES objects of one handle.  Every call needs the handle's context current. */
class renderer
{
      public:
	renderer();
	~renderer();
	renderer(const renderer &) = delete;
	renderer &operator=(const renderer &) = delete;

	/* Draws input into output (both width x height RGBA textures); false when the
	 * shaders or a framebuffer could not be made. */
	bool process(unsigned input, unsigned output, int width, int height,
		     const render_params &params);
	/* Deletes the objects (the context must be current). */
	void release();

      private:
	struct impl;
	std::unique_ptr<impl> d;
};

} // namespace effect_sdk
