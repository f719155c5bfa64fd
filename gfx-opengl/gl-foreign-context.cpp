/* Other GL bindings of the process on a thread that enters the device.  The toolkit draws its
 * own OpenGL widgets (the web views among them) through GLX contexts, which it leaves
 * current on the interface thread after drawing.  With the vendor-neutral GL dispatch,
 * EGL refuses to make a context current on a thread where a GLX context is current
 * (EGL_BAD_ACCESS), and every GL call of the device would then reach the toolkit's context
 * instead: textures and buffers made by a video reset or a display's creation on that
 * thread would be names of the wrong context.  So the toolkit's binding is put aside while
 * the device's context is current on the thread and given back when the device leaves. */
#include "gl-platform.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "util/base.h"

namespace
{

typedef void *glx_context;
typedef unsigned long glx_drawable;

/* The GLX entry points, looked up only in a GLX library that the process already loaded:
 * without one no GLX context can be current, and loading it here would gain nothing. */
struct glx_entries {
	glx_context (*get_current_context)(void) = nullptr;
	Display *(*get_current_display)(void) = nullptr;
	glx_drawable (*get_current_drawable)(void) = nullptr;
	glx_drawable (*get_current_read_drawable)(void) = nullptr;
	int (*make_context_current)(Display *, glx_drawable, glx_drawable, glx_context) = nullptr;
};

template <typename T> void find(void *lib, const char *name, T &fn)
{
	fn = reinterpret_cast<T>(dlsym(lib, name));
}

/* Looked up again on each call until a GLX library is there: the toolkit loads it only
 * when it makes its first GL context, after the device may have been made. */
const glx_entries *glx()
{
	static glx_entries entries;
	static std::atomic<bool> ready{false};
	static std::mutex lookup;
	if (ready.load(std::memory_order_acquire))
		return &entries;
	std::lock_guard<std::mutex> lock(lookup);
	if (ready.load(std::memory_order_relaxed))
		return &entries;
	for (const char *name : {"libGLX.so.0", "libGL.so.1"}) {
		void *lib = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
		if (!lib)
			continue;
		find(lib, "glXGetCurrentContext", entries.get_current_context);
		find(lib, "glXGetCurrentDisplay", entries.get_current_display);
		find(lib, "glXGetCurrentDrawable", entries.get_current_drawable);
		find(lib, "glXGetCurrentReadDrawable", entries.get_current_read_drawable);
		find(lib, "glXMakeContextCurrent", entries.make_context_current);
		if (entries.get_current_context && entries.get_current_display &&
		    entries.get_current_drawable && entries.get_current_read_drawable &&
		    entries.make_context_current) {
			ready.store(true, std::memory_order_release);
			return &entries;
		}
	}
	return nullptr;
}

/* The binding put aside on this thread. */
struct foreign_binding {
	glx_context context = nullptr;
	Display *display = nullptr;
	glx_drawable draw = 0;
	glx_drawable read = 0;
};

thread_local foreign_binding put_aside;

} // namespace

extern "C" {

void gl_foreign_context_put_aside(void)
{
	if (put_aside.context)
		return;
	const glx_entries *g = glx();
	if (!g)
		return;
	glx_context context = g->get_current_context();
	if (!context)
		return;
	put_aside.context = context;
	put_aside.display = g->get_current_display();
	put_aside.draw = g->get_current_drawable();
	put_aside.read = g->get_current_read_drawable();
	if (!put_aside.display || !g->make_context_current(put_aside.display, 0, 0, nullptr)) {
		blog(LOG_ERROR, "The toolkit's GL context could not be released on this thread");
		put_aside = foreign_binding();
	}
}

void gl_foreign_context_give_back(void)
{
	if (!put_aside.context)
		return;
	const foreign_binding binding = put_aside;
	put_aside = foreign_binding();
	if (!glx()->make_context_current(binding.display, binding.draw, binding.read,
					 binding.context))
		blog(LOG_WARNING, "The toolkit's GL context could not be made current again");
}

} // extern "C"
