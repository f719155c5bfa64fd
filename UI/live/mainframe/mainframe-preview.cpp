/* The preview around the canvas widget: its drawing on the graphics thread (overflow,
 * black canvas, program picture, edit overlay), the canvas placement after a resize
 * (also split for a battle), the right-click menu and the preview lock.
 *
 * The interface thread publishes the placement as one record under m_placementMutex
 * (SetPreviewGeometry); DrawPreview copies that record once per frame, so a frame never
 * mixes the corner of one fit with the scale of another. */
#include "mainframe.h"
#include "models/item-transforms.h"
#include "seams/live-tools-seam.h"
#include "seams/room-panels-seam.h"

#include "basic-preview.h"
#include "qt-display.h"
#include "ui-locale.h"

#include <zub.h>
#include <graphics/graphics.h>
#include <graphics/effect.h>
#include <graphics/vec4.h>

#include <QAction>
#include <QCursor>
#include <QMenu>

#include <cstring>

namespace
{

/* Fills the current viewport's base-sized canvas with opaque black: the triangle strip
 * of the outline's five points covers the whole unit square. */
void DrawCanvasBackground(gs_vertbuffer_t *box, uint32_t baseCX, uint32_t baseCY)
{
	gs_effect_t *solid = zub_get_base_effect(ZUB_EFFECT_SOLID);
	gs_technique_t *technique = gs_effect_get_technique(solid, "Solid");
	vec4 black;
	vec4_set(&black, 0.0f, 0.0f, 0.0f, 1.0f);
	gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &black);

	gs_technique_begin(technique);
	gs_technique_begin_pass(technique, 0);
	gs_matrix_push();
	gs_matrix_identity();
	gs_matrix_scale3f((float)baseCX, (float)baseCY, 1.0f);
	gs_load_vertexbuffer(box);
	gs_draw(GS_TRISTRIP, 0, 0);
	gs_matrix_pop();
	gs_load_vertexbuffer(nullptr);
	gs_technique_end_pass(technique);
	gs_technique_end(technique);
}

/* The program picture into the canvas's viewport.  An 8-bit sRGB program picture on an
 * sRGB display is drawn as it is stored: decoding it for the scaling and encoding it again
 * nearly doubles what the software rasteriser spends on each preview pixel, for a picture
 * that differs only where the scaling mixes texels.  Other pictures and displays go
 * through the core's drawing, which tone-maps or scales them for the display.  Either way
 * the colour replaces what lies below and the alpha blends; false when there is no picture
 * yet. */
bool DrawProgramPicture(const zub_video_info &ovi)
{
	gs_texture_t *program = zub_get_main_texture();
	if (!program)
		return false;
	if (gs_get_color_space() != GS_CS_SRGB || gs_texture_get_color_format(program) != GS_RGBA ||
	    ovi.colorspace == VIDEO_CS_2100_PQ || ovi.colorspace == VIDEO_CS_2100_HLG) {
		zub_render_main_texture_src_color_only();
		return true;
	}
	gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
	const bool srgb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(false);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), program);
	gs_blend_state_push();
	gs_blend_function_separate(GS_BLEND_ONE, GS_BLEND_ZERO, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(program, 0, 0, 0);
	gs_blend_state_pop();
	gs_enable_framebuffer_srgb(srgb);
	return true;
}

QString UiText(const char *key)
{
	return QString::fromUtf8(LookupUiText(key));
}

} // namespace

void CMainFrame::OnPreviewDisplayCreated(ZUBQTDisplay *display)
{
	if (!display->GetDisplay())
		return;
	zub_display_add_draw_callback(display->GetDisplay(), DrawPreview, this);
	zub_video_info ovi;
	if (zub_get_video_info(&ovi))
		FitPreviewToBase((int)ovi.base_width, (int)ovi.base_height);
}

void CMainFrame::DrawPreview(void *data, uint32_t cx, uint32_t cy)
{
	auto *self = static_cast<CMainFrame *>(data);
	zub_video_info ovi;
	if (!zub_get_video_info(&ovi))
		return;

	const CanvasPlacement pl = self->GetCanvasPlacement();
	const int width = (int)(ovi.base_width * pl.canvasScale);
	const int height = (int)(ovi.base_height * pl.canvasScale);
	{
		std::lock_guard<std::mutex> lock(self->m_placementMutex);
		self->m_previewCX = width;
		self->m_previewCY = height;
	}
	const float ox = (float)pl.canvasOriginX, oy = (float)pl.canvasOriginY;

	gs_viewport_push();
	gs_projection_push();

	gs_ortho(-ox, (float)cx - ox, -oy, (float)cy - oy, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)cx, (int)cy);
	self->m_preview->DrawOverflowAreas();

	gs_ortho(0.0f, (float)ovi.base_width, 0.0f, (float)ovi.base_height, -100.0f, 100.0f);
	gs_set_viewport(pl.canvasOriginX, pl.canvasOriginY, width, height);
	/* The program picture covers the canvas and replaces its colour, so the black canvas
	 * is only drawn while there is no picture yet: filling it under the picture as well
	 * cost the software rasteriser a third of the preview. */
	if (!DrawProgramPicture(ovi) && self->m_box)
		DrawCanvasBackground(self->m_box, ovi.base_width, ovi.base_height);

	gs_ortho(-ox, (float)cx - ox, -oy, (float)cy - oy, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)cx, (int)cy);
	self->m_preview->DrawEditOverlay();

	gs_projection_pop();
	gs_viewport_pop();
}

