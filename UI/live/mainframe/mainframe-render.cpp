/* The preview's drawing on the graphics thread: the overflow pass, the program picture
 * at the canvas placement of the last fit, and the edit overlay. */
#include "mainframe.h"

#include "basic-preview.h"

#include <zub.h>
#include <graphics/graphics.h>

#include <cmath>

// Draws one preview frame in three passes that share the canvas origin and scale fetched at the
// start. The overflow areas and the edit overlay use display pixels measured from the canvas
// origin; the program texture is drawn between them, so the overlay ends up on top.
void CMainFrame::RenderMain(void *data, uint32_t cx, uint32_t cy)
{
	auto *self = static_cast<CMainFrame *>(data);
	zub_video_info ovi;
	if (!zub_get_video_info(&ovi))
		return;

	const CanvasPlacement pl = self->GetCanvasPlacement();
	const int width = (int)std::lround(ovi.base_width * pl.canvasScale);
	const int height = (int)std::lround(ovi.base_height * pl.canvasScale);
	{
		std::lock_guard<std::mutex> lock(self->m_placementMutex);
		self->m_previewCX = width;
		self->m_previewCY = height;
	}
	const float ox = (float)pl.canvasOriginX, oy = (float)pl.canvasOriginY;

	gs_viewport_push();
	gs_projection_push();

	// Shifts the origin so that drawing at 0,0 lands on the canvas corner: with ox 100 and cx 800
	// the range is -100 to 700.
	gs_ortho(-ox, (float)cx - ox, -oy, (float)cy - oy, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)cx, (int)cy);
	self->m_preview->DrawOverflowAreas();

	gs_ortho(0.0f, (float)ovi.base_width, 0.0f, (float)ovi.base_height, -100.0f, 100.0f);
	gs_set_viewport(pl.canvasOriginX, pl.canvasOriginY, width, height);
	zub_render_main_texture_src_color_only();

	gs_ortho(-ox, (float)cx - ox, -oy, (float)cy - oy, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)cx, (int)cy);
	self->m_preview->DrawEditOverlay();

	gs_projection_pop();
	gs_viewport_pop();
}
