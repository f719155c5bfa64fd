/* GLContext over the run-time loaded EGL: display choice, config, pbuffer and context
 * creation with their texts, make-current and release. */
#include "gl-context.h"
#include "egl-library.h"

#include <util/base.h>

#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <vector>

/* The design's ANGLE names; Mesa offers neither extension. */
#define EGL_CONTEXT_PROGRAM_BINARY_CACHE_ENABLED_ANGLE 0x3459
#define EGL_PROGRAM_CACHE_RESIZE_ANGLE 0x3457

namespace
{

GLContextTestHooks hooks;

/* The texts of this context go to standard output, one per line. */
void say(const char *text)
{
	fputs(text, stdout);
	fputc('\n', stdout);
	// Flushed after each line, so the text appears at once even when standard output is a pipe and
	// therefore block buffered.
	fflush(stdout);
}

} // namespace

GLContextTestHooks &gl_context_test_hooks()
{
	return hooks;
}

// The EGL state of one GLContext. initialized turns true only after initGLContext has made the
// context current once and released it again. makeCurrent, doneCurrent and releaseGLContext pass
// the handles to EGL only while it is true.
struct GLContext::Private {
	bool initialized = false;
	int clientVersion = 2;
	EGLConfig config = nullptr;
	EGLSurface surface = EGL_NO_SURFACE;
	EGLContext context = EGL_NO_CONTEXT;
	EGLDisplay display = EGL_NO_DISPLAY;
	int pbufferWidth = 1, pbufferHeight = 1;
};

GLContext::GLContext() : d(new Private) {}

GLContext::~GLContext()
{
	releaseGLContext();
}

bool GLContext::initGLContext()
{
	// A second run would overwrite the live handles, and nothing could destroy the old context and
	// surface afterwards.
	if (d->initialized) {
		say("u already have glContext, u need releaseGLContext before initGLContext");
		return false;
	}
	const EglApi &egl = egl_api();
	if (!egl.eglGetDisplay)
		return false;
	d->display = egl.eglGetDisplay(EGL_DEFAULT_DISPLAY);
	if (d->display == EGL_NO_DISPLAY) {
		say("Unable to open connection to local windowing system");
		return false;
	}
	EGLint major = 0, minor = 0;
	if (!egl.eglInitialize(d->display, &major, &minor)) {
		say("Unable to initialize EGL through eglGetDisplay");
		// Cleared before the fallback is tried: releaseGLContext reads this flag to decide whether
		// the display may be terminated, and the surfaceless one must not be.
		defaultDisplay = false;
		say("eglGetPlatformDisplay begin");
		d->display = egl.eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
						       EGL_DEFAULT_DISPLAY, nullptr);
		say("eglGetPlatformDisplay end");
		say("eglGetPlatformDisplay eglInitialize begin");
		// The display is tested first, so eglInitialize is not called on EGL_NO_DISPLAY. On
		// failure the handle goes back to EGL_NO_DISPLAY.
		if (d->display == EGL_NO_DISPLAY ||
		    !egl.eglInitialize(d->display, &major, &minor)) {
			say("Unable to initialize EGL through eglGetPlatformDisplay");
			d->display = EGL_NO_DISPLAY;
			return false;
		}
		say("eglGetPlatformDisplay eglInitialize end");
	}
	char line[64];
	snprintf(line, sizeof(line), "EGL init with version %d.%d", major, minor);
	say(line);

	// The first version that succeeds wins. A failed attempt removes its own surface, so the try
	// with 2 starts on the same display with nothing left over from the try with 3.
	if (createContext(3)) {
		say("Create ES3 Context Success");
	} else if (createContext(2)) {
		say("Create ES2 Context Success");
	} else {
		d->display = EGL_NO_DISPLAY;
		say("Create ESX Context Failed");
		return false;
	}

	// A trial run: the context is bound to its pbuffer and unbound again. The unbind is tried only
	// after a successful bind, and both must succeed before initialized is set.
	bool released = false;
	const bool current = egl.eglMakeCurrent(d->display, d->surface, d->surface, d->context);
	if (current)
		released =
		    egl.eglMakeCurrent(d->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
	if (current && released) {
		d->initialized = true;
		say("initialize success!");
		return true;
	}
	say(current ? "MakeCurrent EGL_NO_CONTEXT failed" : "MakeCurrent failed");
	// initialized is still false here, so releaseGLContext would return without doing anything.
	// The context and surface have to be destroyed on the spot.
	egl.eglDestroyContext(d->display, d->context);
	egl.eglDestroySurface(d->display, d->surface);
	d->context = EGL_NO_CONTEXT;
	d->surface = EGL_NO_SURFACE;
	d->display = EGL_NO_DISPLAY;
	return false;
}

