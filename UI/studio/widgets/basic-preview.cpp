/* The preview canvas: construction with its add-material panel, the pointer, wheel and key
 * handlers, zoom and the layout rescaling.  Editing operations are in preview-edit.cpp,
 * the drawing passes in preview-draw.cpp. */
#include "basic-preview.h"

#include "zub-app.h"

#include <util/bmem.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace preview;

// Turns pointer, wheel and key events into edits of the current scene, and view changes into pan
// and zoom values. A press only records state: the start point, a grabbed handle and whether the
// point lies on the selection. The moves that follow decide from it between resizing or cropping,
// moving and a rubber band. The release applies a click or the band and resets the drag flags.
// Scene, services and placement are looked up afresh on use, each with an answer for a missing
// main window. The two lists shared with the graphics thread are changed under selectionMutex.
static void InitStudioResources()
{
	// The macro declares an external function, so it must be used outside any namespace; that is
	// why it has a global function of its own.
	Q_INIT_RESOURCE(studio_widgets);
}

// Paired with operator delete below: memory from bmalloc has to go back through bfree. The virtual
// destructor makes a delete through a QWidget pointer, as a Qt parent does with its children,
// reach the class's own operator as well.
void *ZUBBasicPreview::operator new(size_t size)
{
	return bmalloc(size);
}

void ZUBBasicPreview::operator delete(void *ptr)
{
	bfree(ptr);
}

ZUBBasicPreview::ZUBBasicPreview(QWidget *parent, Qt::WindowFlags flags)
    : ZUBQTDisplay(parent, flags)
{
	InitStudioResources();
	matrix4_identity(&canvasToItem);
	matrix4_identity(&itemToCanvas);
	matrix4_identity(&groupInverse);
	BuildEmptyPanel();
	vec2_zero(&panOffset);
	// Without tracking, Qt sends move events only while a button is held, and the hover item and
	// the handle cursor would not follow a free pointer.
	setMouseTracking(true);
}

ZUBBasicPreview::~ZUBBasicPreview()
{
	EndDrag();
	/* Drawing ends first: the drawing passes make and use the overflow texture and the
	 * rubber band on the graphics thread. */
	if (zub_initialized())
		zub_display_destroy(display);
	// Cleared in both cases, so that code running later in destruction, the base class included,
	// finds no stale pointer.
	display = nullptr;
	/* Both were made on the core's graphics device.  A core that has shut down took the
	 * device with it (and this display with its displays): nothing of it may be touched,
	 * whatever graphics context this thread is in. */
	if ((overflowTexture || rubberBandQuad) && zub_initialized()) {
		zub_enter_graphics();
		gs_texture_destroy(overflowTexture);
		gs_vertexbuffer_destroy(rubberBandQuad);
		zub_leave_graphics();
	}
	overflowTexture = nullptr;
	rubberBandQuad = nullptr;
}

