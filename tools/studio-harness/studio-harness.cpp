/* The studio harness: core start-up, the test and benchmark scenes, the window with the
 * preview canvas and its render callback. */
#include "studio-harness.h"

#include "zub-app.h"

#include <zub.h>
#include <zub-module.h>
#include <graphics/graphics.h>
#include <util/profiler.h>

#include <QPointer>
#include <QVBoxLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace
{

// Brings up the core, a scene and a preview window, and takes them down again while the core still
// runs. Start loads the modules, resets video and audio, builds the scene, connects its signals
// and then creates the canvas and the panels; if a step fails it returns early and leaves the
// clean-up to the destructor. Scene signals are forwarded as queued calls to the interface thread,
// where the source list and the empty view are updated. RenderPreview draws each frame and stores
// the canvas position in placement, which GetCanvasPlacement hands out under placementMutex.
constexpr uint32_t kCanvasWidth = 1280;
constexpr uint32_t kCanvasHeight = 720;

zub_data_t *ColorSettings(uint32_t abgr, int width, int height)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_int(settings, "color", abgr);
	zub_data_set_int(settings, "width", width);
	zub_data_set_int(settings, "height", height);
	return settings;
}

zub_data_t *PictureSettings(const std::string &file)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "file", file.c_str());
	return settings;
}

void Place(zub_sceneitem_t *item, float x, float y, float scale = 1.0f)
{
	vec2 pos, s;
	vec2_set(&pos, x, y);
	vec2_set(&s, scale, scale);
	zub_sceneitem_set_pos(item, &pos);
	zub_sceneitem_set_scale(item, &s);
}

} // namespace

StudioHarness::StudioHarness()
{
	setWindowTitle("tavi-studio-harness");
}

StudioHarness::~StudioHarness()
{
	/* The graphics thread draws the canvas overlay, which reads the main window from the
	 * application: drawing stops (the callback goes under the display's lock) before the
	 * main window is cleared. */
	if (previewCanvas)
		zub_display_remove_draw_callback(previewCanvas->GetDisplay(), RenderPreview, this);
	if (ZUBApp *app = App())
		app->SetMainWindow(nullptr, nullptr);
	/* Filters dialogs hold their source and preview: they go while the core runs, also
	 * closed ones still waiting for their deferred deletion. */
	qDeleteAll(findChildren<ZUBBasicFilters *>(QString(), Qt::FindDirectChildrenOnly));
	sceneSignals.clear();
	audioSignals.clear();
	/* Core signals already forwarded to this window wait as queued calls, some holding
	 * scene-item references: they go now, while the core still owns the items' sources,
	 * not with the window after the core was shut down. */
	QCoreApplication::removePostedEvents(this);
	// Null if the dialog has already closed and deleted itself, and deleting null does nothing.
	delete advAudio;
	// The strips are children of audioPanel: clearing drops the raw pointers, and the reset below
	// destroys the widgets.
	strips.clear();
	audioPanel.reset();
	/* The rows hold scene-item references: they go before the scene and the core. */
	sources = nullptr;
	sourcesPanel.reset();
	delete previewCanvas;
	previewCanvas = nullptr;
	/* Every other display of this window's children (dialog previews) goes while the
	 * core runs: after the shutdown its device and displays are gone. */
	QList<QPointer<ZUBQTDisplay>> displays;
	// QPointers, because deleting one display could also delete another nested under it; its entry
	// then reads null instead of being deleted twice.
	for (ZUBQTDisplay *display : findChildren<ZUBQTDisplay *>())
		displays.append(display);
	for (const QPointer<ZUBQTDisplay> &display : displays)
		delete display.data();

	zub_set_output_source(0, nullptr);
	zub_scene_release(scene);
	scene = nullptr;
	if (unitSquareBuffer) {
		// Graphics objects may be freed only with the graphics context entered, and this one
		// before the shutdown takes the device away.
		zub_enter_graphics();
		gs_vertexbuffer_destroy(unitSquareBuffer);
		zub_leave_graphics();
	}
	if (coreStarted)
		zub_shutdown();
	if (!coreData.empty())
		zub_remove_data_path(coreData.c_str());
	profiler_name_store_free(names);
}

