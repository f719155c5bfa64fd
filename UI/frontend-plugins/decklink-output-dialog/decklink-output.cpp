/* Entry of decklink-output-dialog: when the decklink module is loaded, the hidden dialog
 * behind a Tools-menu action, the automatic starts at the end of loading and the stops at
 * exit and unload; the feeds' toggles. */
#include "decklink-output.h"
#include "decklink-output-ui.h"
#include "card-output-feed.h"

#include "shell-api.h"
#include "zub-module.h"

#include <QAction>
#include <QMainWindow>

#include <memory>

// Ties a dialog and a card feed to the life of the module. Post-load makes the dialog, then the
// feed, then registers the event callback, and each step relies on the one before. After that,
// events and the dialog's buttons drive the feed, which reports its state back to the dialog
// through notifiers. Without the decklink module nothing is made, and both pointers stay null.
ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *const kProgramPropsFile = "decklinkOutputProps.json";
const char *const kPreviewPropsFile = "decklinkPreviewOutputProps.json";

// Owned by the main window as its Qt parent, so it is not deleted here.
static DecklinkOutputUI *ui = nullptr;
/* Made at post-load with the dialog. */
static std::unique_ptr<CardOutputFeed> feed;

// Dereferences the pointer unchecked: callers must run after post-load made the feed and before
// unload resets it.
CardOutputFeed &decklink_feed()
{
	return *feed;
}

DecklinkOutputUI *decklink_output_ui()
{
	return ui;
}

void output_toggle()
{
	ToggleFrom(decklink_feed(), kProgramPropsFile, false);
}

void preview_output_toggle()
{
	ToggleFrom(decklink_feed(), kPreviewPropsFile, true);
}

// Runs at the exit event and again at unload; the active checks let the second call skip feeds
// that have already stopped. The shutting-down flag is set first, so it already holds while the
// feeds stop.
static void stop_all()
{
	if (!feed)
		return;
	decklink_feed().SetShuttingDown();
	if (decklink_feed().PreviewActive())
		decklink_feed().StopPreview();
	if (decklink_feed().ProgramActive())
		decklink_feed().StopProgram();
}

static void on_event(enum zub_frontend_event event, void *)
{
	if (event == ZUB_FRONTEND_EVENT_FINISHED_LOADING) {
		AutoStartFrom(decklink_feed(), kProgramPropsFile, "auto_start", false);
		AutoStartFrom(decklink_feed(), kPreviewPropsFile, "auto_start", true);
	} else if (event == ZUB_FRONTEND_EVENT_EXIT) {
		stop_all();
	}
}

bool zub_module_load(void)
{
	return true;
}

void zub_module_post_load(void)
{
	if (!zub_get_module("decklink"))
		return;
	auto *action = static_cast<QAction *>(
	    zub_frontend_add_tools_menu_qaction(module_text("Decklink Output")));

	auto *window = static_cast<QMainWindow *>(zub_frontend_get_main_window());
	// The constructor looks up its texts while it runs, so the module's translation needs to be in
	// place just for that call.
	zub_frontend_push_ui_translation(zub_module_get_string);
	ui = new DecklinkOutputUI(window);
	zub_frontend_pop_ui_translation();
	feed = std::make_unique<CardOutputFeed>(CardFeedParams{
	    "decklink_output", "decklink_output", "decklink_preview_output", true});
	// The lambdas read ui when they are called, so the dialog has to exist before the feed can
	// report a state.
	decklink_feed().SetNotifiers([](bool active) { ui->OutputStateChanged(active); },
				     [](bool active) { ui->PreviewOutputStateChanged(active); });

	if (action)
		QObject::connect(action, &QAction::triggered, [] { ui->ShowHideDialog(); });
	zub_frontend_add_event_callback(on_event, nullptr);
}

void zub_module_unload(void)
{
	stop_all();
	feed.reset();
}
