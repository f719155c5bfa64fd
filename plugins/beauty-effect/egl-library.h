/* EGL and OpenGL ES loaded at run time: Mesa's "libEGL.so.1" and "libGLESv2.so.2" (the
 * design's "libEGL.dll" and "libGLESv2.dll" beside the program) opened with dlopen, and
 * the entry points the effect engine and its context call, bound by name.  The SDK finds
 * whatever else it needs through egl_lookup and gles_lookup. */
#pragma once

#include <EGL/egl.h>
#include <GLES3/gl3.h>

/* The optional program-cache resize of displays that offer it (never offered by Mesa). */
typedef void(EGLAPIENTRYP egl_program_cache_resize_func)(EGLDisplay display, EGLint limit,
							 EGLint mode);

/* Entry points, typed after the Khronos declarations (the program never links them). */
struct EglApi {
#define EGL_API_FUNCS(X)                                                                           \
	X(eglGetDisplay)                                                                           \
	X(eglGetPlatformDisplay)                                                                   \
	X(eglInitialize)                                                                           \
	X(eglChooseConfig)                                                                         \
	X(eglCreatePbufferSurface)                                                                 \
	X(eglQueryString)                                                                          \
	X(eglCreateContext)                                                                        \
	X(eglGetError)                                                                             \
	X(eglMakeCurrent)                                                                          \
	X(eglDestroyContext)                                                                       \
	X(eglDestroySurface)                                                                       \
	X(eglTerminate)
#define GLES_API_FUNCS(X)                                                                          \
	X(glGenTextures)                                                                           \
	X(glBindTexture)                                                                           \
	X(glTexParameteri)                                                                         \
	X(glTexImage2D)                                                                            \
	X(glGenBuffers)                                                                            \
	X(glBindBuffer)                                                                            \
	X(glBufferData)                                                                            \
	X(glMapBufferRange)                                                                        \
	X(glUnmapBuffer)                                                                           \
	X(glReadPixels)                                                                            \
	X(glGetIntegerv)                                                                           \
	X(glGenFramebuffers)                                                                       \
	X(glBindFramebuffer)                                                                       \
	X(glFramebufferTexture2D)                                                                  \
	X(glDeleteFramebuffers)                                                                    \
	X(glDeleteBuffers)                                                                         \
	X(glDeleteTextures)
#define EGL_API_MEMBER(name) decltype(&::name) name = nullptr;
	EGL_API_FUNCS(EGL_API_MEMBER)
	GLES_API_FUNCS(EGL_API_MEMBER)
#undef EGL_API_MEMBER
	/* Null when the library has no such export. */
	egl_program_cache_resize_func eglProgramCacheResizeANGLE = nullptr;
};

/* The library names tried: "libEGL.so.1" and "libGLESv2.so.2", or the values of the
 * environment variables "TAVI_EFFECT_EGL" and "TAVI_EFFECT_GLES" (a bare name goes
 * through the system search order, a name with "/" is a path). */
const char *egl_library_name();
const char *gles_library_name();

/* Opens both libraries and binds every entry point of EglApi once per process; later
 * calls return the first success at once, and try again after a failure.  False when a
 * library is missing or lacks one of the entry points (the failure is logged by the
 * loader).  Any thread; calls are serialised. */
bool egl_library_load();

/* The bound entry points; every member is null until egl_library_load succeeded. */
const EglApi &egl_api();

/* Address of an EGL (resp. OpenGL ES) entry point in the loaded library, null when there
 * is none or nothing is loaded.  Handed to the effect SDK.  Any thread. */
void *egl_lookup(const char *name);
void *gles_lookup(const char *name);