bool StudioHarness::Start(const StudioHarnessOptions &options, std::string &error)
{
	names = profiler_name_store_create();
	coreData = options.runRoot + "/data/libzub/";
	zub_add_data_path(coreData.c_str());
	coreStarted = zub_startup("en-US", nullptr, names);
	if (!coreStarted) {
		error = "the core did not start";
		return false;
	}

	zub_module_t *module = nullptr;
	const std::string modulePath = options.runRoot + "/zub-plugins/64bit/picture-sources.so";
	const std::string moduleData = options.runRoot + "/data/zub-plugins/picture-sources";
	if (zub_open_module(&module, modulePath.c_str(), moduleData.c_str()) != 0 ||
	    !zub_init_module(module)) {
		error = "the picture sources module did not load from " + modulePath;
		return false;
	}

	if (options.loadFilters) {
		zub_module_t *filtersModule = nullptr;
		const std::string path = options.runRoot + "/zub-plugins/64bit/av-filters.so";
		const std::string data = options.runRoot + "/data/zub-plugins/av-filters";
		if (zub_open_module(&filtersModule, path.c_str(), data.c_str()) != 0 ||
		    !zub_init_module(filtersModule)) {
			error = "the filters module did not load from " + path;
			return false;
		}
	}

	zub_video_info ovi = {};
	ovi.graphics_module = "gfx-opengl.dll";
	ovi.fps_num = 30;
	ovi.fps_den = 1;
	ovi.base_width = ovi.output_width = kCanvasWidth;
	ovi.base_height = ovi.output_height = kCanvasHeight;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	if (zub_reset_video(&ovi) != ZUB_VIDEO_SUCCESS) {
		error = "the OpenGL video reset failed";
		return false;
	}

	struct zub_audio_info audio = {48000, SPEAKERS_STEREO};
	if (!zub_reset_audio(&audio)) {
		error = "the audio reset failed";
		return false;
	}

	// The four corners come in triangle-strip order, (0,0), (1,0), (0,1), (1,1), so they cover the
	// square as two triangles. gs_render_save hands over the buffer, which the destructor must
	// destroy.
	zub_enter_graphics();
	gs_render_start(true);
	gs_vertex2f(0.0f, 0.0f);
	gs_vertex2f(1.0f, 0.0f);
	gs_vertex2f(0.0f, 1.0f);
	gs_vertex2f(1.0f, 1.0f);
	unitSquareBuffer = gs_render_save();
	zub_leave_graphics();

	if (!options.profileDir.empty()) {
		config_t *opened = nullptr;
		const std::string path = options.profileDir + "/basic.ini";
		// CONFIG_OPEN_ALWAYS creates a missing file. If opening still fails, Start carries on and
		// profileConfig stays empty.
		if (config_open(&opened, path.c_str(), CONFIG_OPEN_ALWAYS) == CONFIG_OK)
			profileConfig.reset(opened);
	}

	scene = zub_scene_create("Harness scene");
	const std::string picture = options.runRoot + "/data/tavi/live-show-picture.png";
	if (options.benchItems > 0)
		BuildBenchScene(picture, options.benchItems);
	else
		BuildTestScene(picture);
	zub_set_output_source(0, zub_scene_get_source(scene));

	signal_handler_t *handler = zub_source_get_signal_handler(zub_scene_get_source(scene));
	// Connected after the scene is filled, so the first items cause no queued calls;
	// BuildSourcesPanel picks them up with RefreshItems instead.
	sceneSignals.emplace_back(handler, "item_add", OnItemAdd, this);
	sceneSignals.emplace_back(handler, "item_remove", OnItemRemove, this);
	sceneSignals.emplace_back(handler, "reorder", OnReorder, this);
	sceneSignals.emplace_back(handler, "item_select", OnItemSelect, this);
	sceneSignals.emplace_back(handler, "item_deselect", OnItemDeselect, this);
	// Lets a ZUBSource travel as a queued argument when a slot is invoked by name, as the audio
	// callbacks do.
	qRegisterMetaType<ZUBSource>("ZUBSource");

	previewCanvas = new ZUBBasicPreview(this);
	previewCanvas->setObjectName("preview");
	previewCanvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	previewCanvas->setMinimumSize(320, 320);
	previewCanvas->setFocusPolicy(Qt::ClickFocus);
	previewCanvas->fixedZoom = false;
	connect(previewCanvas, &ZUBQTDisplay::DisplayCreated, this, [this](ZUBQTDisplay *display) {
		if (display->GetDisplay())
			zub_display_add_draw_callback(display->GetDisplay(), RenderPreview, this);
	});
	connect(previewCanvas, &ZUBQTDisplay::DisplayResized, this, [this]() {
		// RenderPreview needs the ratio on the graphics thread, while Qt widgets belong to the
		// interface thread, so it is stored here under the lock.
		std::lock_guard<std::mutex> lock(placementMutex);
		placement.pixelRatio = previewCanvas->devicePixelRatioF();
	});
	placement.pixelRatio = previewCanvas->devicePixelRatioF();

	auto *layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->addWidget(previewCanvas);

	bool empty = true;
	// The callback clears the flag and returns false, which stops the enumeration at the first
	// item; with no items the flag stays true.
	zub_scene_enum_items(
	    scene, [](zub_scene_t *, zub_sceneitem_t *, void *p) { return *(bool *)p = false; },
	    &empty);
	previewCanvas->ShowEmptyUI(empty);

	// Registered before show(), since the overlay reads the main window from the application as
	// soon as frames are drawn.
	App()->SetMainWindow(this, this);
	resize(options.windowWidth, options.windowHeight);
	show();
	BuildSourcesPanel();
	BuildAudioPanel();
	return true;
}

