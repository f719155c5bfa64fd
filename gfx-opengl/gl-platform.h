/* The GL context layer under the OpenGL device: one OpenGL 3.3 core context per device on
 * an EGL display, a hidden 1x1 pbuffer that stands for the device's own window, and EGL
 * window surfaces on X11 windows for swap chains.
 *
 * The display is the X server named by DISPLAY when one can be reached (so that swap chains
 * can draw into its windows), otherwise Mesa's surfaceless platform (headless rendering,
 * no swap chains).  When that X server goes away, the device goes on without it: its
 * connection's I/O error no longer ends the process, swap chains show nothing and report
 * no size, and the context stays current on the hidden surface.  All swap chains of a device share
 * its one context.  Only the thread that holds the graphics context calls into this layer. */
#pragma once

#include <glad/egl.h>
#include <stdbool.h>
#include <stdint.h>

#include <atomic>

typedef struct _XDisplay Display;

#ifdef __cplusplus
extern "C" {
#endif

struct gl_platform {
	EGLContext context;
	/* The hidden 1x1 surface the context is current on when no swap chain is. */
	EGLSurface hidden;
	EGLDisplay display;
	/* Our own connection to the X server, or null on the surfaceless platform. */
	Display *x_display;
	/* Set (by Xlib's exit handler, on whichever thread met it) once that connection is
	 * broken: nothing is shown or asked of it any more. */
	std::atomic<bool> x_lost;
	bool surfaceless;
	/* The hidden surface's draw buffer (GL_FRONT or GL_BACK). */
	unsigned int hidden_buffer;
};

/* One X11 window of a swap chain and its EGL surface. */
struct gl_windowinfo {
	unsigned long window;
	EGLSurface surface;
};

/* Makes the device's context and makes it current on the calling thread with the GL entry
 * points loaded; null after logging on failure (nothing is left allocated).  The adapter
 * index is not used. */
struct gl_platform *gl_platform_create(void *device, uint32_t adapter);
/* Releases the context, the hidden surface and the display; null is ignored. */
void gl_platform_destroy(struct gl_platform *plat);

/* Picks a frame-buffer configuration for a colour format (3 RGBA or 5 BGRA) and a depth
 * format (1: 16 bits, 2: 24 bits with 8 stencil bits, else none) that can back surfaces of
 * surface_type, preferring the X visual visual_id (0: any); null after logging when there
 * is none. */
EGLConfig gl_init_pixel_format(EGLDisplay display, uint32_t color_format, uint32_t zstencil_format,
			       EGLint surface_type, unsigned long visual_id);

/* Binds the X11 window (an XID) for a swap chain: checks it and makes its EGL surface with
 * a configuration for the formats.  Null after logging on failure. */
struct gl_windowinfo *gl_windowinfo_create(struct gl_platform *plat, unsigned long window,
					   uint32_t color_format, uint32_t zstencil_format);
void gl_windowinfo_destroy(struct gl_platform *plat, struct gl_windowinfo *wi);

/* eglMakeCurrent with the device's context on the window's surface, or on the hidden one
 * for a null window; false when EGL refused (the caller logs its own line).  A GL context
 * of another binding that is current on the calling thread (the toolkit's GLX context) is
 * put aside first, and given back by gl_platform_release_current. */
bool gl_platform_make_current(struct gl_platform *plat, struct gl_windowinfo *wi);
/* Makes no context of the device current on the calling thread and gives back the binding
 * that the first gl_platform_make_current on it put aside. */
void gl_platform_release_current(struct gl_platform *plat);
/* Shows the window's back buffer; false when EGL refused. */
bool gl_platform_swap(struct gl_platform *plat, struct gl_windowinfo *wi);
/* The window's current client size, 0 by 0 for a null window or when X cannot tell. */
void gl_platform_client_size(struct gl_platform *plat, struct gl_windowinfo *wi, uint32_t *width,
			     uint32_t *height);

/* The GL binding of another library that is current on the calling thread, if any, is
 * released and kept (once: a second call keeps the first); give_back makes it current
 * again.  Per thread; any thread. */
void gl_foreign_context_put_aside(void);
void gl_foreign_context_give_back(void);

#ifdef __cplusplus
}
#endif