// Works in the order config, pbuffer, context, since each step needs the handle from the one
// before. Results go straight into d, where initGLContext picks them up for its trial bind.
// d->display must already be initialised.
bool GLContext::createContext(int version)
{
	const EglApi &egl = egl_api();
	d->clientVersion = version;
	const EGLint renderable = version == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
	/* A refused version asks for a context no driver makes, so the refusal takes the
	 * driver's own path. */
	const EGLint asked = hooks.refuseVersion == version ? 99 : version;
	// The list stays open, without EGL_NONE, because the program cache pair may still be appended
	// below.
	std::vector<EGLint> context_attribs = {EGL_CONTEXT_CLIENT_VERSION, asked};

	// EGL treats the colour, depth and stencil sizes as minimums, so the chosen config may have
	// more than 8 bits in any of them. The pbuffer bit is required for the surface made next.
	const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE,
					 renderable,
					 EGL_SURFACE_TYPE,
					 EGL_PBUFFER_BIT,
					 EGL_RED_SIZE,
					 8,
					 EGL_GREEN_SIZE,
					 8,
					 EGL_BLUE_SIZE,
					 8,
					 EGL_ALPHA_SIZE,
					 8,
					 EGL_DEPTH_SIZE,
					 8,
					 EGL_STENCIL_SIZE,
					 8,
					 EGL_NONE};
	EGLint count = 0;
	if (!egl.eglChooseConfig(d->display, config_attribs, &d->config, 1, &count)) {
		say("some config is wrong");
		return false;
	}
	say("all configs is OK");

	const EGLint surface_attribs[] = {EGL_WIDTH, d->pbufferWidth, EGL_HEIGHT, d->pbufferHeight,
					  EGL_NONE};
	d->surface = egl.eglCreatePbufferSurface(d->display, d->config, surface_attribs);
	if (d->surface == EGL_NO_SURFACE) {
		// eglGetError reports on the most recent EGL call of this thread, so it is read before any
		// other. An error outside these four prints just the general line below.
		switch (egl.eglGetError()) {
		case EGL_BAD_ALLOC:
			say("Not enough resources available");
			break;
		case EGL_BAD_CONFIG:
			say("provided EGLConfig is invalid");
			break;
		case EGL_BAD_MATCH:
			say("Check window and EGLConfig attributes");
			break;
		case EGL_BAD_PARAMETER:
			say("provided EGL_WIDTH and EGL_HEIGHT is invalid");
			break;
		default:
			break;
		}
		say("create surface failed");
		return false;
	}
	if (hooks.surfaceCreated)
		hooks.surfaceCreated(d->surface, version);

	const char *extensions = egl.eglQueryString(d->display, EGL_EXTENSIONS);
	// Both the extension name and the bound function are required before the cache is touched. On
	// other drivers the attribute list holds just the client version, since an unknown attribute
	// would make eglCreateContext fail. The limit 0xA00000 is 10 * 1024 * 1024.
	if (extensions && strstr(extensions, "EGL_ANGLE_program_cache_control") &&
	    egl.eglProgramCacheResizeANGLE) {
		context_attribs.push_back(EGL_CONTEXT_PROGRAM_BINARY_CACHE_ENABLED_ANGLE);
		context_attribs.push_back(EGL_TRUE);
		egl.eglProgramCacheResizeANGLE(d->display, 0xA00000,
					       EGL_PROGRAM_CACHE_RESIZE_ANGLE);
	}
	// EGL reads the list up to this terminator, so it has to be pushed after the optional pair.
	context_attribs.push_back(EGL_NONE);
	d->context =
	    egl.eglCreateContext(d->display, d->config, EGL_NO_CONTEXT, context_attribs.data());
	if (d->context == EGL_NO_CONTEXT) {
		// The error is read before eglDestroySurface, which would replace it with its own result.
		if (egl.eglGetError() == EGL_BAD_CONFIG)
			say("EGL_BAD_CONFIG");
		egl.eglDestroySurface(d->display, d->surface);
		d->surface = EGL_NO_SURFACE;
		return false;
	}
	return true;
}

bool GLContext::makeCurrent()
{
	const EglApi &egl = egl_api();
	// The tests run left to right: without an initialised context, or with the test hook set, EGL
	// is not called at all and the failure text is printed.
	if (d->initialized && !hooks.failMakeCurrent &&
	    egl.eglMakeCurrent(d->display, d->surface, d->surface, d->context))
		return true;
	say("MakeCurrent failed");
	return false;
}

bool GLContext::doneCurrent()
{
	const EglApi &egl = egl_api();
	// Unlike makeCurrent this ignores the failMakeCurrent hook, so a test can refuse binding while
	// unbinding still works. The failure text is the same for both.
	if (d->initialized &&
	    egl.eglMakeCurrent(d->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
		return true;
	say("MakeCurrent failed");
	return false;
}

void GLContext::releaseGLContext()
{
	// Makes the call repeatable: the destructor runs it again after an explicit release, and then
	// it must not touch EGL.
	if (!d->initialized)
		return;
	const EglApi &egl = egl_api();
	egl.eglDestroyContext(d->display, d->context);
	egl.eglDestroySurface(d->display, d->surface);
	if (defaultDisplay)
		egl.eglTerminate(d->display);
	d->context = EGL_NO_CONTEXT;
	d->surface = EGL_NO_SURFACE;
	d->display = EGL_NO_DISPLAY;
	d->initialized = false;
}
