/* The GL context layer over EGL: display choice, context creation, window surfaces on X11
 * windows, make-current and presentation. */
#include "gl-platform.h"

#include <X11/Xlib.h>
#include <glad/gl.h>

#include "util/base.h"
#include "util/bmem.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace
{

/* The X connections of our devices.  A broken connection reaches Xlib's I/O error handler,
 * process-wide, whose default (and the toolkit's) ends the process from whatever thread
 * met it.  For our own connections the handler returns instead, which Xlib allows once the
 * connection has an exit handler of its own: that handler marks the device's display lost,
 * and Xlib's calls on it return at once from then on.  Other connections go on to the
 * handler that was there before. */
std::mutex x_displays_mutex;
std::vector<Display *> x_displays;
XIOErrorHandler earlier_io_handler = nullptr;

int on_x_io_error(Display *display)
{
	{
		std::lock_guard<std::mutex> lock(x_displays_mutex);
		if (std::find(x_displays.begin(), x_displays.end(), display) != x_displays.end())
			return 0;
	}
	return earlier_io_handler(display);
}

void on_x_display_lost(Display *, void *data)
{
	auto plat = static_cast<struct gl_platform *>(data);
	if (plat && !plat->x_lost.exchange(true))
		blog(LOG_WARNING, "The graphics' X display connection is lost: nothing is shown on "
				  "it any more");
}

/* True once our X connection is known to be broken: marked by Xlib, or seen on its socket
 * (the server closed it).  Mesa draws windows through the same connection and, once that
 * connection has failed, spins for ever splitting an image for a server that takes none:
 * so nothing of a window surface (a swap, a flush by switching away from it, its
 * destruction) may reach Mesa after the loss.  Checked before each such call; a loss in
 * the middle of one is harmless, as Mesa took the server's limits before it. */
bool x_display_gone(struct gl_platform *plat)
{
	if (!plat->x_display || plat->x_lost)
		return plat->x_lost;
	struct pollfd socket = {ConnectionNumber(plat->x_display), POLLIN, 0};
	if (poll(&socket, 1, 0) <= 0)
		return false;
	bool gone = (socket.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
	if (!gone && (socket.revents & POLLIN)) {
		char byte;
		const ssize_t n = recv(socket.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
		gone =
		    n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
	}
	if (gone)
		on_x_display_lost(plat->x_display, plat);
	return gone;
}

/* The surface of a window is current on this thread. */
bool window_current(struct gl_platform *plat)
{
	const EGLSurface current = eglGetCurrentSurface(EGL_DRAW);
	return current != EGL_NO_SURFACE && current != plat->hidden;
}

void watch_x_display(struct gl_platform *plat)
{
	std::lock_guard<std::mutex> lock(x_displays_mutex);
	if (!earlier_io_handler)
		earlier_io_handler = XSetIOErrorHandler(on_x_io_error);
	XSetIOErrorExitHandler(plat->x_display, on_x_display_lost, plat);
	x_displays.push_back(plat->x_display);
}

void unwatch_x_display(Display *display)
{
	std::lock_guard<std::mutex> lock(x_displays_mutex);
	x_displays.erase(std::remove(x_displays.begin(), x_displays.end(), display),
			 x_displays.end());
}

/* Requests from the X server answer asynchronously; a bad window id would reach Xlib's
 * default error handler, which ends the process.  Calls that touch a window handed in by
 * the caller run under this trap instead.  Devices are made one at a time, so the handler
 * swap needs no lock. */
int x_error_code = 0;

int trap_x_error(Display *, XErrorEvent *event)
{
	x_error_code = event->error_code;
	return 0;
}

struct x_error_trap {
	Display *display;
	int (*old_handler)(Display *, XErrorEvent *);

	explicit x_error_trap(Display *d) : display(d)
	{
		XSync(display, False);
		x_error_code = 0;
		old_handler = XSetErrorHandler(trap_x_error);
	}
	/* True when no X error arrived since the trap was set. */
	bool ok()
	{
		XSync(display, False);
		return x_error_code == 0;
	}
	~x_error_trap()
	{
		XSync(display, False);
		XSetErrorHandler(old_handler);
	}
};

/* The default framebuffer's draw and read buffers are context state that GL fixes when
 * the context is first made current, on the single-buffered hidden surface.  Windows are
 * double-buffered: without this, draws would go to a front buffer that a swap never
 * shows.  Framebuffer bindings of render targets are left as they were. */
void select_default_buffers(GLenum buffer)
{
	if (!glDrawBuffer)
		return;
	GLint draw_fbo = 0, read_fbo = 0, current = 0;
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
	glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glGetIntegerv(GL_DRAW_BUFFER, &current);
	if ((GLenum)current != buffer) {
		glDrawBuffer(buffer);
		glReadBuffer(buffer);
	}
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)draw_fbo);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read_fbo);
}

