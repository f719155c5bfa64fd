/* The studio harness: stands in for the main window until it exists, so the studio
 * widgets run against the real core and renderer.  It starts the core on the run tree,
 * resets video to 1280 x 720 through OpenGL, builds a scene of colour and picture sources
 * (with a group) on the main view, and shows a window holding the preview canvas whose
 * render callback draws the overflow pass, the scene and the edit overlay with the canvas
 * fitted to the window.  It answers the canvas's MainWindowServices questions and records
 * the calls a main window would act on.  A sources panel beside it holds the source list
 * of the scene, which follows the scene's signals as the main window makes it.  An audio
 * panel (a window of its own below the preview) holds a horizontal mixer strip with the
 * properties button for every active audio source, as the main window's audio panel
 * builds them, and the harness opens the advanced audio dialog on request.
 *
 * One harness per process, made after the ZUBApp and destroyed before it; interface
 * thread except where noted. */
#pragma once

#include "basic-adv-audio.h"
#include "basic-filters.h"
#include "basic-preview.h"
#include "source-tree.h"
#include "main-window-services.h"
#include "zub-wrappers.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct StudioHarnessOptions {
	std::string runRoot;    /* the run tree: bin/64bit, zub-plugins/64bit, data/ */
	std::string profileDir; /* where "basic.ini" of the harness profile lives */
	int windowWidth = 960;
	int windowHeight = 600;
	/* With benchItems > 0 the scene is the picture over the whole canvas with this many
	 * selected colour items on it (the benchmark's scene) instead of the test scene. */
	int benchItems = 0;
	/* Loads the audio and video filters module ("av-filters") too. */
	bool loadFilters = false;
};

class VolControl;

class StudioHarness : public QWidget, public MainWindowServices
{
	Q_OBJECT

      public:
	StudioHarness();
	~StudioHarness() override;

	/* Starts the core, the video and the scene and shows the window.  False (with the
	 * reason in error) when the core, the renderer or the module cannot start. */
	bool Start(const StudioHarnessOptions &options, std::string &error);

	/* MainWindowServices */
	void SetDisplayAffinity(QWidget *) override {}
	zub_source_t *GetCurrentScene() override;
	CanvasPlacement GetCanvasPlacement() const override;
	gs_vertbuffer_t *UnitSquareBuffer() const override { return unitSquareBuffer; }
	LayoutScaleRecord GetLayoutScaleRecord() const override { return layoutScaleRecord; }
	ZUBBasicPreview *PreviewCanvas() const override { return previewCanvas; }
	config_t *GetProfileConfig() const override { return profileConfig.get(); }
	void SaveProject() override { saveProjectCalls++; }
	int SavingDisabledCount() const override { return savingDisabledCount; }

	/* The scene and its named items (no references added). */
	zub_scene_t *Scene() const { return scene; }
	zub_sceneitem_t *Item(const char *sourceName) const;
	/* Maps a canvas point to global screen coordinates of the canvas (logical pixels), as
	 * the last layout placed it. */
	QPoint CanvasToGlobal(float x, float y) const;
	/* Opens the filters dialog of source as the main window does: a dialog still open
	 * is closed first; the new one has the harness as parent and deletes itself when
	 * closed. */
	void OpenFilters(zub_source_t *source);
	/* Frames drawn by the render callback so far. */
	int FramesDrawn() const { return framesDrawn; }

	ZUBBasicPreview *previewCanvas = nullptr;
	QPointer<ZUBBasicFilters> filters;
	/* The sources panel (a window of its own beside the preview) and its list, set up
	 * as the main window sets them up. */
	std::unique_ptr<QWidget> sourcesPanel;
	SourceTree *sources = nullptr;
	int savingDisabledCount = 0;
	/* Names of the sources on_editSource was asked to edit, in order. */
	std::vector<std::string> editedSources;
	LayoutScaleRecord layoutScaleRecord;
	std::atomic<int> saveProjectCalls{0};
	int addClicks = 0;

	/* The audio panel and its strips in the order the sources became active. */
	std::unique_ptr<QWidget> audioPanel;
	std::vector<VolControl *> strips;
	/* Names of the sources whose strip's properties button was clicked, in order. */
	std::vector<std::string> configuredSources;
	/* The strip of source, or null. */
	VolControl *Strip(zub_source_t *source) const;
	/* A new advanced audio dialog with the harness as its parent, shown; it deletes
	 * itself on close. */
	ZUBBasicAdvAudio *OpenAdvAudio();
	QPointer<ZUBBasicAdvAudio> advAudio;

      public slots:
	void on_sources_manager_add_clicked();
	void on_editSource(ZUBSource source);
	/* The audio panel follows activation: a strip per active audio source. */
	void AddAudioStrip(ZUBSource source);
	void RemoveAudioStrip(ZUBSource source);

      private:
	static void RenderPreview(void *param, uint32_t cx, uint32_t cy);
	static void OnItemAdd(void *param, calldata_t *data);
	static void OnItemRemove(void *param, calldata_t *data);
	static void OnReorder(void *param, calldata_t *data);
	static void OnItemSelect(void *param, calldata_t *data);
	static void OnItemDeselect(void *param, calldata_t *data);
	void BuildSourcesPanel();
	void BuildAudioPanel();
	static void OnSourceActivate(void *param, calldata_t *data);
	static void OnSourceDeactivate(void *param, calldata_t *data);
	void BuildTestScene(const std::string &picture);
	void BuildBenchScene(const std::string &picture, int items);
	zub_sceneitem_t *AddSource(const char *id, const char *name, zub_data_t *settings);

	ConfigHandle profileConfig;
	zub_scene_t *scene = nullptr;
	gs_vertbuffer_t *unitSquareBuffer = nullptr;
	profiler_name_store_t *names = nullptr;
	bool coreStarted = false;
	std::string coreData;
	std::vector<ZUBSignal> sceneSignals;
	std::vector<ZUBSignal> audioSignals;

	mutable std::mutex placementMutex;
	CanvasPlacement placement;
	std::atomic<int> framesDrawn{0};
};
