// Finding and loading modules: the calls into them and their order, the module list and
// its log, and the modules that are skipped or refused.
#include "module-test.h"

// One good module sits among a library whose load returns false, one without a version export, a
// plain library and a folder whose name ends in .so. None of these may stop the others from
// loading or end up in the module list.
TEST_F(ModuleTest, LoadAllCallsEachModuleAndSkipsTheOnesThatFail)
{
	std::string probe = install("mod-probe.so", "plugins/mod-probe.so");
	std::string refuse = install("mod-refuse.so", "plugins/mod-refuse.so");
	std::string no_ver = install("mod-no-ver.so", "plugins/mod-no-ver.so");
	std::string plain = install("plain.so", "plugins/plain.so");
	make_dirs(root / "plugins/folder.so");
	start();
	zub_add_module_path(path("plugins").c_str(), path("data/%module%").c_str());

	zub_load_all_modules();

	// Both plain.so and mod-no-ver.so lack the version export but fail differently: plain.so has
	// no module exports at all and is skipped with a warning, while mod-no-ver.so is taken for a
	// module and opening it gives -3.
	EXPECT_TRUE(logged(LOG_WARNING, "Skipping module '" + plain + "', not an ZUB plugin"));
	EXPECT_TRUE(logged(LOG_DEBUG, "Required module function 'zub_module_ver' in module '" +
					  no_ver + "' not found, loading of module failed"));
	EXPECT_TRUE(logged(LOG_DEBUG, "Failed to load module file '" + no_ver + "': -3"));
	EXPECT_TRUE(logged(LOG_WARNING, "Failed to initialize module 'mod-refuse.so'"));
	EXPECT_TRUE(logged(LOG_DEBUG, "Loading module: mod-probe.so"));

	/* The refused module is gone from the list, its type stays registered. */
	zub_module_t *module = zub_get_module("mod-probe");
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(zub_get_module("mod-refuse"), nullptr);
	EXPECT_EQ(zub_get_module("mod-no-ver"), nullptr);
	std::vector<std::string> types;
	const char *id;
	for (size_t i = 0; zub_enum_input_types(i, &id); i++)
		types.push_back(id);
	// Neither test module registers audio_line, so it comes from the core. refused_source was
	// registered before mod-refuse returned false, and the refusal does not undo that.
	EXPECT_EQ(types,
		  (std::vector<std::string>{"audio_line", "probe_source", "refused_source"}));
	EXPECT_EQ(zub->first_module, module);
	EXPECT_EQ(module->next, nullptr);

	LogCapture lines;
	zub_log_loaded_modules();
	std::vector<std::string> texts;
	for (const LogCapture::Line &line : lines.lines())
		texts.push_back(line.second);
	EXPECT_EQ(texts, (std::vector<std::string>{"  Loaded Modules:", "    mod-probe.so"}));

	zub_post_load_modules();
	EXPECT_EQ(journal(module), "load post_load");

	// The handle is taken while the module record still exists. The journal is a buffer inside the
	// library, which stays mapped after shutdown, so the unload call can be read there.
	void *lib = zub_get_module_lib(module);
	zub_shutdown();
	auto read_journal = reinterpret_cast<const char *(*)(void)>(dlsym(lib, "test_journal"));
	EXPECT_STREQ(read_journal(), "load post_load unload");
}

/* The install location is searched relative to the current folder; a host that names the
 * same folder again as its own location (absolute, or through a link) must not get each
 * module loaded twice, with every type it registers refused the second time. */
TEST_F(ModuleTest, AFolderNamedTwiceLoadsEachModuleOnce)
{
	install("mod-probe.so", "zub-plugins/64bit/mod-probe.so");
	make_dirs(root / "bin/64bit");
	fs::create_directory_symlink(root / "zub-plugins", root / "link");
	// From bin/64bit the install location ../../zub-plugins/64bit is this same folder, spelled
	// here as an absolute path, with .. and a trailing slash, and through a link.
	const std::vector<std::string> user_locations = {
	    path("zub-plugins/64bit"), path("bin/../zub-plugins/64bit/"), path("link/64bit")};
	for (const std::string &location : user_locations) {
		SCOPED_TRACE(location);
		log.clear();
		{
			// Puts the working folder back at the end of the block, so that the checks, TearDown
			// and later tests do not run from a folder that is about to be removed.
			struct InFolder {
				fs::path before = fs::current_path();
				~InFolder() { fs::current_path(before); }
			} in_bin;
			fs::current_path(root / "bin/64bit");
			start();
			zub_add_module_path(location.c_str(), path("data/%module%").c_str());
			zub_load_all_modules();
		}

		EXPECT_EQ(loaded_modules().size(), 1u);
		EXPECT_EQ(log.count(LOG_DEBUG, "Loading module: mod-probe.so"), 1);
		EXPECT_FALSE(logged(LOG_WARNING, "zub_register_source: Source 'probe_source' "
						 "already exists!  Duplicate library?"));
		zub_shutdown();
	}
}