void StudioHarness::BuildSourcesPanel()
{
	sourcesPanel = std::make_unique<QWidget>();
	sourcesPanel->setObjectName("sourcesPanel");
	sourcesPanel->setWindowTitle("tavi-studio-harness sources");
	auto *layout = new QVBoxLayout(sourcesPanel.get());
	layout->setContentsMargins(0, 0, 0, 0);
	sources = new SourceTree(sourcesPanel.get());
	sources->setObjectName("sources");
	sources->setContextMenuPolicy(Qt::CustomContextMenu);
	sources->setFrameShape(QFrame::NoFrame);
	sources->setProperty("showDropIndicator", true);
	sources->setDragEnabled(true);
	sources->setDragDropMode(QAbstractItemView::InternalMove);
	sources->setDefaultDropAction(Qt::TargetMoveAction);
	sources->setSelectionMode(QAbstractItemView::ExtendedSelection);
	sources->setAttribute(Qt::WA_MacShowFocusRect, false);
	layout->addWidget(sources);
	sources->RefreshItems();
	sourcesPanel->move(geometry().right() + 10, geometry().top());
	sourcesPanel->show();
}

// Takes over the caller's settings reference. The scene item keeps the source alive after the
// local reference is released, and the returned item is borrowed from the scene.
zub_sceneitem_t *StudioHarness::AddSource(const char *id, const char *name, zub_data_t *settings)
{
	zub_source_t *source = zub_source_create(id, name, settings, nullptr);
	zub_data_release(settings);
	zub_sceneitem_t *item = zub_scene_add(scene, source);
	zub_source_release(source);
	return item;
}

void StudioHarness::BuildTestScene(const std::string &picture)
{
	/* A locked background is empty space for the pointer while it fills the canvas. */
	zub_sceneitem_t *background =
	    AddSource("color_source", "Background", ColorSettings(0xFF503020, 1280, 720));
	zub_sceneitem_set_locked(background, true);

	// Lower covers 100 to 300 both ways and Upper starts at (200,150), so they overlap from
	// (200,150) to (300,300), with Upper on top as the later addition.
	Place(AddSource("color_source", "Lower", ColorSettings(0xFF00C0C0, 200, 200)), 100, 100);
	Place(AddSource("color_source", "Upper", ColorSettings(0xFFC000C0, 200, 200)), 200, 150);
	Place(AddSource("image_source", "Picture", PictureSettings(picture)), 800, 100, 0.5f);

	zub_sceneitem_t *a =
	    AddSource("color_source", "GroupA", ColorSettings(0xFF808000, 100, 100));
	zub_sceneitem_t *b =
	    AddSource("color_source", "GroupB", ColorSettings(0xFF008080, 100, 100));
	Place(a, 100, 450);
	Place(b, 250, 450);
	zub_sceneitem_t *members[] = {a, b};
	zub_scene_insert_group(scene, "Group", members, 2);

	zub_sceneitem_t *bounded =
	    AddSource("color_source", "Bounded", ColorSettings(0xFF40A040, 200, 100));
	Place(bounded, 800, 450);
	vec2 bounds;
	vec2_set(&bounds, 200, 100);
	zub_sceneitem_set_bounds_type(bounded, ZUB_BOUNDS_STRETCH);
	zub_sceneitem_set_bounds(bounded, &bounds);

	/* A picture that does not load has no size yet. */
	Place(AddSource("image_source", "Empty", PictureSettings("")), 600, 600);
}