void ZUBBasicPreview::BuildEmptyPanel()
{
	setAutoFillBackground(true);
	auto *outer = new QVBoxLayout(this);
	auto *top = new QHBoxLayout();
	top->setContentsMargins(0, 0, 0, 0);
	outer->addLayout(top);
	auto *middle = new QVBoxLayout();
	outer->addLayout(middle);

	emptyPanel = new QWidget(this);
	/* A window of its own above the display's: the core's swap chain then never draws
	 * over the panel. */
	emptyPanel->setAttribute(Qt::WA_NativeWindow);
	emptyPanel->setFixedSize(150, 250);
	emptyPanel->setAutoFillBackground(true);
	emptyPanel->setStyleSheet("background-color: rgb(0,0,0); border-radius: 0px;");
	middle->addWidget(emptyPanel, 0, Qt::AlignHCenter);

	auto *inner = new QVBoxLayout(emptyPanel);
	addButton = new QToolButton(emptyPanel);
	addButton->setFixedSize(80, 80);
	addButton->setCursor(Qt::PointingHandCursor);
	addButton->setStyleSheet(
	    "QToolButton{border:none;background:transparent;padding-left:10px;"
	    "padding-right:10px;image:url(:/UI/images/res/plus.15967232.svg);}");
	inner->addWidget(addButton, 0, Qt::AlignHCenter);

	addLabelButton = new QToolButton(emptyPanel);
	addLabelButton->setFixedSize(110, 20);
	addLabelButton->setText(QString::fromUtf8("添加直播素材"));
	addLabelButton->setCursor(Qt::PointingHandCursor);
	addLabelButton->setStyleSheet(QString::fromUtf8(
	    "QToolButton{padding-left:10px;padding-right:10px;font-family:\"微软雅黑\";"
	    "font-size:14px;font-weight:400;color:rgba(212,212,212,0.7);"
	    "background:transparent;border:none;}"));
	inner->addWidget(addLabelButton, 0, Qt::AlignHCenter);
	inner->addStretch();

	/* Connected by name: the main window (or whatever parent hosts the canvas) opens its
	 * add-source chooser.  A parent without the slot gets no connection. */
	QWidget *host = parentWidget();
	// The lookup compares normalized signatures, so the text must match the slot's name and empty
	// parameter list exactly. Renaming the slot in the host leaves both buttons without effect and
	// gives no build error.
	if (host && host->metaObject()->indexOfSlot("on_sources_manager_add_clicked()") >= 0) {
		connect(addButton, SIGNAL(clicked()), host, SLOT(on_sources_manager_add_clicked()));
		connect(addLabelButton, SIGNAL(clicked()), host,
			SLOT(on_sources_manager_add_clicked()));
	}
}

void ZUBBasicPreview::ShowEmptyUI(bool bShow)
{
	emptyPanel->setVisible(bShow);
	addButton->setVisible(bShow);
	addLabelButton->setVisible(bShow);
	update();
}

// Null when there is no application object or it has no main window; the callers here each test
// for it.
MainWindowServices *ZUBBasicPreview::Services()
{
	ZUBApp *app = App();
	return app ? app->MainWindow() : nullptr;
}

ZUBBasicPreview *ZUBBasicPreview::Current()
{
	MainWindowServices *services = Services();
	return services ? services->PreviewCanvas() : nullptr;
}

CanvasPlacement ZUBBasicPreview::Placement() const
{
	MainWindowServices *services = Services();
	return services ? services->GetCanvasPlacement() : CanvasPlacement();
}

ZUBScene ZUBBasicPreview::CurrentScene() const
{
	MainWindowServices *services = Services();
	ZUBSource source(services ? services->GetCurrentScene() : nullptr);
	// The returned handle is made while the local source handle still exists, so callers can go on
	// using the scene after this function has returned.
	return ZUBScene::Ref(zub_scene_from_source(source));
}

vec2 ZUBBasicPreview::PointerToCanvas(const QPoint &pos) const
{
	return WidgetToCanvas((float)pos.x(), (float)pos.y(), Placement());
}

SnapSettings ZUBBasicPreview::ReadSnapSettings()
{
	SnapSettings settings;
	ZUBApp *app = App();
	config_t *config = app ? app->GlobalConfig() : nullptr;
	if (!config)
		return settings;
	settings.enabled = config_get_bool(config, "BasicWindow", "SnappingEnabled");
	settings.screen = config_get_bool(config, "BasicWindow", "ScreenSnapping");
	settings.center = config_get_bool(config, "BasicWindow", "CenterSnapping");
	settings.source = config_get_bool(config, "BasicWindow", "SourceSnapping");
	settings.distance = config_get_double(config, "BasicWindow", "SnapDistance");
	return settings;
}

void ZUBBasicPreview::ApplyZoomFactor(float factor)
{
	// Runs before the new factor is stored, because it divides by the old one. Going from zoom 1
	// to 2 turns an offset of (40, -20) into (80, -40).
	vec2_mulf(&panOffset, &panOffset, factor / zoomFactor);
	zoomFactor = factor;
}

