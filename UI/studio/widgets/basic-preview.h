/* ZUBBasicPreview: the main window's preview canvas.  A native display widget on which the
 * current scene is rendered and on which the host edits the scene's items with the mouse:
 * click, Ctrl-click and rubber-band selection, moving, resizing by eight handles, cropping
 * with Alt, snapping, space-bar panning and wheel zoom in fixed zoom.  It draws the
 * overflow and edit overlays when the main window's render callback asks, and shows a
 * small add-material panel while the scene is empty.
 *
 * The canvas reads its placement, current scene and unit-square buffer from the main
 * window's services (MainWindowServices, through ZUBApp); without a main window it edits
 * nothing.  Allocated with bmalloc (class operators), so it counts among the core's
 * allocations.
 *
 * Threads: every member runs on the interface thread except DrawOverflowAreas and
 * DrawEditOverlay (graphics thread, inside the graphics context).  hoverItems and
 * pressSelection are shared with the graphics thread and the source list rows: take
 * selectionMutex for every access. */
#pragma once

#include "main-window-services.h"
#include "preview-geometry.h"
#include "qt-display.h"
#include "zub-wrappers.h"

#include <graphics/matrix4.h>

#include <atomic>
#include <mutex>
#include <vector>

class QToolButton;

class ZUBBasicPreview : public ZUBQTDisplay
{
	Q_OBJECT

      public:
	ZUBBasicPreview(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
	~ZUBBasicPreview() override;

	static void *operator new(size_t size);
	static void operator delete(void *ptr);

	/* The main window's canvas, or null when there is no main window or it has none. */
	static ZUBBasicPreview *Current();

	/* Scales panOffset by factor / zoomFactor, then stores factor as zoomFactor. */
	void ApplyZoomFactor(float factor);

	/* Rescale the current scene's top-level unlocked items into (or out of) the main
	 * window's sub-layout described by record: bounds when both coordinates are non-zero,
	 * else scale; positions rounded. */
	void ScaleItemsIntoLayout(const LayoutScaleRecord &record);
	void ScaleItemsOutOfLayout(const LayoutScaleRecord &record);

	/* The overflow pass (before the scene) and the edit overlay (after it): graphics
	 * thread, inside the graphics context, with a projection in device pixels whose
	 * origin is the canvas origin. */
	void DrawOverflowAreas();
	void DrawEditOverlay();

	/* The snapping keys of [BasicWindow] in the global settings (defaults without an
	 * application object). */
	static preview::SnapSettings ReadSnapSettings();

	/* Read and written by the main window; the graphics thread reads them as it draws. */
	std::atomic<bool> locked{false};
	std::atomic<bool> fixedZoom{false};
	std::atomic<float> zoomFactor{1.0f};
	vec2 panOffset = {};

	/* Items under the pointer or inside the rubber band (no references held; compare,
	 * do not dereference, unless the item is found in the current scene).  Written by
	 * the canvas and the source list rows, read by the edit overlay. */
	std::vector<zub_sceneitem_t *> hoverItems;
	/* The selected top-level items when a modified press began (no references). */
	std::vector<zub_sceneitem_t *> pressSelection;
	std::mutex selectionMutex;

      public slots:
	/* Shows or hides the add-material panel and its two buttons together. */
	void ShowEmptyUI(bool bShow);

      protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void wheelEvent(QWheelEvent *event) override;
	void keyPressEvent(QKeyEvent *event) override;
	void keyReleaseEvent(QKeyEvent *event) override;
	void leaveEvent(QEvent *event) override;

      private:
	/* The main window's services, or null. */
	static MainWindowServices *Services();
	CanvasPlacement Placement() const;
	ZUBScene CurrentScene() const;
	vec2 PointerToCanvas(const QPoint &pos) const;

	/* Editing (preview-edit.cpp). */
	zub_sceneitem_t *ItemAt(const vec2 &pos, bool preferBelowSelected, ZUBScene &holder);
	std::vector<zub_sceneitem_t *> RubberBandItems(const vec2 &pos);
	bool SelectionAt(const vec2 &pos);
	void PickHandle(const vec2 &point, bool ignoreGroup);
	void ClickSelection(const vec2 &pos, bool ctrl);
	void UpdateHandleCursor();
	void MoveSelection(const vec2 &pos, bool ctrl);
	void ResizeItem(const vec2 &pos, Qt::KeyboardModifiers modifiers);
	void CropItem(const vec2 &pos);
	void ApplyRubberBand(Qt::KeyboardModifiers modifiers);
	void EndDrag();
	void BuildEmptyPanel();
	void ScaleItemsForLayout(const LayoutScaleRecord &record, bool into);

	/* Drawing (preview-draw.cpp). */
	void DrawItemFrame(zub_sceneitem_t *item, gs_vertbuffer_t *unitSquare);
	void DrawOverflowItem(zub_sceneitem_t *item, bool alwaysVisible, bool hiddenToo);

	zub_sceneitem_crop dragStartCrop = {};
	ZUBSceneItem dragGroup;
	ZUBSceneItem dragItem;
	uint32_t dragHandle = preview::kHandleNone;
	vec2 dragItemSize = {};
	matrix4 canvasToItem = {};
	matrix4 itemToCanvas = {};
	matrix4 groupInverse = {};
	gs_texture_t *overflowTexture = nullptr;
	gs_vertbuffer_t *rubberBandQuad = nullptr;
	vec2 pressPos = {};
	vec2 pointerPos = {};
	vec2 movedSoFar = {};
	vec2 panFrom = {};
	bool buttonDown = false;
	bool dragged = false;
	bool overSelection = false;
	bool cropping = false;
	bool panMode = false;
	bool rubberBand = false;
	int32_t zoomStep = 0;

	QWidget *emptyPanel = nullptr;
	QToolButton *addButton = nullptr;
	QToolButton *addLabelButton = nullptr;
};