unsigned long egl_error()
{
	return (unsigned long)eglGetError();
}

const EGLint ctx_attribs[] = {
    EGL_CONTEXT_OPENGL_PROFILE_MASK,
    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
    EGL_CONTEXT_MAJOR_VERSION,
    3,
    EGL_CONTEXT_MINOR_VERSION,
    3,
    EGL_NONE,
};

/* The X server of DISPLAY when EGL can draw on it, else Mesa's surfaceless platform. */
bool open_display(struct gl_platform *plat)
{
	if (GLAD_EGL_KHR_platform_x11 || GLAD_EGL_EXT_platform_x11) {
		plat->x_display = XOpenDisplay(nullptr);
		if (plat->x_display) {
			watch_x_display(plat);
			plat->display = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR,
								 plat->x_display, nullptr);
			if (plat->display != EGL_NO_DISPLAY)
				return true;
			unwatch_x_display(plat->x_display);
			XCloseDisplay(plat->x_display);
			plat->x_display = nullptr;
		}
	}

	if (GLAD_EGL_MESA_platform_surfaceless) {
		plat->display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA,
							 EGL_DEFAULT_DISPLAY, nullptr);
		plat->surfaceless = plat->display != EGL_NO_DISPLAY;
		return plat->surfaceless;
	}
	return false;
}

void close_display(struct gl_platform *plat)
{
	/* The surfaceless display is one per process and may serve other devices, so only
	 * the display of our own X connection is terminated. */
	/* A lost display is left as it is, its device gone from its exit handler: its end
	 * would reach Mesa's windows (see x_display_gone), and Mesa keeps using the
	 * connection until the process ends. */
	if (plat->x_display && x_display_gone(plat)) {
		XSetIOErrorExitHandler(plat->x_display, on_x_display_lost, nullptr);
		plat->display = EGL_NO_DISPLAY;
		plat->x_display = nullptr;
		return;
	}
	if (plat->display != EGL_NO_DISPLAY && plat->x_display)
		eglTerminate(plat->display);
	if (plat->x_display) {
		XCloseDisplay(plat->x_display);
		unwatch_x_display(plat->x_display);
	}
	plat->display = EGL_NO_DISPLAY;
	plat->x_display = nullptr;
}

void release_platform(struct gl_platform *plat)
{
	/* On a lost display the context and its surfaces stay (see x_display_gone). */
	if (!plat->x_display || !x_display_gone(plat)) {
		if (plat->context != EGL_NO_CONTEXT) {
			eglMakeCurrent(plat->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
				       EGL_NO_CONTEXT);
			eglDestroyContext(plat->display, plat->context);
		}
		gl_foreign_context_give_back();
		if (plat->hidden != EGL_NO_SURFACE)
			eglDestroySurface(plat->display, plat->hidden);
	}
	close_display(plat);
	bfree(plat);
}

