/* The Media Foundation module: loaded and listed, registering nothing, linked against no
 * library of ours. */
#include "peer-process.h"
#include "util/profiler.h"
#include "zub.h"
#include "zub-module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace
{

// Loads the Media Foundation module in two ways. Inside a core, type_ids() is taken before and
// after the module is initialised, and equal lists mean that it registered no type. Outside a
// core, the file is opened with dlopen() to look at its exports and version, and ldd lists the
// libraries it depends on.
std::vector<std::string> type_ids()
{
	std::vector<std::string> ids;
	const char *id;
	// Each enumerator returns false past its last index. The prefix keeps the kinds apart, so one
	// id used by two kinds stays two entries.
	for (size_t i = 0; zub_enum_encoder_types(i, &id); i++)
		ids.push_back(std::string("encoder:") + id);
	for (size_t i = 0; zub_enum_source_types(i, &id); i++)
		ids.push_back(std::string("source:") + id);
	for (size_t i = 0; zub_enum_output_types(i, &id); i++)
		ids.push_back(std::string("output:") + id);
	for (size_t i = 0; zub_enum_service_types(i, &id); i++)
		ids.push_back(std::string("service:") + id);
	return ids;
}

TEST(MediaFoundation, LoadsListedAndRegistersNothing)
{
	profiler_name_store_t *names = profiler_name_store_create();
	ASSERT_TRUE(zub_startup("en-US", nullptr, names));
	const std::vector<std::string> before = type_ids();
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, MF_MODULE, nullptr), 0);
	EXPECT_TRUE(zub_init_module(module));
	EXPECT_EQ(type_ids(), before);

	std::vector<zub_module_t *> listed;
	zub_enum_modules(
		[](void *param, zub_module_t *m) {
			static_cast<std::vector<zub_module_t *> *>(param)->push_back(m);
		},
		&listed);
	// Comparing the whole list also shows that no other module is loaded in this core.
	EXPECT_EQ(listed, std::vector<zub_module_t *>{module});
	EXPECT_EQ(zub_get_module("mediafoundation-encoder"), module);
	EXPECT_STREQ(zub_get_module_description(module),
		     "Windows Media Foundations H.264/AAC encoder");
	// The name store was lent to the core at startup, so it is freed only after the shutdown.
	zub_shutdown();
	profiler_name_store_free(names);
}

TEST(MediaFoundation, ReportsVersion27_2_4AndLinksNothingOfOurs)
{
	void *lib = dlopen(MF_MODULE, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr);
	auto ver = reinterpret_cast<uint32_t (*)(void)>(dlsym(lib, "zub_module_ver"));
	ASSERT_NE(ver, nullptr);
	// The major number sits in the top byte, the minor in the next and the patch in the low 16
	// bits, so the expected value is 0x1B020004.
	EXPECT_EQ(ver(), (27u << 24) | (2u << 16) | 4u);
	for (const char *name : {"zub_module_load", "zub_module_set_pointer", "zub_module_unload",
				 "zub_module_description"})
		EXPECT_NE(dlsym(lib, name), nullptr) << name;
	// dlsym() on a handle also searches that library's dependencies, so null means none of them
	// exports the name either.
	for (const char *name : {"zub_module_set_locale", "zub_module_post_load"})
		EXPECT_EQ(dlsym(lib, name), nullptr) << name;
	dlclose(lib);

	// ldd lists indirect dependencies as well, so a library pulled in through another one would
	// show up too.
	const peer::Result ldd = peer::run({"ldd", MF_MODULE});
	EXPECT_EQ(ldd.output.find("zub"), std::string::npos) << ldd.output;
	EXPECT_EQ(ldd.output.find(TAVI_PLUGIN_DIR), std::string::npos) << ldd.output;
	EXPECT_EQ(ldd.output.find("/rundir/"), std::string::npos) << ldd.output;
}

} // namespace
