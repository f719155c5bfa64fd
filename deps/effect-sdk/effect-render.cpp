/* The stand-in's shader passes.  Each pass draws one full-screen triangle into a texture;
 * every sample lands on a texel centre with nearest filtering, and the passes between
 * input and output keep single-precision floats, so the result is the per-texel formulas
 * in single precision rounded to 8 bits once, at the output (what the tests' CPU
 * reference computes).  Float render targets need OpenGL ES 3.2. */
#include "effect-render.h"

#include "util/base.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace effect_sdk
{

namespace
{

/* Entry points by name, typed after the Khronos declarations (never linked against). */
struct gles_table {
// One list drives both the members of the table and their binding in load_gles, so a function
// added here gets both.
#define GLES_FUNCS(X)                                                                              \
	X(glActiveTexture)                                                                         \
	X(glAttachShader)                                                                          \
	X(glBindAttribLocation)                                                                    \
	X(glBindBuffer)                                                                            \
	X(glBindFramebuffer)                                                                       \
	X(glBindTexture)                                                                           \
	X(glCheckFramebufferStatus)                                                                \
	X(glCompileShader)                                                                         \
	X(glCreateProgram)                                                                         \
	X(glCreateShader)                                                                          \
	X(glDeleteFramebuffers)                                                                    \
	X(glDeleteProgram)                                                                         \
	X(glDeleteShader)                                                                          \
	X(glDeleteTextures)                                                                        \
	X(glDisable)                                                                               \
	X(glDisableVertexAttribArray)                                                              \
	X(glDrawArrays)                                                                            \
	X(glEnableVertexAttribArray)                                                               \
	X(glFramebufferTexture2D)                                                                  \
	X(glGenFramebuffers)                                                                       \
	X(glGenTextures)                                                                           \
	X(glGetIntegerv)                                                                           \
	X(glGetProgramiv)                                                                          \
	X(glGetShaderInfoLog)                                                                      \
	X(glGetShaderiv)                                                                           \
	X(glGetTexParameteriv)                                                                     \
	X(glGetUniformLocation)                                                                    \
	X(glLinkProgram)                                                                           \
	X(glShaderSource)                                                                          \
	X(glTexImage2D)                                                                            \
	X(glTexParameteri)                                                                         \
	X(glUniform1f)                                                                             \
	X(glUniform1i)                                                                             \
	X(glUniform2f)                                                                             \
	X(glUniform3f)                                                                             \
	X(glUseProgram)                                                                            \
	X(glVertexAttribPointer)                                                                   \
	X(glViewport)
// The leading :: picks the global declaration over the member of the same name.
#define GLES_MEMBER(name) decltype(&::name) name = nullptr;
	GLES_FUNCS(GLES_MEMBER)
#undef GLES_MEMBER
	bool loaded = false;
};

// Shared by all renderers and empty until load_gles succeeds; process() and release() check loaded
// before they call through it.
gles_table gl;

const char *const vertex_source = "attribute vec2 pos;\n"
				  "void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";

/* Every fragment shader reads "src" at its own texel plus an offset in texels. */
const char *const fragment_head =
    "precision highp float;\n"
    "uniform sampler2D src;\n"
    "uniform vec2 size;\n"
    "vec4 at(vec2 off) { return texture2D(src, (gl_FragCoord.xy + off) / size); }\n";

// The order must match fragment_bodies, which is indexed by these values. PROG_COUNT sizes the
// arrays.
enum program_kind { PROG_COPY, PROG_BLUR, PROG_WHITEN, PROG_SHARPEN, PROG_TINT, PROG_COUNT };

// Each body follows fragment_head, which supplies src, size and at(). The blur averages alpha
// along with the colours; the others pass it through.
const char *const fragment_bodies[PROG_COUNT] = {
    /* copy */
    "void main() { gl_FragColor = at(vec2(0.0)); }\n",
    /* blur: a box of 2 RADIUS + 1 texels along dir, edges clamped; RADIUS is fixed per
     * program so the loop unrolls */
    "uniform vec2 dir;\n"
    "void main() {\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int i = -RADIUS; i <= RADIUS; i++)\n"
    "    sum += at(dir * float(i));\n"
    "  gl_FragColor = sum / float(2 * RADIUS + 1);\n"
    "}\n",
    /* whiten */
    "uniform float amount;\n"
    "void main() {\n"
    "  vec4 c = at(vec2(0.0));\n"
    "  gl_FragColor = vec4(c.rgb + (vec3(1.0) - c.rgb) * amount, c.a);\n"
    "}\n",
    /* unsharp mask: the picture plus amount times its difference from the blurred one */
    "uniform sampler2D blurred;\n"
    "uniform float amount;\n"
    "void main() {\n"
    "  vec4 c = at(vec2(0.0));\n"
    "  vec4 b = texture2D(blurred, gl_FragCoord.xy / size);\n"
    "  gl_FragColor = vec4(clamp(c.rgb + (c.rgb - b.rgb) * amount, 0.0, 1.0), c.a);\n"
    "}\n",
    /* tint: mix towards the picture scaled by the gains */
    "uniform vec3 gain;\n"
    "uniform float amount;\n"
    "void main() {\n"
    "  vec4 c = at(vec2(0.0));\n"
    "  vec3 t = clamp(c.rgb * gain, 0.0, 1.0);\n"
    "  gl_FragColor = vec4(c.rgb + (t - c.rgb) * amount, c.a);\n"
    "}\n",
};

// Returns 0 after logging the compiler's message, with the failed shader already deleted, so link
// has nothing to clean up for it.
GLuint compile(GLenum type, const std::string &source)
{
	GLuint shader = gl.glCreateShader(type);
	const char *text = source.c_str();
	gl.glShaderSource(shader, 1, &text, nullptr);
	gl.glCompileShader(shader);
	GLint ok = GL_FALSE;
	gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (!ok) {
		char info[512] = "";
		gl.glGetShaderInfoLog(shader, sizeof(info), nullptr, info);
		blog(LOG_ERROR, "effect-sdk stand-in: shader failed: %s", info);
		gl.glDeleteShader(shader);
		return 0;
	}
	return shader;
}

// Builds the fragment text from the RADIUS line, the common head and the body. Bodies that do not
// use RADIUS are linked with 0. Returns 0 if a shader or the link fails.
GLuint link(const char *body, int radius)
{
	GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
	GLuint fs = compile(GL_FRAGMENT_SHADER, "#define RADIUS " + std::to_string(radius) + "\n" +
						    fragment_head + body);
	GLuint program = 0;
	if (vs && fs) {
		program = gl.glCreateProgram();
		gl.glAttachShader(program, vs);
		gl.glAttachShader(program, fs);
		// Takes effect only at link time, so it must come before glLinkProgram. Location 0 is the
		// one process() feeds with the triangle.
		gl.glBindAttribLocation(program, 0, "pos");
		gl.glLinkProgram(program);
		GLint ok = GL_FALSE;
		gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
		if (!ok) {
			gl.glDeleteProgram(program);
			program = 0;
		}
	}
	// A shader attached to a program is only marked here and goes when the program does; one whose
	// partner failed to compile goes at once.
	if (vs)
		gl.glDeleteShader(vs);
	if (fs)
		gl.glDeleteShader(fs);
	return program;
}

/* One pass: reads result `src` (0 = the input texture), optionally result `aux`. */
struct pass {
	program_kind kind;
	int src;
	int aux = -1;
	float dir_x = 0.0f, dir_y = 0.0f;
	int radius = 0;
	float amount = 0.0f;
	std::array<float, 3> gain = {1.0f, 1.0f, 1.0f};
};

// Builds a chain in which last() names the newest result. Smooth 0.3 and sharp 0.5 alone give five
// passes: two blurs of radius 3 write results 1 and 2, two of radius 1 write 3 and 4, and the
// sharpen reads 2 and 4 and writes 5.
std::vector<pass> plan(const render_params &p)
{
	std::vector<pass> passes;
	auto last = [&passes]() { return (int)passes.size(); };
	if (int r = smooth_radius(p.smooth)) {
		// A box blur splits into a horizontal and a vertical pass: at radius 3 that is 7 + 7 reads
		// per texel where a single pass would need 49.
		passes.push_back({PROG_BLUR, last(), -1, 1.0f, 0.0f, r});
		passes.push_back({PROG_BLUR, last(), -1, 0.0f, 1.0f, r});
	}
	if (p.sharp > 0.0f) {
		// Kept before the two blurs move last() on, because the sharpen needs the unblurred
		// picture as well as the blurred one.
		const int picture = last();
		passes.push_back({PROG_BLUR, picture, -1, 1.0f, 0.0f, 1});
		passes.push_back({PROG_BLUR, last(), -1, 0.0f, 1.0f, 1});
		passes.push_back({PROG_SHARPEN, picture, last(), 0, 0, 0, p.sharp});
	}
	if (p.whiten > 0.0f)
		passes.push_back({PROG_WHITEN, last(), -1, 0, 0, 0, p.whiten});
	for (const render_params::tint &t : p.tints) {
		if (t.amount > 0.0f)
			passes.push_back({PROG_TINT, last(), -1, 0, 0, 0, t.amount, t.gain});
	}
	// With no effect active the input still has to reach the output, and process() relies on at
	// least one pass when it subtracts 1 from the count.
	if (passes.empty())
		passes.push_back({PROG_COPY, 0});
	return passes;
}

} // namespace

// Fills a local table and copies it to gl only when every name was found, so a failed load leaves
// an earlier table as it was. After the first missing name the other lookups are skipped; a null
// lookup fails without being called.
bool load_gles(bef_gl_lookup_func lookup)
{
	gles_table table;
	bool all = lookup != nullptr;
#define GLES_BIND(name)                                                                            \
	if (all) {                                                                                 \
		table.name = reinterpret_cast<decltype(table.name)>(lookup(#name));                \
		all = table.name != nullptr;                                                       \
	}
	GLES_FUNCS(GLES_BIND)
#undef GLES_BIND
	if (!all)
		return false;
	table.loaded = true;
	gl = table;
	return true;
}

bool gles_loaded()
{
	return gl.loaded;
}

// Rounds to whole texels: 0.04 gives 0 and so no blur, 0.25 gives 3, and 1.5 is held to 10, the
// last index of blur_programs.
int smooth_radius(float smooth)
{
	// The negated comparison also catches NaN.
	if (!(smooth > 0.0f))
		return 0;
	return std::min(10, (int)std::lround(smooth * 10.0f));
}

struct renderer::impl {
	GLuint programs[PROG_COUNT] = {}; /* the blur's slot stays empty */
	GLuint blur_programs[11] = {};    /* by radius, 1 to 10 */
	GLuint framebuffer = 0;
	/* Results between input and output, reused in turn: a pass reads the result before
	 * it and at most the one three before (the unsharp mask), so four never collide. */
	static constexpr size_t max_scratch = 4;
	std::vector<GLuint> scratch;
	int width = 0, height = 0;

	// Links only what is not linked yet, so after the first success this is a cheap check.
	// Programs that did link are kept when another one fails.
	bool ready_programs()
	{
		for (int i = 0; i < PROG_COUNT; i++) {
			if (i != PROG_BLUR && !programs[i] &&
			    !(programs[i] = link(fragment_bodies[i], 0)))
				return false;
		}
		return true;
	}

	void drop_scratch()
	{
		if (!scratch.empty())
			gl.glDeleteTextures((GLsizei)scratch.size(), scratch.data());
		scratch.clear();
	}

	// The set grows to count and shrinks only through a size change, so a shorter chain leaves
	// spare textures. Their contents start undefined, which does no harm because a pass covers its
	// whole target before a later one reads it.
	void ready_scratch(size_t count, int w, int h)
	{
		if (w != width || h != height)
			drop_scratch();
		width = w;
		height = h;
		while (scratch.size() < count) {
			GLuint tex = 0;
			gl.glGenTextures(1, &tex);
			gl.glBindTexture(GL_TEXTURE_2D, tex);
			gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT,
					nullptr);
			// The default minifying filter expects mipmaps, which these textures lack, and core ES
			// cannot filter 32-bit floats linearly. Without nearest filtering they would count as
			// incomplete.
			gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
			// Blur reads beyond the border then repeat the edge texel.
			gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
			gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
			scratch.push_back(tex);
		}
	}

	void attach(GLuint target)
	{
		gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
					  target, 0);
	}

	/* The pass's program; a blur's is made on first use of its radius.  0 on failure. */
	GLuint program_of(const pass &p)
	{
		if (p.kind != PROG_BLUR)
			return programs[p.kind];
		// A reference, so the linked program lands in the cache. A failed link leaves 0 there and
		// is tried again on the next use.
		GLuint &prog = blur_programs[p.radius];
		if (!prog)
			prog = link(fragment_bodies[PROG_BLUR], p.radius);
		return prog;
	}

	// Sets every uniform whatever the program: one it lacks has location -1, which the glUniform
	// calls ignore.
	void draw(const pass &p, GLuint prog, GLuint src, GLuint aux)
	{
		gl.glUseProgram(prog);
		gl.glActiveTexture(GL_TEXTURE0);
		gl.glBindTexture(GL_TEXTURE_2D, src);
		gl.glUniform1i(gl.glGetUniformLocation(prog, "src"), 0);
		gl.glUniform2f(gl.glGetUniformLocation(prog, "size"), (float)width, (float)height);
		if (aux) {
			gl.glActiveTexture(GL_TEXTURE1);
			gl.glBindTexture(GL_TEXTURE_2D, aux);
			gl.glUniform1i(gl.glGetUniformLocation(prog, "blurred"), 1);
			gl.glActiveTexture(GL_TEXTURE0);
		}
		gl.glUniform2f(gl.glGetUniformLocation(prog, "dir"), p.dir_x, p.dir_y);
		gl.glUniform1f(gl.glGetUniformLocation(prog, "amount"), p.amount);
		gl.glUniform3f(gl.glGetUniformLocation(prog, "gain"), p.gain[0], p.gain[1],
			       p.gain[2]);
		gl.glDrawArrays(GL_TRIANGLES, 0, 3);
		// Clears unit 1 so that aux is not still bound there when a later pass draws into the same
		// texture, and returns to unit 0, which the next bind expects.
		if (aux) {
			gl.glActiveTexture(GL_TEXTURE1);
			gl.glBindTexture(GL_TEXTURE_2D, 0);
			gl.glActiveTexture(GL_TEXTURE0);
		}
	}
};

renderer::renderer() : d(new impl) {}

// Makes no GL calls. The programs, textures and framebuffer go only through release(), which has
// to be called before.
renderer::~renderer() = default;

// Returns false without drawing if the functions are not loaded or a fixed program does not link.
// A failure in a later pass ends the loop but still runs the restoring code at the end.
bool renderer::process(unsigned input, unsigned output, int width, int height,
		       const render_params &params)
{
	if (!gl.loaded || !d->ready_programs())
		return false;
	const std::vector<pass> passes = plan(params);
	// The last pass writes to output, so n passes need n - 1 textures, and longer chains reuse the
	// four.
	d->ready_scratch(std::min(passes.size() - 1, impl::max_scratch), width, height);

	// Read before the binds below replace these values.
	GLint old_fbo = 0, old_program = 0, old_viewport[4] = {};
	gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old_fbo);
	gl.glGetIntegerv(GL_CURRENT_PROGRAM, &old_program);
	gl.glGetIntegerv(GL_VIEWPORT, old_viewport);
	if (!d->framebuffer)
		gl.glGenFramebuffers(1, &d->framebuffer);
	gl.glBindFramebuffer(GL_FRAMEBUFFER, d->framebuffer);
	gl.glViewport(0, 0, width, height);
	// Each of these could drop or alter fragments, and a pass has to write its exact values over
	// the whole target.
	gl.glDisable(GL_BLEND);
	gl.glDisable(GL_DEPTH_TEST);
	gl.glDisable(GL_SCISSOR_TEST);
	gl.glDisable(GL_STENCIL_TEST);
	gl.glDisable(GL_CULL_FACE);
	// With a buffer bound, the triangle pointer would be taken as an offset into it.
	gl.glBindBuffer(GL_ARRAY_BUFFER, 0);

	/* The engine's input texture filters linearly; a pass must read exact texels. */
	GLint input_min = GL_LINEAR, input_mag = GL_LINEAR;
	gl.glBindTexture(GL_TEXTURE_2D, input);
	gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &input_min);
	gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &input_mag);
	gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

	// Reaching out to 3 lets one triangle cover the whole square from -1 to 1; its long edge runs
	// through the corner (1, 1). GL reads the array at each draw, so it must stay alive until
	// then.
	static const GLfloat triangle[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
	gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangle);
	gl.glEnableVertexAttribArray(0);

	// In a chain of seven passes, result 5 goes to slot (5 - 1) % 4 = 0, replacing result 1, and
	// result 7 is the output itself.
	auto texture_of = [&](int result) -> GLuint {
		if (result == 0)
			return input;
		if (result == (int)passes.size())
			return output;
		return d->scratch[(size_t)(result - 1) % impl::max_scratch];
	};
	bool ok = true;
	for (size_t i = 0; i < passes.size() && ok; i++) {
		const pass &p = passes[i];
		// Attached before the completeness check below, which judges the current target.
		d->attach(texture_of((int)i + 1));
		const GLuint prog = d->program_of(p);
		ok = prog && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
		if (ok)
			d->draw(p, prog, texture_of(p.src), p.aux >= 0 ? texture_of(p.aux) : 0);
	}

	gl.glDisableVertexAttribArray(0);
	// Done while this framebuffer is still bound, so it does not stay attached to the caller's
	// output.
	gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
	// Filters belong to the texture object, so input has to be bound again to get its own back.
	gl.glBindTexture(GL_TEXTURE_2D, input);
	gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, input_min);
	gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, input_mag);
	gl.glBindTexture(GL_TEXTURE_2D, 0);
	gl.glUseProgram((GLuint)old_program);
	gl.glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)old_fbo);
	gl.glViewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
	return ok;
}

// Zeroes each name it deletes, so a second call deletes nothing and a later process() builds
// everything afresh. The context that owns the objects must be current.
void renderer::release()
{
	if (!gl.loaded)
		return;
	d->drop_scratch();
	auto drop = [](GLuint &prog) {
		if (prog)
			gl.glDeleteProgram(prog);
		prog = 0;
	};
	std::for_each(std::begin(d->programs), std::end(d->programs), drop);
	std::for_each(std::begin(d->blur_programs), std::end(d->blur_programs), drop);
	if (d->framebuffer)
		gl.glDeleteFramebuffers(1, &d->framebuffer);
	d->framebuffer = 0;
}

} // namespace effect_sdk
