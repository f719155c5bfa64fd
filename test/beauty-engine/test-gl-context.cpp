/* GLContext on both displays: its texts in order, the surfaceless fallback, ES2 when ES3
 * is refused, the second start, make-current failures and which display a release
 * terminates. */
#include "engine-fixture.h"

#include <EGL/eglext.h>

#include <algorithm>

namespace
{

using ContextTest = DisplayRowTest;

std::vector<std::string> lines_of(const std::string &text)
{
	std::vector<std::string> lines;
	size_t pos = 0, end;
	while ((end = text.find('\n', pos)) != std::string::npos) {
		lines.push_back(text.substr(pos, end - pos));
		pos = end + 1;
	}
	return lines;
}

/* Runs f with standard output captured; the lines written. */
template <class F> std::vector<std::string> stdout_of(F &&f)
{
	testing::internal::CaptureStdout();
	f();
	return lines_of(testing::internal::GetCapturedStdout());
}

template <class T> T egl_func(const char *name)
{
	return reinterpret_cast<T>(egl_lookup(name));
}

/* The display of the context current on this thread. */
EGLDisplay current_display()
{
	return egl_func<PFNEGLGETCURRENTDISPLAYPROC>("eglGetCurrentDisplay")();
}

bool display_initialized(EGLDisplay display)
{
	return egl_func<PFNEGLQUERYSTRINGPROC>("eglQueryString")(display, EGL_VENDOR) != nullptr;
}

std::vector<std::pair<void *, int>> surfaces_made;

} // namespace

TEST_P(ContextTest, StartsWithItsTextsAndRefusesASecondStart)
{
	ASSERT_TRUE(egl_library_load());
	GLContext context;
	bool ok = false;
	const std::vector<std::string> lines = stdout_of([&] { ok = context.initGLContext(); });
	ASSERT_TRUE(ok);

	std::vector<std::string> expected;
	if (!default_display())
		expected = {"Unable to initialize EGL through eglGetDisplay",
			    "eglGetPlatformDisplay begin", "eglGetPlatformDisplay end",
			    "eglGetPlatformDisplay eglInitialize begin",
			    "eglGetPlatformDisplay eglInitialize end"};
	expected.insert(expected.end(), {"EGL init with version 1.5", "all configs is OK",
					 "Create ES3 Context Success", "initialize success!"});
	EXPECT_EQ(lines, expected);
	EXPECT_EQ(context.defaultDisplay, default_display());

	/* After the start the context is current nowhere; a task can take it. */
	EXPECT_EQ(egl_func<PFNEGLGETCURRENTCONTEXTPROC>("eglGetCurrentContext")(), EGL_NO_CONTEXT);
	EXPECT_EQ(stdout_of([&] { ok = context.initGLContext(); }),
		  std::vector<std::string>{
		      "u already have glContext, u need releaseGLContext before initGLContext"});
	EXPECT_FALSE(ok);
	ASSERT_TRUE(context.makeCurrent());
	EXPECT_NE(egl_func<PFNEGLGETCURRENTCONTEXTPROC>("eglGetCurrentContext")(), EGL_NO_CONTEXT);
	EXPECT_TRUE(context.doneCurrent());
}

TEST_P(ContextTest, RefusedEs3GivesEs2AndLeavesNoEs3Surface)
{
	ASSERT_TRUE(egl_library_load());
	surfaces_made.clear();
	gl_context_test_hooks().refuseVersion = 3;
	gl_context_test_hooks().surfaceCreated = [](void *surface, int version) {
		surfaces_made.emplace_back(surface, version);
	};
	GLContext context;
	bool ok = false;
	const std::vector<std::string> lines = stdout_of([&] { ok = context.initGLContext(); });
	ASSERT_TRUE(ok);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Create ES2 Context Success"), 1);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Create ES3 Context Success"), 0);
	EXPECT_EQ(lines.back(), "initialize success!");

	ASSERT_EQ(surfaces_made.size(), 2u);
	EXPECT_EQ(surfaces_made[0].second, 3);
	EXPECT_EQ(surfaces_made[1].second, 2);
	ASSERT_TRUE(context.makeCurrent());
	EGLDisplay display = current_display();
	auto query = egl_func<PFNEGLQUERYSURFACEPROC>("eglQuerySurface");
	EGLint width = 0;
	EXPECT_TRUE(query(display, surfaces_made[1].first, EGL_WIDTH, &width));
	EXPECT_EQ(width, 1);
	/* EGL's handles are addresses: the ES2 surface may take the freed ES3 one's, which
	 * shows the ES3 surface is gone just as well. */
	if (surfaces_made[0].first != surfaces_made[1].first) {
		EXPECT_FALSE(query(display, surfaces_made[0].first, EGL_WIDTH, &width))
		    << "the surface of the refused ES3 attempt is still alive";
		EXPECT_EQ(egl_func<PFNEGLGETERRORPROC>("eglGetError")(), EGL_BAD_SURFACE);
	}
	EXPECT_TRUE(context.doneCurrent());
}

TEST_P(ContextTest, MakeCurrentFailuresArePrinted)
{
	ASSERT_TRUE(egl_library_load());
	GLContext context;
	bool ok = true;
	/* Before any start there is nothing to make current. */
	EXPECT_EQ(stdout_of([&] { ok = context.makeCurrent(); }),
		  std::vector<std::string>{"MakeCurrent failed"});
	EXPECT_FALSE(ok);
	stdout_of([&] { ASSERT_TRUE(context.initGLContext()); });
	gl_context_test_hooks().failMakeCurrent = true;
	EXPECT_EQ(stdout_of([&] { ok = context.makeCurrent(); }),
		  std::vector<std::string>{"MakeCurrent failed"});
	EXPECT_FALSE(ok);
}

TEST_P(ContextTest, ReleaseTerminatesOnlyTheDefaultDisplay)
{
	ASSERT_TRUE(egl_library_load());
	GLContext context;
	stdout_of([&] { ASSERT_TRUE(context.initGLContext()); });
	ASSERT_TRUE(context.makeCurrent());
	EGLDisplay display = current_display();
	ASSERT_TRUE(context.doneCurrent());
	ASSERT_TRUE(display_initialized(display));

	context.releaseGLContext();
	/* The surfaceless display is shared with the core's renderer: it stays. */
	EXPECT_EQ(display_initialized(display), !default_display());
	/* Released means not started: a new start works. */
	bool ok = false;
	stdout_of([&] { ok = context.initGLContext(); });
	EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(Displays, ContextTest,
			 testing::Values(DisplayRow::Xvfb, DisplayRow::Surfaceless), row_name);