void ZUBBasicPreview::mousePressEvent(QMouseEvent *event)
{
	// Tested before locked, so a locked canvas can still be panned. Returning here leaves
	// buttonDown false, and the release then selects nothing.
	if (panMode && fixedZoom && event->button() == Qt::LeftButton) {
		setCursor(Qt::ClosedHandCursor);
		vec2_set(&panFrom, (float)event->x(), (float)event->y());
		return;
	}
	if (event->button() == Qt::RightButton) {
		panMode = false;
		setCursor(Qt::ArrowCursor);
	}
	if (locked) {
		QWidget::mousePressEvent(event);
		return;
	}

	const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
	const CanvasPlacement pl = Placement();
	const float r = (float)pl.pixelRatio;
	vec2 point;
	// Event positions are in widget units and the canvas origin in device pixels, hence the
	// division by the pixel ratio. With an origin of 100, a ratio of 2 and the pointer at 150, the
	// point is 150 - 50 = 100.
	vec2_set(&point, (float)event->x() - pl.canvasOriginX / r,
		 (float)event->y() - pl.canvasOriginY / r);
	QWidget::mousePressEvent(event);

	if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
		return;
	// A right press still goes through the handle and selection tests below, but without
	// buttonDown the moves start no drag and the release does nothing.
	if (event->button() == Qt::LeftButton)
		buttonDown = true;

	// Alt is sampled at the press: the move handler looks at this flag, not at the key, when it
	// chooses between cropping and resizing.
	if (modifiers & Qt::AltModifier)
		cropping = true;
	// Gathered without holding selectionMutex and then handed over in one move, so the graphics
	// thread does not wait for the enumeration. Without a modifier the list stays empty and
	// replaces that of the previous press.
	std::vector<zub_sceneitem_t *> selected;
	if (modifiers & (Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier)) {
		ZUBScene scene = CurrentScene();
		zub_scene_enum_items(
		    scene,
		    [](zub_scene_t *, zub_sceneitem_t *item, void *param) {
			    if (zub_sceneitem_selected(item))
				    static_cast<std::vector<zub_sceneitem_t *> *>(param)->push_back(
					item);
			    return true;
		    },
		    &selected);
	}
	{
		std::lock_guard<std::mutex> lock(selectionMutex);
		pressSelection = std::move(selected);
	}

	PickHandle(point, false);

	// Widget units per canvas unit. With a canvas scale of 0.5 and a pixel ratio of 2, k is 0.25,
	// so a point at 100 becomes canvas position 400.
	const float k = pl.canvasScale / r;
	vec2_set(&pressPos, std::round(point.x / k), std::round(point.y / k));
	overSelection = SelectionAt(pressPos);
	vec2_zero(&movedSoFar);
	pointerPos = pressPos;
}

