/* Entry of the shell-tools module: its exports, its text table and the set-up of its three
 * tools (captions, the automatic scene switcher and the output timer). */
#include "shell-tools.h"

#include "util/base.h"
#include "zub.h"

#include <QApplication>

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

bool zub_module_load(void)
{
	// The tools are windows of the main program: a host without a widget application (the
	// live show, a test program loading every module) has nothing to attach them to.
	if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
		blog(LOG_INFO, "shell-tools: no widget application in this process; tools not loaded");
		return false;
	}
	init_captions();
	init_scene_switcher();
	init_output_timer();
	return true;
}

void zub_module_unload(void)
{
	free_captions();
	free_scene_switcher();
	free_output_timer();
}