bool init_platform(struct gl_platform *plat)
{
	/* The first load reads the client extensions, which say which platforms exist. */
	if (!gladLoaderLoadEGL(EGL_NO_DISPLAY)) {
		blog(LOG_ERROR, "Failed to load EGL entry functions.");
		return false;
	}
	if (!GLAD_EGL_EXT_platform_base) {
		blog(LOG_ERROR, "OpenGL extension %s is required", "EXT_platform_base");
		return false;
	}
	if (!open_display(plat)) {
		blog(LOG_ERROR, "eglGetPlatformDisplay failed, %lu", egl_error());
		return false;
	}

	EGLint major = 0, minor = 0;
	if (!eglInitialize(plat->display, &major, &minor)) {
		blog(LOG_ERROR, "eglInitialize failed, %lu", egl_error());
		return false;
	}
	if (!gladLoaderLoadEGL(plat->display)) {
		blog(LOG_ERROR, "Failed to load EGL entry functions.");
		return false;
	}
	if (!GLAD_EGL_VERSION_1_5 && !GLAD_EGL_KHR_create_context) {
		blog(LOG_ERROR, "OpenGL extension %s is required", "KHR_create_context");
		return false;
	}
	if (!eglBindAPI(EGL_OPENGL_API)) {
		blog(LOG_ERROR, "eglBindAPI failed, %lu", egl_error());
		return false;
	}

	EGLConfig config = gl_init_pixel_format(plat->display, 3, 0, EGL_PBUFFER_BIT, 0);
	if (!config)
		return false;

	const EGLint pbuffer_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
	plat->hidden = eglCreatePbufferSurface(plat->display, config, pbuffer_attribs);
	if (plat->hidden == EGL_NO_SURFACE) {
		blog(LOG_ERROR, "Failed to create dummy GL window, %lu", egl_error());
		return false;
	}

	/* A context without a configuration can be made current on any surface, so window
	 * surfaces of other formats share it; without the extension the formats must agree. */
	EGLConfig ctx_config = GLAD_EGL_KHR_no_config_context ? EGL_NO_CONFIG_KHR : config;
	plat->context = eglCreateContext(plat->display, ctx_config, EGL_NO_CONTEXT, ctx_attribs);
	if (plat->context == EGL_NO_CONTEXT) {
		blog(LOG_ERROR, "eglCreateContext failed, %lu", egl_error());
		return false;
	}

	gl_foreign_context_put_aside();
	if (!eglMakeCurrent(plat->display, plat->hidden, plat->hidden, plat->context)) {
		blog(LOG_ERROR, "eglMakeCurrent failed, eglGetError returned %lu", egl_error());
		eglDestroyContext(plat->display, plat->context);
		plat->context = EGL_NO_CONTEXT;
		return false;
	}

	if (!gladLoadGL((GLADloadfunc)eglGetProcAddress)) {
		blog(LOG_ERROR, "Failed to initialize OpenGL entry functions.");
		return false;
	}
	GLint hidden_buffer = GL_BACK;
	glGetIntegerv(GL_DRAW_BUFFER, &hidden_buffer);
	plat->hidden_buffer = (GLenum)hidden_buffer;
	return true;
}

} // namespace