void StudioHarness::BuildBenchScene(const std::string &picture, int items)
{
	Place(AddSource("image_source", "Picture", PictureSettings(picture)), 0, 0, 2.0f);
	for (int i = 0; i < items; i++) {
		const std::string name = "Item " + std::to_string(i + 1);
		zub_sceneitem_t *item =
		    AddSource("color_source", name.c_str(), ColorSettings(0xFF2080F0, 120, 80));
		// Five items to a row: i = 7 gives column 2 and row 1, at (520,210). The integer division
		// picks the row. From i = 20 on, y starts at 720, the canvas's lower edge.
		Place(item, 40.0f + (float)(i % 5) * 240.0f, 40.0f + (float)(i / 5) * 170.0f);
		zub_sceneitem_select(item, true);
	}
}

void StudioHarness::OpenFilters(zub_source_t *source)
{
	// close() only schedules the deletion, so the old dialog can outlive this pointer's move to
	// the new one; the destructor finds such leftovers among the children.
	if (filters)
		filters->close();
	filters = new ZUBBasicFilters(this, source);
	filters->setAttribute(Qt::WA_DeleteOnClose, true);
	filters->show();
}

zub_source_t *StudioHarness::GetCurrentScene()
{
	// Adds a reference that the caller must release.
	return zub_source_get_ref(zub_scene_get_source(scene));
}

CanvasPlacement StudioHarness::GetCanvasPlacement() const
{
	// Returned as a copy, so a caller sees the scale and origin of one frame together while the
	// graphics thread writes the next.
	std::lock_guard<std::mutex> lock(placementMutex);
	return placement;
}

zub_sceneitem_t *StudioHarness::Item(const char *sourceName) const
{
	// Recursive, so items inside a group, such as GroupA, are found too.
	return zub_scene_find_source_recursive(scene, sourceName);
}

QPoint StudioHarness::CanvasToGlobal(float x, float y) const
{
	// Placement is in device pixels while Qt maps logical ones, hence the division by the ratio.
	// With a 1920 x 1200 display at ratio 2, fitted and not panned, scale is 1.5 and origin
	// (0,60), so canvas point (100,100) becomes local (75,105).
	const CanvasPlacement pl = GetCanvasPlacement();
	const double r = pl.pixelRatio;
	const QPoint local((int)std::lround((pl.canvasOriginX + x * pl.canvasScale) / r),
			   (int)std::lround((pl.canvasOriginY + y * pl.canvasScale) / r));
	return previewCanvas->mapToGlobal(local);
}

void StudioHarness::on_sources_manager_add_clicked()
{
	addClicks++;
}

void StudioHarness::on_editSource(ZUBSource source)
{
	editedSources.push_back(zub_source_get_name(source));
}

void StudioHarness::OnItemAdd(void *param, calldata_t *data)
{
	auto *self = static_cast<StudioHarness *>(param);
	ZUBSceneItem item =
	    ZUBSceneItem::Ref(static_cast<zub_sceneitem_t *>(calldata_ptr(data, "item")));
	// The lambda's copy of item holds a reference until it runs, so the item stays valid even if
	// it is removed from the scene meanwhile.
	QMetaObject::invokeMethod(
	    self,
	    [self, item]() {
		    self->previewCanvas->ShowEmptyUI(false);
		    // Null until BuildSourcesPanel has run; items added before that are found by its
		    // RefreshItems.
		    if (self->sources)
			    self->sources->GetStm()->AddItem(item);
	    },
	    Qt::QueuedConnection);
}

void StudioHarness::OnReorder(void *param, calldata_t *)
{
	auto *self = static_cast<StudioHarness *>(param);
	QMetaObject::invokeMethod(
	    self,
	    [self]() {
		    if (self->sources)
			    self->sources->ReorderItems();
	    },
	    Qt::QueuedConnection);
}