void CMainFrame::OnPreviewResized()
{
	zub_video_info ovi;
	if (zub_get_video_info(&ovi)) {
		if (m_previewMode == 0) {
			FitPreviewToBase((int)ovi.base_width, (int)ovi.base_height);
		} else {
			const QSize preview = ScaledPixelSize(m_preview);
			const PkResize fit =
			    FitPreviewForPkResize((int)ovi.base_width, (int)ovi.base_height,
						  preview.width(), preview.height());
			SetPreviewGeometry(fit.geometry);
			m_pkRemoteRect = QRect(fit.remoteRect.x, fit.remoteRect.y,
					       fit.remoteRect.width, fit.remoteRect.height);
			emit signal_PreviewPkResized(m_pkRemoteRect);
		}
	}
	PlaceGiftBanner();
}

void CMainFrame::PlaceGiftBanner(bool show)
{
	/* Moves and resizes come before the preview exists. */
	QWidget *banner =
	    m_preview ? RoomPanelsSeamSlot::Get().GiftBannerWindow(m_giftTrayManager) : nullptr;
	if (!banner)
		return;
	int x = 0, y = 0;
	GiftBannerPosition(pos().x(), pos().y(), m_preview->pos().x(), m_preview->pos().y(),
			   GetCanvasPlacement().canvasOriginX, m_preview->height(),
			   banner->height(), x, y);
	banner->move(x, y);
	if (show)
		banner->show();
}

QMenu *CMainFrame::BuildPreviewMenu()
{
	auto *menu = new QMenu(this);
	const struct {
		const char *key; /* null: a separator */
		void (CMainFrame::*slot)();
	} entries[] = {
	    {"Remove", &CMainFrame::on_actionRemoveSource_triggered},
	    {"", nullptr}, /* the lock action */
	    {nullptr, nullptr},
	    {"Basic.MainMenu.Edit.Transform.FitToScreen",
	     &CMainFrame::on_actionFitToScreen_triggered},
	    {"Basic.MainMenu.Edit.Transform.StretchToScreen",
	     &CMainFrame::on_actionStretchToScreen_triggered},
	    {nullptr, nullptr},
	    {"Basic.MainMenu.Edit.Transform.VerticalCenter",
	     &CMainFrame::on_actionVerticalCenter_triggered},
	    {"Basic.MainMenu.Edit.Transform.HorizontalCenter",
	     &CMainFrame::on_actionHorizontalCenter_triggered},
	    {"Basic.MainMenu.Edit.Transform.FlipHorizontal",
	     &CMainFrame::on_actionFlipHorizontal_triggered},
	    {"Basic.MainMenu.Edit.Transform.FlipVertical",
	     &CMainFrame::on_actionFlipVertical_triggered},
	    {"Basic.MainMenu.Edit.Transform.Rotate90CW",
	     &CMainFrame::on_actionRotate90CW_triggered},
	    {nullptr, nullptr},
	    {"Basic.MainMenu.Edit.Order.MoveUp", &CMainFrame::on_actionMoveUp_triggered},
	    {"Basic.MainMenu.Edit.Order.MoveDown", &CMainFrame::on_actionMoveDown_triggered},
	    {"Basic.MainMenu.Edit.Order.MoveToTop", &CMainFrame::on_actionMoveToTop_triggered},
	    {"Basic.MainMenu.Edit.Order.MoveToBottom",
	     &CMainFrame::on_actionMoveToBottom_triggered},
	    {nullptr, nullptr},
	    {"Filters", static_cast<void (CMainFrame::*)()>(&CMainFrame::OpenFilters)},
	    {nullptr, nullptr},
	    {"Basic.MainMenu.Edit.Transform.ResetTransform",
	     &CMainFrame::on_actionResetTransform_triggered},
	};
	for (const auto &e : entries) {
		if (!e.key)
			menu->addSeparator();
		else if (!e.slot)
			menu->addAction(actionLockPreview);
		else
			menu->addAction(UiText(e.key), this, e.slot);
	}

	ZUBSceneItem item = GetSelectedSceneItem();
	const char *kind = item ? zub_source_get_id(zub_sceneitem_get_source(item)) : nullptr;
	if (kind && strcmp(kind, "dshow_input") == 0) {
		menu->addSeparator();
		menu->addAction(QString::fromUtf8("调整摄像头画质"), this,
				&CMainFrame::on_action_openCameraConfig_triggered);
	}
	return menu;
}

void CMainFrame::on_preview_customContextMenuRequested(QPoint)
{
	QMenu *menu = BuildPreviewMenu();
	menu->exec(QCursor::pos());
	delete menu;
}

void CMainFrame::on_actionLockPreview_triggered()
{
	if (!m_preview)
		return;
	m_preview->locked = !m_preview->locked;
	UpdateLockPreviewButton();
}

void CMainFrame::on_toggle_lockPreview()
{
	on_actionLockPreview_triggered();
}

void CMainFrame::UpdateLockPreviewButton()
{
	const bool locked = m_preview && m_preview->locked;
	if (m_lockButton)
		LiveToolsSeamSlot::Get().SetLiveButtonItem(
		    m_lockButton, QString::fromUtf8(locked ? "解除锁定" : "锁定预览"),
		    locked ? ":/UI/images/UI/lock.png" : ":/UI/images/UI/unlock.png");
	if (actionLockPreview)
		actionLockPreview->setChecked(locked);
}
