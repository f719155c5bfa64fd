/* A GLX context as the toolkit makes one for its OpenGL widgets, for tests that check how
 * the device behaves on a thread where such a context is current.  Kept apart from the
 * device's headers: the GLX header brings the system's GL header, the device's the loader's. */
#pragma once

typedef struct _XDisplay Display;

struct glx_test_context {
	Display *display = nullptr;
	unsigned long window = 0;
	void *context = nullptr;
};

/* Makes a GLX context on the window and makes it current on the calling thread; false when
 * the server offers no GLX visual. */
bool glx_test_make(glx_test_context &glx, Display *display, unsigned long window);
/* The GLX context current on the calling thread, or null. */
void *glx_test_current();
/* Names a texture in the current GLX context; true when it knows the name. */
bool glx_test_is_texture(unsigned int name);
/* Releases and destroys the context. */
void glx_test_destroy(glx_test_context &glx);
