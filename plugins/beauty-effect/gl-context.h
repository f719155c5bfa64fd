/* GLContext: the effect engine's OpenGL ES context without a window, an EGL display with
 * a 1 x 1 pbuffer surface and an OpenGL ES 3 context (2 when 3 is refused).  The default
 * display is tried first; when it cannot be initialised (no X server here), Mesa's
 * surfaceless platform display takes its place.  Progress and failure texts go to standard
 * output, one per line.  Needs egl_library_load to have
 * succeeded.  Every call belongs to one thread, the engine's worker. */
#pragma once

#include <memory>

class GLContext
{
      public:
	/* Nothing is created until initGLContext. */
	GLContext();
	/* Releases what releaseGLContext would. */
	~GLContext();
	GLContext(const GLContext &) = delete;
	GLContext &operator=(const GLContext &) = delete;

	/* Opens the display, creates the pbuffer and the context, and checks that the
	 * context can be made current and released again.  True when all of it worked;
	 * false (nothing left current) otherwise, or when a context already exists
	 * ("u already have glContext, …" is printed and nothing changes).  After it, the
	 * context is current on no thread. */
	bool initGLContext();
	/* Makes the context current on the calling thread with its pbuffer.  False (and
	 * "MakeCurrent failed" printed) when there is no context or EGL refused. */
	bool makeCurrent();
	/* Releases the calling thread's current context; false as for makeCurrent. */
	bool doneCurrent();
	/* Destroys the context and the surface.  The display is terminated only when it is
	 * the default display, which this context opened: the surfaceless display is one per
	 * process and shared with the core's renderer. */
	void releaseGLContext();
	/* Makes one context attempt of the given OpenGL ES major version (3 or 2) on the
	 * open display: config, pbuffer surface, context.  On failure nothing of the
	 * attempt is left. */
	bool createContext(int version);

	/* True at construction; false once the default display failed and the surfaceless
	 * one is used.  The engine reads back through pixel-pack buffers only while true. */
	bool defaultDisplay = true;

      private:
	struct Private;
	std::unique_ptr<Private> d;
};

/* Test seam of GLContext (process-wide; set before the context is made). */
struct GLContextTestHooks {
	/* An OpenGL ES major version whose context creation is refused, 0 for none.  The
	 * refusal happens where a driver's would: after the surface, at eglCreateContext. */
	int refuseVersion = 0;
	/* When set, makeCurrent fails as if EGL refused. */
	bool failMakeCurrent = false;
	/* Called with every pbuffer surface made and the version of its attempt. */
	void (*surfaceCreated)(void *surface, int version) = nullptr;
};
GLContextTestHooks &gl_context_test_hooks();