void ZUBBasicPreview::mouseMoveEvent(QMouseEvent *event)
{
	// An exact comparison: holding a second button along with the left one stops the panning.
	if (panMode && event->buttons() == Qt::LeftButton) {
		panOffset.x += (float)event->x() - panFrom.x;
		panOffset.y += (float)event->y() - panFrom.y;
		// The start point moves along, so each event adds only its own step. A press at x 10
		// followed by moves to 15 and 25 adds 5 and then 10, 15 in all.
		vec2_set(&panFrom, (float)event->x(), (float)event->y());
		emit DisplayResized();
		return;
	}
	if (locked)
		return;

	const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
	vec2 pos = PointerToCanvas(event->pos());

	if (buttonDown) {
		// First move of a press that hit neither a handle nor the selection: the item there is
		// clicked first, so that one gesture can select and move it. If the point is still not on
		// the selection, the drag becomes a rubber band.
		if (!dragged && !overSelection && dragHandle == kHandleNone) {
			ClickSelection(pressPos, modifiers & Qt::ControlModifier);
			overSelection = SelectionAt(pressPos);
		}
		vec2_set(&pos, std::round(pos.x), std::round(pos.y));

		if (dragHandle != kHandleNone) {
			// Leaves before dragged is set, so a pull at a locked item's handle still ends as a
			// click on release.
			if (zub_sceneitem_locked(dragItem))
				return;
			rubberBand = false;
			// An item inside a group is edited in the group's coordinates, so the canvas position
			// goes through the group's inverse first.
			if (dragGroup) {
				vec3 p, mapped;
				vec3_set(&p, pos.x, pos.y, 0.0f);
				vec3_transform(&mapped, &p, &groupInverse);
				vec2_set(&pos, mapped.x, mapped.y);
			}
			if (cropping)
				CropItem(pos);
			else
				ResizeItem(pos, modifiers);
		} else if (overSelection) {
			if (cursor().shape() != Qt::SizeAllCursor)
				setCursor(Qt::SizeAllCursor);
			rubberBand = false;
			MoveSelection(pos, modifiers & Qt::ControlModifier);
		} else {
			rubberBand = true;
			if (!dragged)
				ClickSelection(pressPos, false);
			if (cursor().shape() != Qt::CrossCursor)
				setCursor(Qt::CrossCursor);
			// Collected before the lock is taken, which then covers only the handover to the
			// graphics thread.
			std::vector<zub_sceneitem_t *> touched = RubberBandItems(pos);
			std::lock_guard<std::mutex> lock(selectionMutex);
			hoverItems = std::move(touched);
		}
		dragged = true;
		pointerPos = pos;
		return;
	}

	ZUBScene holder;
	zub_sceneitem_t *item = ItemAt(pos, true, holder);
	{
		std::lock_guard<std::mutex> lock(selectionMutex);
		// Leaves exactly one entry, even when item is null, so readers of hoverItems must expect a
		// null pointer in it.
		hoverItems.assign(1, item);
	}
	if (!dragged) {
		pointerPos = pos;
		const CanvasPlacement pl = Placement();
		const float r = (float)pl.pixelRatio;
		// While hovering, pressPos holds widget units from the canvas origin, the form PickHandle
		// takes. The next press overwrites it with canvas coordinates.
		vec2_set(&pressPos, (float)event->x() - pl.canvasOriginX / r,
			 (float)event->y() - pl.canvasOriginY / r);
		PickHandle(pressPos, true);
		UpdateHandleCursor();
	}
}

void ZUBBasicPreview::mouseReleaseEvent(QMouseEvent *event)
{
	if (panMode)
		setCursor(Qt::OpenHandCursor);
	if (locked) {
		QWidget::mouseReleaseEvent(event);
		return;
	}
	// Reached after a pan or a right click, neither of which set buttonDown; there is no gesture
	// to finish.
	if (!buttonDown)
		return;

	const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
	const vec2 pos = PointerToCanvas(event->pos());
	if (!dragged)
		ClickSelection(pos, modifiers & Qt::ControlModifier);
	// Has to come before the resets below, while the hover list and the press selection still hold
	// the values of this drag.
	if (rubberBand)
		ApplyRubberBand(modifiers);

	EndDrag();
	buttonDown = false;
	dragged = false;
	cropping = false;
	rubberBand = false;
	unsetCursor();

	ZUBScene holder;
	zub_sceneitem_t *item = ItemAt(pos, true, holder);
	// Held to the end of the function, so the graphics thread sees both lists change together.
	std::lock_guard<std::mutex> lock(selectionMutex);
	hoverItems.assign(1, item);
	pressSelection.clear();
}

