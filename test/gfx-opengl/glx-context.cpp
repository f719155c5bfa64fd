/* The GLX side of the foreign-context tests (see glx-context.h). */
#include "glx-context.h"

#include <GL/glx.h>

bool glx_test_make(glx_test_context &glx, Display *display, unsigned long window)
{
	int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, None};
	XVisualInfo *visual = glXChooseVisual(display, DefaultScreen(display), attribs);
	if (!visual)
		return false;
	GLXContext context = glXCreateContext(display, visual, nullptr, True);
	// The visual is needed just to create the context, so it is freed before the result is checked
	// and both outcomes release it.
	XFree(visual);
	if (!context)
		return false;
	glx.display = display;
	glx.window = window;
	glx.context = context;
	return glXMakeCurrent(display, window, context) == True;
}

void *glx_test_current()
{
	return glXGetCurrentContext();
}

bool glx_test_is_texture(unsigned int name)
{
	return glIsTexture(name) == GL_TRUE;
}

void glx_test_destroy(glx_test_context &glx)
{
	if (!glx.context)
		return;
	// GLX puts off destroying a context that is still current, so it is released from this thread
	// first. Nulling the handle below makes a repeated call do nothing.
	if (glXGetCurrentContext() == glx.context)
		glXMakeCurrent(glx.display, None, nullptr);
	glXDestroyContext(glx.display, (GLXContext)glx.context);
	glx.context = nullptr;
}
