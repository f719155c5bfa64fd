/* Entry of the shell-tools module: its exports, its text table and the set-up of its three
 * tools (captions, the automatic scene switcher and the output timer). */
#include "shell-tools.h"

#include "zub.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

bool zub_module_load(void)
{
	init_captions();
	init_scene_switcher();
	init_output_timer();
	return true;
}

void zub_module_unload(void)
{
	free_captions();
	free_scene_switcher();
}