// mod-refuse notes load, unload and free_locale, so its journal shows which exports the core calls
// once load has returned false: free_locale, but not unload.
TEST_F(ModuleTest, ARefusedModuleIsFreedWithoutItsUnload)
{
	std::string refuse = install("mod-refuse.so", "plugins/mod-refuse.so");
	start();
	zub_add_module_path(path("plugins").c_str(), path("data/%module%").c_str());
	zub_load_all_modules();
	EXPECT_EQ(zub->first_module, nullptr);
	zub_shutdown();

	/* The library itself stays loaded. */
	void *lib = dlopen(refuse.c_str(), RTLD_NOW | RTLD_NOLOAD);
	// RTLD_NOLOAD gives a handle only to a library already in memory, so this is the journal the
	// core's calls wrote to. The handle is a new reference, hence the dlclose.
	ASSERT_NE(lib, nullptr);
	auto read_journal = reinterpret_cast<const char *(*)(void)>(dlsym(lib, "test_journal"));
	EXPECT_STREQ(read_journal(), "load free_locale");
	dlclose(lib);
}

// The code is -1 for a null argument or a core that is not running, and -2 for a file that cannot
// be loaded.
TEST_F(ModuleTest, OpenModuleResultCodes)
{
	start();
	zub_module_t *module = nullptr;
	EXPECT_EQ(zub_open_module(nullptr, "x.so", nullptr), -1);
	EXPECT_EQ(zub_open_module(&module, nullptr, nullptr), -1);

	std::string missing = path("missing.so");
	EXPECT_EQ(zub_open_module(&module, missing.c_str(), nullptr), -2);
	EXPECT_TRUE(logged(LOG_WARNING, "Module '" + missing + "' not loaded"));
	EXPECT_EQ(module, nullptr);

	zub_shutdown();
	EXPECT_EQ(zub_open_module(&module, missing.c_str(), nullptr), -1);
	EXPECT_FALSE(zub_init_module(module));
}

TEST_F(ModuleTest, InitRunsTheLoadExportOnce)
{
	std::string probe = install("mod-probe.so", "plugins/mod-probe.so");
	start();
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, probe.c_str(), nullptr), 0);
	EXPECT_TRUE(zub_init_module(module));
	// The second call reports success without running the export again; otherwise the journal
	// would read "load load".
	EXPECT_TRUE(zub_init_module(module));
	EXPECT_EQ(journal(module), "load");
	EXPECT_FALSE(zub_init_module(nullptr));
}

TEST_F(ModuleTest, TwoModulesWithOneNameAreBothLoadedAndTheNewestIsFound)
{
	std::string first = install("mod-probe.so", "one/mod-probe.so");
	std::string second = install("mod-probe.so", "two/mod-probe.so");
	start();

	zub_module_t *a = nullptr, *b = nullptr;
	ASSERT_EQ(zub_open_module(&a, first.c_str(), nullptr), 0);
	ASSERT_EQ(zub_open_module(&b, second.c_str(), nullptr), 0);
	EXPECT_TRUE(zub_init_module(a));
	EXPECT_TRUE(zub_init_module(b));
	EXPECT_EQ(zub_get_module("mod-probe"), b);

	// The newest module is at the head of the list, so the search by name meets b before a. Both
	// use the same source id, but mod-probe returns true whatever comes of its registration.
	EXPECT_EQ(loaded_modules(), (std::vector<zub_module_t *>{b, a}));
}

TEST_F(ModuleTest, ModuleQueries)
{
	std::string probe = install("mod-probe.so", "plugins/mod-probe.so");
	start();
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, probe.c_str(), path("data/mod-probe").c_str()), 0);

	EXPECT_STREQ(zub_get_module_description(module), "Records what the core calls");
	// mod-probe.c defines a description but no name or author, and no name is made up from the
	// file name. The queries already work on a module that is opened but not initialised.
	EXPECT_EQ(zub_get_module_name(module), nullptr);
	EXPECT_EQ(zub_get_module_author(module), nullptr);
	EXPECT_STREQ(zub_get_module_data_path(module), path("data/mod-probe").c_str());
	EXPECT_NE(zub_get_module_lib(module), nullptr);
	EXPECT_EQ(zub_get_module_lib(nullptr), nullptr);
	EXPECT_EQ(zub_get_module_data_path(nullptr), nullptr);
	EXPECT_EQ(zub_get_module_description(nullptr), nullptr);
	EXPECT_EQ(zub_get_module(nullptr), nullptr);
}
