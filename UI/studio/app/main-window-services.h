/* The operations of the main window that the application shell and the studio widgets
 * call.  The main window implements this interface and hands itself to
 * ZUBApp::SetMainWindow; tests and the studio harness register their own.  Every operation
 * runs on the interface thread unless it says otherwise; the defaults answer as a main
 * window without that part would. */
#pragma once

#include "zub-wrappers.h"

#include <zub-source.h>
#include <graphics/graphics.h>
#include <util/config-file.h>

#include <atomic>
#include <cstdint>

class QWidget;
class ZUBBasicPreview;
struct DownloadThreadTask;

/* Where the preview draws the canvas: origin in device pixels of the preview, scale in
 * device pixels per canvas unit, and the preview's device pixel ratio. */
struct CanvasPlacement {
	int canvasOriginX = 0;
	int canvasOriginY = 0;
	float canvasScale = 1.0f;
	double pixelRatio = 1.0;
};

/* The main window's record for rescaling the scene into a sub-layout and back: target
 * scale, source scale, height factor and horizontal offset. */
struct LayoutScaleRecord {
	float targetScale = 1.0f;
	float sourceScale = 1.0f;
	float heightFactor = 1.0f;
	int32_t offsetX = 0;
};

class MainWindowServices
{
      public:
	virtual ~MainWindowServices() = default;

	/* Applies the screen-capture exclusion of [BasicWindow] "HideZUBWindowsFromCapture"
	 * to a top-level window that is being shown (projector windows excepted). */
	virtual void SetDisplayAffinity(QWidget *window) = 0;

	/* A new reference to the current scene's source; null when there is none.  Any
	 * thread (the preview's drawing passes ask from the graphics thread). */
	virtual zub_source_t *GetCurrentScene() { return nullptr; }
	/* The canvas placement of the last layout.  Any thread. */
	virtual CanvasPlacement GetCanvasPlacement() const { return CanvasPlacement(); }
	/* The unit-square vertex buffer (triangle strip (0,0), (1,0), (0,1), (1,1)) made in
	 * the graphics context; null before the window made it.  Graphics thread. */
	virtual gs_vertbuffer_t *UnitSquareBuffer() const { return nullptr; }
	/* The record filled before the window rescales items into or out of a layout. */
	virtual LayoutScaleRecord GetLayoutScaleRecord() const { return LayoutScaleRecord(); }
	/* The main window's preview canvas, null when it has none. */
	virtual ZUBBasicPreview *PreviewCanvas() const { return nullptr; }
	/* The open "basic.ini" of the current profile; null when none is open. */
	virtual config_t *GetProfileConfig() const { return nullptr; }
	/* Queues the deferred save of the scene collection (unless saving is deferred). */
	virtual void SaveProject() {}
	/* Nonzero while saving is switched off (loading, clearing a collection): removals
	 * are then not logged. */
	virtual int SavingDisabledCount() const { return 0; }
	/* Hands the record to the window's one DownloadThread (live/common/download-thread.h);
	 * true when queued.  Callers use it only while the window exists.  Any thread. */
	virtual bool AddDownloadTask(const DownloadThreadTask &) { return false; }
	/* The activated camera's beauty filter: a new strong reference from the window's
	 * weak member, null when there is none.  Any thread (the beauty settings ask from
	 * the graphics thread). */
	virtual ZUBSource GetBeautyFilter() const { return ZUBSource(); }

	/* The volumes (0-100) the RTC channel stays apply to the microphone and the
	 * playback: 0 while muted, else the stored level.  Any thread. */
	virtual int GetMicVolume() const { return 100; }
	virtual int GetPlaybackVolume() const { return 100; }
	/* The native window id of the PK view's remote video, 0 when there is none.  Any
	 * thread. */
	virtual unsigned long long GetPkVideoWinId() const { return 0; }

	/* The push controller's calls (UI/live/push/normal-video-mode.h).  PreviewToPk saves
	 * the canvas size and switches the studio's video to the battle layout; PreviewToNormal
	 * restores the saved size and the normal preview.  Interface thread: the controller's
	 * worker invokes them there and waits. */
	virtual void PreviewToPk() {}
	virtual void PreviewToNormal() {}
	/* The business type code of a link mode: 1 -> 111, 6 -> 112, 11 -> 254, 20 -> 255,
	 * 21 -> 117, 33 -> 121, any other -> 1.  Any thread. */
	virtual int GetPushTypeCode(int linkMode) const
	{
		switch (linkMode) {
		case 1:
			return 111;
		case 6:
			return 112;
		case 11:
			return 254;
		case 20:
			return 255;
		case 21:
			return 117;
		case 33:
			return 121;
		default:
			return 1;
		}
	}

	/* True from the start of a live stream until it stops.  Written also by the main
	 * window's work pool (the stop it queues); read anywhere. */
	std::atomic<bool> m_bStreaming{false};
};
