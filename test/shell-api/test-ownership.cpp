/* The library owns the installed object: replacing it destroys the old one once, and
 * unloading the library destroys the one it still holds once. */
#include "recording-callbacks.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <fstream>

TEST(ShellApiOwnership, ReplacingAndUnloadingDestroyEachObjectOnce)
{
	/* A copy of the library is a second, separately loaded instance that can really be
	 * unloaded (the one this program links stays loaded). */
	std::string copy = "shell-api-copy-" + std::to_string(getpid()) + ".so";
	{
		std::ifstream in(SHELL_API_LIBRARY, std::ios::binary);
		std::ofstream out(copy, std::ios::binary);
		out << in.rdbuf();
	}
	void *library = dlopen(("./" + copy).c_str(), RTLD_NOW | RTLD_LOCAL);
	unlink(copy.c_str());
	ASSERT_NE(library, nullptr) << dlerror();
	auto install = reinterpret_cast<void (*)(zub_frontend_callbacks *)>(
	    dlsym(library, "_Z35zub_frontend_set_callbacks_internalP22zub_frontend_callbacks"));
	auto streaming_active =
	    reinterpret_cast<bool (*)()>(dlsym(library, "zub_frontend_streaming_active"));
	ASSERT_TRUE(install && streaming_active);

	int first_destroyed = 0, second_destroyed = 0;
	auto *first = new RecordingCallbacks;
	first->destroyed = &first_destroyed;
	auto *second = new RecordingCallbacks;
	second->destroyed = &second_destroyed;

	install(first);
	EXPECT_TRUE(streaming_active());
	EXPECT_EQ(first->calls.size(), 1u);
	install(second);
	EXPECT_EQ(first_destroyed, 1);
	EXPECT_EQ(second_destroyed, 0);
	EXPECT_TRUE(streaming_active());
	EXPECT_EQ(second->calls.size(), 1u);

	ASSERT_EQ(dlclose(library), 0);
	EXPECT_EQ(first_destroyed, 1);
	EXPECT_EQ(second_destroyed, 1);
}
