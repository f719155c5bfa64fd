/* The core's audio and video reset from the profile, with the OpenGL retry, and the
 * canvas fits that follow a reset (normal, battle, back from a battle). */
#include "mainframe.h"
#include "models/frame-rate.h"
#include "models/video-params.h"

#include "basic-preview.h"
#include "config-paths.h"
#include "zub-app.h"

#include <util/base.h>

#include <atomic>
#include <cstring>

// Both the renderer of the second attempt and the test for whether one is left: a first attempt
// that already used this module is not repeated.
static const char *const kOpenGLModule = "gfx-opengl.dll";

static std::atomic<CMainFrame::VideoResetCall> videoResetCall{nullptr};

void CMainFrame::SetVideoResetCall(VideoResetCall call)
{
	videoResetCall = call;
}

static int ResetCoreVideo(zub_video_info *ovi)
{
	// Loaded once into a local, so the null test and the call use the same pointer even when
	// SetVideoResetCall changes it in between.
	CMainFrame::VideoResetCall call = videoResetCall;
	return call ? call(ovi) : zub_reset_video(ovi);
}

bool CMainFrame::ResetAudio()
{
	ProfilerScope section("ZUBBasic::ResetAudio");
	const zub_audio_info ai = AudioInfoFromProfile(ProfileConfig());
	return zub_reset_audio(&ai);
}

void CMainFrame::GetConfiguredFps(uint32_t &num, uint32_t &den) const
{
	ReadConfiguredFps(ProfileConfig(), num, den);
}

int CMainFrame::GetFrameRate() const
{
	uint32_t num, den;
	GetConfiguredFps(num, den);
	return FrameRateOf(num, den);
}

int CMainFrame::ResetVideo(int mode)
{
	ProfilerScope section("ZUBBasic::ResetVideo");
	config_t *global = App()->GlobalConfig();
	const char *module = RendererModuleName(config_get_string(global, "Video", "Renderer"));

	zub_video_info ovi;
	FillVideoInfo(ProfileConfig(), global, module, ovi);

	int ret = ResetCoreVideo(&ovi);
	// Returned before the retry and before any fit, so the preview's placement stays as it was.
	if (ret == ZUB_VIDEO_CURRENTLY_ACTIVE) {
		blog(LOG_WARNING, "Tried to reset when already active");
		return ret;
	}
	if (ret != ZUB_VIDEO_SUCCESS) {
		if (strcmp(module, kOpenGLModule) == 0)
			return ret;
		blog(LOG_WARNING,
		     "Failed to initialize zub video (%d) with graphics_module='%s', retrying "
		     "with graphics_module='%s'",
		     ret, module, kOpenGLModule);
		// Only the module changes; sizes, rates and the rest of ovi go into the second attempt as
		// FillVideoInfo left them.
		ovi.graphics_module = kOpenGLModule;
		ret = ResetCoreVideo(&ovi);
		if (ret != ZUB_VIDEO_SUCCESS)
			return ret;
	}

	/* A success on the retry is fitted too, or the canvas stays at scale 1.0 until the
	 * preview is next resized. */
	const int baseCX = (int)ovi.base_width, baseCY = (int)ovi.base_height;
	// A mode other than 0, 1 or 2 leaves the placement alone and still reports success.
	if (mode == 0) {
		FitPreviewToBase(baseCX, baseCY);
	} else if (mode == 1) {
		FitPreviewForPk(baseCX, baseCY);
	} else if (mode == 2) {
		const QSize preview = PreviewPixelSize();
		const PreviewGeometry g =
		    FitWithMargin(baseCX, baseCY, preview.width(), preview.height(), 40);
		SetPreviewGeometry(g);
		// The record comes from m_pkLayout, which this branch does not touch, so it still
		// describes the last battle fit.
		m_preview->ScaleItemsIntoLayout(GetLayoutScaleRecord());
	}

	// Comes after the fit because the banner is placed beside the canvas.
	QMetaObject::invokeMethod(this, "ResetGiftTrayPos");
	return ZUB_VIDEO_SUCCESS;
}

QSize CMainFrame::PreviewPixelSize() const
{
	// Widget size in device pixels: 800 x 600 at a ratio of 1.5 gives 1200 x 900.
	return m_preview->size() * m_preview->devicePixelRatioF();
}

void CMainFrame::SetPreviewGeometry(const PreviewGeometry &geometry)
{
	// Origin, scale and ratio change under one lock, so GetCanvasPlacement never copies a new
	// origin with an old scale.
	std::lock_guard<std::mutex> lock(m_placementMutex);
	m_previewX = geometry.x;
	m_previewY = geometry.y;
	m_previewScale = geometry.scale;
	m_placement.canvasOriginX = geometry.x;
	m_placement.canvasOriginY = geometry.y;
	m_placement.canvasScale = geometry.scale;
	m_placement.pixelRatio = m_preview->devicePixelRatioF();
}

QSize CMainFrame::DrawnCanvasSize() const
{
	std::lock_guard<std::mutex> lock(m_placementMutex);
	return QSize(m_previewCX, m_previewCY);
}

void CMainFrame::FitPreviewToBase(int baseCX, int baseCY)
{
	const QSize preview = PreviewPixelSize();
	SetPreviewGeometry(FitWithMargin(baseCX, baseCY, preview.width(), preview.height(), 20));
}

void CMainFrame::FitPreviewForPk(int baseCX, int baseCY)
{
	const QSize preview = PreviewPixelSize();
	// Taken before SetPreviewGeometry overwrites these three members.
	const PreviewGeometry normal{m_previewX, m_previewY, m_previewScale};
	// DrawnCanvasSize releases m_placementMutex on return; SetPreviewGeometry locks it again, and
	// a std::mutex held across both would deadlock.
	const QSize drawn = DrawnCanvasSize();
	const PkFit fit = FitForPk(baseCX, baseCY, preview.width(), preview.height(), normal,
				   drawn.width(), drawn.height(), m_savedBaseCX, m_savedBaseCY);
	SetPreviewGeometry(fit.geometry);
	m_pkRemoteRect =
	    QRect(fit.remoteRect.x, fit.remoteRect.y, fit.remoteRect.width, fit.remoteRect.height);
	// Must be stored before ScaleItemsOutOfLayout below, since GetLayoutScaleRecord builds its
	// record from it; ResetVideo's mode 2 reads it again later.
	m_pkLayout = fit.layout;
	emit signal_PreviewPkResized(m_pkRemoteRect);
	m_preview->ScaleItemsOutOfLayout(GetLayoutScaleRecord());
}