void ZUBBasicPreview::wheelEvent(QWheelEvent *event)
{
	const int delta = event->angleDelta().y();
	if (panMode && fixedZoom && delta != 0) {
		zoomStep += delta > 0 ? 1 : -1;
		// Computed from the step count, not by multiplying the old factor, so rounding errors do
		// not build up: step 0 is factor 1, and one step in and one out return to it. Only the
		// sign of delta counts, so a large turn is still one step.
		const float factor = (float)std::pow(kWheelZoomBase, zoomStep);
		vec2_mulf(&panOffset, &panOffset, factor / zoomFactor);
		zoomFactor = factor;
		emit DisplayResized();
	}
	QWidget::wheelEvent(event);
}

void ZUBBasicPreview::keyPressEvent(QKeyEvent *event)
{
	// Auto-repeat sends further presses while the bar is held; only the first one switches to
	// panning.
	if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && fixedZoom) {
		setCursor(Qt::OpenHandCursor);
		panMode = true;
	}
	QWidget::keyPressEvent(event);
}

void ZUBBasicPreview::keyReleaseEvent(QKeyEvent *event)
{
	// Does not ask for fixedZoom, so panning ends even if that was switched off while the bar was
	// down. Auto-repeat also produces releases, which must not end it.
	if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
		panMode = false;
		setCursor(Qt::ArrowCursor);
	}
	QWidget::keyReleaseEvent(event);
}

void ZUBBasicPreview::leaveEvent(QEvent *event)
{
	{
		std::lock_guard<std::mutex> lock(selectionMutex);
		// During a rubber band the list holds the items the band touches, and it must survive the
		// pointer leaving the widget.
		if (!rubberBand)
			hoverItems.clear();
	}
	QWidget::leaveEvent(event);
}

void ZUBBasicPreview::ScaleItemsIntoLayout(const LayoutScaleRecord &record)
{
	ScaleItemsForLayout(record, true);
}

void ZUBBasicPreview::ScaleItemsOutOfLayout(const LayoutScaleRecord &record)
{
	ScaleItemsForLayout(record, false);
}

void ZUBBasicPreview::ScaleItemsForLayout(const LayoutScaleRecord &record, bool into)
{
	// The callback is a plain function pointer and cannot capture, so both arguments travel
	// through its void pointer. The struct lives on this stack frame, for the length of the
	// enumeration.
	struct Walk {
		const LayoutScaleRecord &record;
		bool into;
	} walk{record, into};
	ZUBScene scene = CurrentScene();
	zub_scene_enum_items(
	    scene,
	    [](zub_scene_t *, zub_sceneitem_t *item, void *param) {
		    const Walk &w = *static_cast<Walk *>(param);
		    // Returning true goes on to the next item, so a locked item is passed over without
		    // ending the walk.
		    if (zub_sceneitem_locked(item))
			    return true;
		    auto scale = w.into ? ScaleIntoLayout : ScaleOutOfLayout;
		    vec2 bounds, pos;
		    zub_sceneitem_get_bounds(item, &bounds);
		    zub_sceneitem_get_pos(item, &pos);
		    // Both sides must be set for the bounds to count: an item with bounds (0, 300) has its
		    // scale changed instead, and its bounds stay as they are.
		    if (bounds.x != 0.0f && bounds.y != 0.0f) {
			    vec2_set(&bounds, scale(bounds.x, w.record), scale(bounds.y, w.record));
			    zub_sceneitem_set_bounds(item, &bounds);
		    } else {
			    vec2 s;
			    zub_sceneitem_get_scale(item, &s);
			    vec2_set(&s, scale(s.x, w.record), scale(s.y, w.record));
			    zub_sceneitem_set_scale(item, &s);
		    }
		    if (w.into)
			    vec2_set(&pos, PosXIntoLayout(pos.x, w.record),
				     PosYIntoLayout(pos.y, w.record));
		    else
			    vec2_set(&pos, PosXOutOfLayout(pos.x, w.record),
				     PosYOutOfLayout(pos.y, w.record));
		    zub_sceneitem_set_pos(item, &pos);
		    return true;
	    },
	    &walk);
}
