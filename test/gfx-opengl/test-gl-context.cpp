/* The EGL context layer on its own: headless contexts, frame-buffer configurations, and
 * clean failure when no context can be made. */
#include <gtest/gtest.h>

#include <cstdlib>

#include <glad/gl.h>

#include "gl-platform.h"
#include "log-capture.h"

namespace
{

/* Headless tests never reach an X server, even when the developer's shell has one. */
struct headless : ::testing::Test {
	void SetUp() override { unsetenv("DISPLAY"); }
};

EGLint config_attrib(EGLDisplay display, EGLConfig config, EGLint attrib)
{
	EGLint value = -1;
	eglGetConfigAttrib(display, config, attrib, &value);
	return value;
}

} // namespace

TEST_F(headless, PlatformMakesCurrentCoreContextOnHiddenSurface)
{
	struct gl_platform *plat = gl_platform_create(nullptr, 0);
	ASSERT_NE(plat, nullptr);
	EXPECT_TRUE(plat->surfaceless);
	EXPECT_EQ(plat->x_display, nullptr);
	EXPECT_EQ(eglGetCurrentContext(), plat->context);
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), plat->hidden);

	ASSERT_TRUE(gladLoadGL((GLADloadfunc)eglGetProcAddress));
	GLint major = 0, minor = 0, profile = 0;
	glGetIntegerv(GL_MAJOR_VERSION, &major);
	glGetIntegerv(GL_MINOR_VERSION, &minor);
	glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
	EXPECT_GE(major * 10 + minor, 33);
	EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);

	gl_platform_release_current(plat);
	EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
	ASSERT_TRUE(gl_platform_make_current(plat, nullptr));
	EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), plat->hidden);

	uint32_t w = 7, h = 7;
	gl_platform_client_size(plat, nullptr, &w, &h);
	EXPECT_EQ(w, 0u);
	EXPECT_EQ(h, 0u);

	gl_platform_destroy(plat);
	gl_platform_destroy(nullptr);
}

TEST_F(headless, TwoPlatformsLiveSideBySide)
{
	struct gl_platform *a = gl_platform_create(nullptr, 0);
	struct gl_platform *b = gl_platform_create(nullptr, 0);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_NE(a->context, b->context);
	gl_platform_destroy(b);
	/* The display is shared by the surfaceless platform: the first device stays usable. */
	EXPECT_TRUE(gl_platform_make_current(a, nullptr));
	gl_platform_destroy(a);
}

TEST_F(headless, PixelFormatsFollowColourAndDepthFormats)
{
	struct gl_platform *plat = gl_platform_create(nullptr, 0);
	ASSERT_NE(plat, nullptr);

	struct row {
		uint32_t color, zs;
		bool found;
		EGLint min_depth, max_depth, min_stencil, max_stencil;
	};
	const row rows[] = {
	    {3, 0, true, 0, 0, 0, 0},   {5, 0, true, 0, 0, 0, 0},   {3, 1, true, 16, 32, 0, 8},
	    {3, 2, true, 24, 32, 8, 8}, {3, 3, true, 0, 0, 0, 0},   {5, 4, true, 0, 0, 0, 0},
	    {4, 0, false, 0, 0, 0, 0},  {19, 2, false, 0, 0, 0, 0},
	};
	for (const row &r : rows) {
		SCOPED_TRACE(testing::Message() << "color " << r.color << " zs " << r.zs);
		LogCapture log;
		EGLConfig config =
		    gl_init_pixel_format(plat->display, r.color, r.zs, EGL_PBUFFER_BIT, 0);
		EXPECT_EQ(config != nullptr, r.found);
		if (!r.found) {
			EXPECT_TRUE(
			    log.has(LOG_ERROR, "gl_init_pixel_format: color format not supported"));
			continue;
		}
		EGLint depth = config_attrib(plat->display, config, EGL_DEPTH_SIZE);
		EGLint stencil = config_attrib(plat->display, config, EGL_STENCIL_SIZE);
		EXPECT_GE(depth, r.min_depth);
		EXPECT_LE(depth, r.max_depth);
		EXPECT_GE(stencil, r.min_stencil);
		EXPECT_LE(stencil, r.max_stencil);
		EXPECT_EQ(config_attrib(plat->display, config, EGL_RED_SIZE), 8);
	}
	gl_platform_destroy(plat);
}

TEST_F(headless, WindowWithoutXServerIsRefused)
{
	struct gl_platform *plat = gl_platform_create(nullptr, 0);
	ASSERT_NE(plat, nullptr);
	LogCapture log;
	EXPECT_EQ(gl_windowinfo_create(plat, 0x1234, 3, 0), nullptr);
	EXPECT_TRUE(log.has(LOG_ERROR, "Unable to get device context from window"));
	gl_platform_destroy(plat);
}

/* With no EGL driver to be found no context can be made: creation logs and returns null.
 * The driver list is read once per process, so this runs in a fresh child process. */
TEST(GLContextDeathTest, NoDriverFailsCleanly)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    unsetenv("DISPLAY");
		    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/none.json", 1);
		    setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
		    LogCapture log;
		    struct gl_platform *plat = gl_platform_create(nullptr, 0);
		    bool logged = log.has(LOG_ERROR, "gl_platform_create failed");
		    std::exit(plat == nullptr && logged ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
}