extern "C" {

struct gl_platform *gl_platform_create(void *device, uint32_t adapter)
{
	(void)device;
	(void)adapter;

	auto plat = (struct gl_platform *)bzalloc(sizeof(struct gl_platform));
	plat->display = EGL_NO_DISPLAY;
	plat->context = EGL_NO_CONTEXT;
	plat->hidden = EGL_NO_SURFACE;

	if (!init_platform(plat)) {
		blog(LOG_ERROR, "gl_platform_create failed");
		release_platform(plat);
		return nullptr;
	}
	return plat;
}

void gl_platform_destroy(struct gl_platform *plat)
{
	if (plat)
		release_platform(plat);
}

EGLConfig gl_init_pixel_format(EGLDisplay display, uint32_t color_format, uint32_t zstencil_format,
			       EGLint surface_type, unsigned long visual_id)
{
	if (color_format != 3 && color_format != 5) {
		blog(LOG_ERROR, "gl_init_pixel_format: color format not supported");
		return nullptr;
	}

	EGLint depth_bits = 0, stencil_bits = 0;
	if (zstencil_format == 1) {
		depth_bits = 16;
	} else if (zstencil_format == 2) {
		depth_bits = 24;
		stencil_bits = 8;
	}

	const EGLint attribs[] = {
	    EGL_SURFACE_TYPE,
	    surface_type,
	    EGL_RENDERABLE_TYPE,
	    EGL_OPENGL_BIT,
	    EGL_COLOR_BUFFER_TYPE,
	    EGL_RGB_BUFFER,
	    EGL_RED_SIZE,
	    8,
	    EGL_GREEN_SIZE,
	    8,
	    EGL_BLUE_SIZE,
	    8,
	    EGL_DEPTH_SIZE,
	    depth_bits,
	    EGL_STENCIL_SIZE,
	    stencil_bits,
	    EGL_NONE,
	};
	/* EGL lists deeper colour first; 32-bit colour means exactly 8 bits per channel.  A
	 * window can only show a configuration of its own visual, so that one is preferred. */
	EGLConfig configs[64];
	EGLint count = 0;
	EGLConfig found = nullptr;
	if (eglChooseConfig(display, attribs, configs, 64, &count)) {
		for (EGLint i = 0; i < count; i++) {
			EGLint r = 0, g = 0, b = 0, visual = 0;
			eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
			eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
			eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
			eglGetConfigAttrib(display, configs[i], EGL_NATIVE_VISUAL_ID, &visual);
			if (r != 8 || g != 8 || b != 8)
				continue;
			if (!visual_id || (unsigned long)visual == visual_id)
				return configs[i];
			if (!found)
				found = configs[i];
		}
	}
	if (found)
		return found;
	blog(LOG_ERROR, "eglChooseConfig failed, %lu", egl_error());
	return nullptr;
}

struct gl_windowinfo *gl_windowinfo_create(struct gl_platform *plat, unsigned long window,
					   uint32_t color_format, uint32_t zstencil_format)
{
	if (!plat->x_display || x_display_gone(plat) || !window) {
		blog(LOG_ERROR, "Unable to get device context from window");
		return nullptr;
	}

	x_error_trap trap(plat->x_display);
	XWindowAttributes attrs;
	if (!XGetWindowAttributes(plat->x_display, (Window)window, &attrs) || !trap.ok()) {
		blog(LOG_ERROR, "Unable to get device context from window");
		return nullptr;
	}

	/* An unsupported colour format gives no configuration, which the surface creation
	 * then refuses, as a window of that format cannot be drawn to. */
	EGLConfig config = gl_init_pixel_format(plat->display, color_format, zstencil_format,
						EGL_WINDOW_BIT, XVisualIDFromVisual(attrs.visual));
	EGLSurface surface = EGL_NO_SURFACE;
	unsigned long error = EGL_BAD_CONFIG;
	if (config) {
		Window native = (Window)window;
		surface =
		    eglCreatePlatformWindowSurfaceEXT(plat->display, config, &native, nullptr);
		error = egl_error();
	}
	if (surface == EGL_NO_SURFACE || !trap.ok()) {
		blog(LOG_ERROR, "eglCreateWindowSurface failed, %lu", error);
		blog(LOG_ERROR, "gl_windowinfo_create failed");
		if (surface != EGL_NO_SURFACE)
			eglDestroySurface(plat->display, surface);
		return nullptr;
	}

	auto wi = (struct gl_windowinfo *)bzalloc(sizeof(struct gl_windowinfo));
	wi->window = window;
	wi->surface = surface;
	return wi;
}

void gl_windowinfo_destroy(struct gl_platform *plat, struct gl_windowinfo *wi)
{
	if (!wi)
		return;
	/* On a lost display the surface stays, current or not (see x_display_gone). */
	if (x_display_gone(plat)) {
		bfree(wi);
		return;
	}
	if (eglGetCurrentSurface(EGL_DRAW) == wi->surface)
		eglMakeCurrent(plat->display, plat->hidden, plat->hidden, plat->context);
	eglDestroySurface(plat->display, wi->surface);
	bfree(wi);
}

bool gl_platform_make_current(struct gl_platform *plat, struct gl_windowinfo *wi)
{
	gl_foreign_context_put_aside();
	/* A window of a lost display is drawn on no more: the hidden surface takes its
	 * place, so the device's draws go on harmlessly; but a window surface current here
	 * stays current, as switching away from it would reach Mesa (see x_display_gone). */
	const bool gone = x_display_gone(plat);
	if (gone && window_current(plat))
		return true;
	const bool window = wi && !gone;
	EGLSurface surface = window ? wi->surface : plat->hidden;
	if (!eglMakeCurrent(plat->display, surface, surface, plat->context))
		return false;
	select_default_buffers(window ? GL_BACK : plat->hidden_buffer);
	return true;
}

void gl_platform_release_current(struct gl_platform *plat)
{
	if (x_display_gone(plat) && window_current(plat))
		return; /* kept (see x_display_gone) */
	eglMakeCurrent(plat->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
	gl_foreign_context_give_back();
}

bool gl_platform_swap(struct gl_platform *plat, struct gl_windowinfo *wi)
{
	/* Nothing to show on a lost display, and nothing to report each frame. */
	if (x_display_gone(plat))
		return true;
	return eglSwapBuffers(plat->display, wi->surface) == EGL_TRUE;
}

void gl_platform_client_size(struct gl_platform *plat, struct gl_windowinfo *wi, uint32_t *width,
			     uint32_t *height)
{
	*width = 0;
	*height = 0;
	if (!wi || !plat->x_display || x_display_gone(plat))
		return;

	x_error_trap trap(plat->x_display);
	XWindowAttributes attrs;
	if (XGetWindowAttributes(plat->x_display, (Window)wi->window, &attrs) && trap.ok()) {
		*width = (uint32_t)attrs.width;
		*height = (uint32_t)attrs.height;
	}
}

} // extern "C"
