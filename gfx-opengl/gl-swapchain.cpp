/* Swap chains on X11 windows, entering and leaving the device's context, presentation and
 * the size queries of the current swap chain. */
#include "gl-subsystem.h"

namespace
{

// Binds the context to the current swap chain's window, or passes a null window when no swap chain
// is loaded. It logs the EGL error itself, and callers add a line that names their own entry
// point.
bool make_current(gs_device_t *device)
{
	struct gl_windowinfo *wi = device->cur_swap ? device->cur_swap->wi : nullptr;
	if (gl_platform_make_current(device->plat, wi))
		return true;
	// eglGetError clears the error as it reads it, so a second call here would no longer report
	// this failure.
	blog(LOG_ERROR, "eglMakeCurrent failed, eglGetError returned %lu",
	     (unsigned long)eglGetError());
	return false;
}

} // namespace

extern "C" {

// Asks the platform layer for the size rather than reading info.cx and info.cy, so the answer does
// not depend on device_resize. A null swap chain gives 0 by 0.
void gl_get_client_size(const gs_swapchain_t *swap, uint32_t *width, uint32_t *height)
{
	if (!swap) {
		*width = 0;
		*height = 0;
		return;
	}
	gl_platform_client_size(swap->device->plat, swap->wi, width, height);
}

// The new swap chain is not made current; device_load_swapchain has to do that. The init data is
// copied by value, and a null result means nothing is left for the caller to free.
gs_swapchain_t *device_swapchain_create(gs_device_t *device, const struct gs_init_data *info)
{
	auto swap = (gs_swapchain_t *)bzalloc(sizeof(gs_swapchain_t));
	swap->device = device;
	swap->info = *info;
	swap->wi = gl_windowinfo_create(device->plat, (unsigned long)(uintptr_t)info->window,
					(uint32_t)info->format, (uint32_t)info->zsformat);
	if (!swap->wi) {
		blog(LOG_ERROR, "device_swapchain_create (GL) failed");
		bfree(swap);
		return nullptr;
	}
	return swap;
}

void gs_swapchain_destroy(gs_swapchain_t *swapchain)
{
	if (!swapchain)
		return;
	gs_device_t *device = swapchain->device;
	// Unload while the window info still exists: this clears cur_swap and rebinds the context
	// without the window, so neither refers to memory freed below.
	if (device->cur_swap == swapchain)
		device_load_swapchain(device, nullptr);
	gl_windowinfo_destroy(device->plat, swapchain->wi);
	bfree(swapchain);
}

// Loading the swap chain that is already current does nothing. A null swap chain unloads the
// current one.
void device_load_swapchain(gs_device_t *device, gs_swapchain_t *swap)
{
	if (device->cur_swap == swap)
		return;
	// Set this first, because make_current reads the window from cur_swap. It keeps the new value
	// even if the bind fails.
	device->cur_swap = swap;
	if (!make_current(device))
		blog(LOG_ERROR, "device_load_swapchain (GL) failed");
}

void device_enter_context(gs_device_t *device)
{
	if (!make_current(device))
		blog(LOG_ERROR, "device_enter_context (GL) failed");
}

// cur_swap is left alone, so the next device_enter_context binds the same window again.
void device_leave_context(gs_device_t *device)
{
	gl_platform_release_current(device->plat);
}

void device_present(gs_device_t *device)
{
	/* Without a swap chain there is no window to show. */
	if (!device->cur_swap)
		return;
	if (!gl_platform_swap(device->plat, device->cur_swap->wi)) {
		blog(LOG_ERROR, "eglSwapBuffers failed, eglGetError returned %lu",
		     (unsigned long)eglGetError());
		blog(LOG_ERROR, "device_present (GL) failed");
	}
}

// Only records the size for the queries below; no GL or window call is made here.
void device_resize(gs_device_t *device, uint32_t cx, uint32_t cy)
{
	if (!device->cur_swap) {
		blog(LOG_WARNING, "device_resize (GL): No active swap");
		return;
	}
	device->cur_swap->info.cx = cx;
	device->cur_swap->info.cy = cy;
}

void device_get_size(const gs_device_t *device, uint32_t *cx, uint32_t *cy)
{
	if (!device->cur_swap) {
		blog(LOG_WARNING, "device_get_size (GL): No active swap");
		*cx = 0;
		*cy = 0;
		return;
	}
	*cx = device->cur_swap->info.cx;
	*cy = device->cur_swap->info.cy;
}

uint32_t device_get_width(const gs_device_t *device)
{
	if (!device->cur_swap) {
		blog(LOG_WARNING, "device_get_width (GL): No active swap");
		return 0;
	}
	return device->cur_swap->info.cx;
}

uint32_t device_get_height(const gs_device_t *device)
{
	if (!device->cur_swap) {
		blog(LOG_WARNING, "device_get_height (GL): No active swap");
		return 0;
	}
	return device->cur_swap->info.cy;
}

void device_update_color_space(gs_device_t *device)
{
	if (!device->cur_swap)
		blog(LOG_WARNING, "device_display_change (GL): No active swap");
}

} // extern "C"
