/* Entry of aja-output-dialog: when an AJA card is present, the "aja_loaded" signal that
 * brings the aja module's card manager, the hidden dialog behind a Tools-menu action, the
 * automatic starts and the multi-view at the end of loading, the stops at exit; the feeds'
 * toggles.  The plug-in has no post-load and no unload: the outputs stop at the exit
 * event. */
#include "aja-output.h"
#include "aja-multi-view.h"
#include "aja-output-ui.h"
#include "card-output-feed.h"

#include "callback/calldata.h"
#include "callback/signal.h"
#include "shell-api.h"
#include "util/base.h"
#include "zub-module.h"

#include <QAction>
#include <QMainWindow>

#include <memory>

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *const kProgramPropsFile = "ajaOutputProps.json";
const char *const kPreviewPropsFile = "ajaPreviewOutputProps.json";
const char *const kMiscPropsFile = "ajaMiscProps.json";

static AJAOutputUI *ui = nullptr;
static aja::CardManager *card_manager = nullptr;
/* Made at load with the dialog; nothing runs by the time the module is unmapped (the exit
 * event stopped both feeds). */
static std::unique_ptr<CardOutputFeed> feed;

CardOutputFeed &aja_feed()
{
	return *feed;
}

AJAOutputUI *aja_output_ui()
{
	return ui;
}

bool aja_outputs_active()
{
	return feed && (feed->ProgramActive() || feed->PreviewActive());
}

void output_toggle()
{
	ToggleFrom(aja_feed(), kProgramPropsFile, false);
}

void preview_output_toggle()
{
	ToggleFrom(aja_feed(), kPreviewPropsFile, true);
}

/* The saved multi-view, forced off while an output runs. */
static void apply_saved_multi_view()
{
	zub_data_t *settings = load_props(kMiscPropsFile);
	if (settings && ui)
		ApplyMultiView(ui->CardManagerOf(), settings, !aja_outputs_active());
	zub_data_release(settings);
}

static void on_event(enum zub_frontend_event event, void *)
{
	if (event == ZUB_FRONTEND_EVENT_FINISHED_LOADING) {
		AutoStartFrom(aja_feed(), kProgramPropsFile, "ui_prop_auto_start_output", false);
		AutoStartFrom(aja_feed(), kPreviewPropsFile, "ui_prop_auto_start_output", true);
		apply_saved_multi_view();
	} else if (event == ZUB_FRONTEND_EVENT_EXIT) {
		if (aja_feed().ProgramActive())
			aja_feed().StopProgram();
		if (aja_feed().PreviewActive())
			aja_feed().StopPreview();
	}
}

static void aja_loaded_handler(void *, calldata_t *params)
{
	calldata_get_data(params, "card_manager", &card_manager, sizeof(card_manager));
	if (ui)
		ui->SetCardManager(card_manager);
}

bool zub_module_load(void)
{
	CNTV2DeviceScanner scanner(true);
	if (scanner.GetNumDevices() == 0) {
		blog(LOG_WARNING, "No AJA devices found, skipping loading AJA UI plugin");
		return false;
	}

	signal_handler_t *handler = zub_get_signal_handler();
	signal_handler_add(handler, "void aja_loaded(ptr card_manager)");
	signal_handler_connect(handler, "aja_loaded", aja_loaded_handler, nullptr);

	auto *action = static_cast<QAction *>(
	    zub_frontend_add_tools_menu_qaction("AJA I/O Device Output"));
	auto *window = static_cast<QMainWindow *>(zub_frontend_get_main_window());
	zub_frontend_push_ui_translation(zub_module_get_string);
	ui = new AJAOutputUI(window);
	zub_frontend_pop_ui_translation();
	feed = std::make_unique<CardOutputFeed>(
	    CardFeedParams{"aja_output", "aja_output", "aja_preview_output", false});
	aja_feed().SetNotifiers([](bool active) { ui->OutputStateChanged(active); },
				[](bool active) { ui->PreviewOutputStateChanged(active); });

	if (action)
		QObject::connect(action, &QAction::triggered, [] { ui->ShowHideDialog(); });
	zub_frontend_add_event_callback(on_event, nullptr);
	return true;
}