/* The core selected or deselected an item: the list follows without echoing it back. */
static void FollowSelection(StudioHarness *self, calldata_t *data, bool select)
{
	ZUBSceneItem item =
	    ZUBSceneItem::Ref(static_cast<zub_sceneitem_t *>(calldata_ptr(data, "item")));
	QMetaObject::invokeMethod(
	    self,
	    [self, item, select]() {
		    if (!self->sources)
			    return;
		    QSignalBlocker blocker(self->sources);
		    self->sources->SelectItem(item, select);
	    },
	    Qt::QueuedConnection);
}

void StudioHarness::OnItemSelect(void *param, calldata_t *data)
{
	FollowSelection(static_cast<StudioHarness *>(param), data, true);
}

void StudioHarness::OnItemDeselect(void *param, calldata_t *data)
{
	FollowSelection(static_cast<StudioHarness *>(param), data, false);
}

void StudioHarness::OnItemRemove(void *param, calldata_t *)
{
	auto *self = static_cast<StudioHarness *>(param);
	QMetaObject::invokeMethod(
	    self,
	    [self]() {
		    // The scene is examined when the queued call runs, not when the signal came, so a
		    // removal followed at once by an addition does not bring up the empty view.
		    bool empty = true;
		    zub_scene_enum_items(
			self->scene,
			[](zub_scene_t *, zub_sceneitem_t *, void *p) {
				return *(bool *)p = false;
			},
			&empty);
		    if (empty)
			    self->previewCanvas->ShowEmptyUI(true);
	    },
	    Qt::QueuedConnection);
}

void StudioHarness::RenderPreview(void *param, uint32_t cx, uint32_t cy)
{
	auto *self = static_cast<StudioHarness *>(param);
	ZUBBasicPreview *canvas = self->previewCanvas;

	CanvasPlacement pl;
	{
		// Held only while the placement is worked out: GetCanvasPlacement takes the same
		// non-recursive mutex, so a canvas method asking for it during drawing would otherwise
		// deadlock.
		std::lock_guard<std::mutex> lock(self->placementMutex);
		// The smaller ratio shows the whole canvas: 960 x 600 gives min(0.75, 0.833) = 0.75, so
		// the picture is 960 x 540 and the centring below puts its origin at (0,30).
		const float fit = std::min((float)cx / kCanvasWidth, (float)cy / kCanvasHeight);
		pl.pixelRatio = self->placement.pixelRatio;
		pl.canvasScale = canvas->fixedZoom ? canvas->zoomFactor * fit : fit;
		const float r = (float)pl.pixelRatio;
		pl.canvasOriginX = (int)std::lround(
		    ((float)cx - kCanvasWidth * pl.canvasScale) / 2.0f + canvas->panOffset.x * r);
		pl.canvasOriginY = (int)std::lround(
		    ((float)cy - kCanvasHeight * pl.canvasScale) / 2.0f + canvas->panOffset.y * r);
		self->placement = pl;
	}
	const int width = (int)std::lround(kCanvasWidth * pl.canvasScale);
	const int height = (int)std::lround(kCanvasHeight * pl.canvasScale);
	const float ox = (float)pl.canvasOriginX, oy = (float)pl.canvasOriginY;

	gs_viewport_push();
	gs_projection_push();

	// The viewport is the whole display, but the projection is shifted so that (0,0) is the canvas
	// corner. With origin (0,30) and height 600, y runs from -30 to 570, which leaves room to draw
	// outside the canvas.
	gs_ortho(-ox, (float)cx - ox, -oy, (float)cy - oy, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)cx, (int)cy);
	canvas->DrawOverflowAreas();

	// Here the units are canvas pixels: the viewport shrinks to the canvas rectangle, so the
	// projection does the scaling.
	gs_ortho(0.0f, (float)kCanvasWidth, 0.0f, (float)kCanvasHeight, -100.0f, 100.0f);
	gs_set_viewport(pl.canvasOriginX, pl.canvasOriginY, width, height);
	zub_render_main_texture_src_color_only();

	gs_ortho(-ox, (float)cx - ox, -oy, (float)cy - oy, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)cx, (int)cy);
	canvas->DrawEditOverlay();

	gs_projection_pop();
	gs_viewport_pop();
	self->framesDrawn++;
}
