/* The product's case: the module loaded by the core with no callbacks object installed. */
#include "log-capture.h"
#include "shell-api.h"

#include <gtest/gtest.h>

TEST(ShellToolsModule, LoadsWithoutAMainWindowAndOnlyWarns)
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	LogCapture log;
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, SHELL_TOOLS_MODULE, SHELL_TOOLS_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	for (const char *name :
	     {"zub_frontend_add_tools_menu_qaction", "zub_frontend_add_save_callback",
	      "zub_frontend_add_event_callback", "zub_frontend_get_main_window"})
		EXPECT_TRUE(log.has(LOG_WARNING,
				    std::string("Tried to call ") + name + " with no callbacks!"))
		    << name;
	EXPECT_STREQ(zub_module_get_locale_text(module, "SceneSwitcher"),
		     "Automatic Scene Switcher");
	EXPECT_STREQ(zub_module_get_locale_text(module, "Captions.CurrentSystemLanguage"),
		     "Current System Language (%1)");
	/* No save callback is registered, so nothing loads settings or starts the thread. */
	EXPECT_FALSE(log.has_prefix("Scene switcher"));
	zub_shutdown();
}
