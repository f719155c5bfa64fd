/* The "window" list of the window and game capture types, and the instances' end. */
#include "capture-types.h"

#include "x11-windows.h"

#include <zub-module.h>

void AddWindowListProperty(zub_properties_t *props)
{
	zub_property_t *list = zub_properties_add_list(props, "window", module_text("Window"),
						       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	Display *display = XOpenDisplay(nullptr);
	if (!display)
		return;
	for (const X11Window &window : ListTopLevelWindows(display))
		zub_property_list_add_string(list, window.title.c_str(),
					     EncodeWindowValue(window).c_str());
	XCloseDisplay(display);
}

void DestroyCapture(void *data)
{
	delete static_cast<X11CaptureSource *>(data);
}
