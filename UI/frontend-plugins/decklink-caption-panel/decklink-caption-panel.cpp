/* Entry of decklink-caption-panel: when the decklink module is loaded, a Tools-menu action
 * opening the captions dialog, the caption state and the save callback. */
#include "caption-state.h"
#include "captions-dialog.h"

#include "shell-api.h"
#include "zub-module.h"

#include <QAction>

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

bool zub_module_load(void)
{
	return true;
}

static void open_dialog()
{
	zub_frontend_push_ui_translation(zub_module_get_string);
	auto *dialog =
	    new DecklinkCaptionsUI(static_cast<QWidget *>(zub_frontend_get_main_window()));
	dialog->exec();
	zub_frontend_pop_ui_translation();
	delete dialog;
}

void zub_module_post_load(void)
{
	if (!zub_get_module("decklink"))
		return;
	auto *action = static_cast<QAction *>(
	    zub_frontend_add_tools_menu_qaction(module_text("DecklinkCaptions")));
	create_caption_state();
	zub_frontend_add_save_callback(save_caption_settings, nullptr);
	if (action)
		QObject::connect(action, &QAction::triggered, open_dialog);
}
