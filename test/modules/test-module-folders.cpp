// Where module libraries may come from: libraries beside a module are found without a
// run path, folders that other users may write to are refused, and only one user
// location is searched besides the install location.
#include "module-test.h"

TEST_F(ModuleTest, ALibraryBesideTheModuleIsFoundWithoutARunPath)
{
	std::string module_file = install("mod-dep.so", "plugins/mod-dep.so");
	install("dep-lib/libtavi-test-dep.so", "plugins/libtavi-test-dep.so");

	/* The loader alone cannot find the dependency (unless an earlier test in this process
	 * has loaded it already). */
	void *earlier = dlopen("libtavi-test-dep.so", RTLD_NOW | RTLD_NOLOAD);
	if (earlier)
		dlclose(earlier);
	else
		ASSERT_EQ(dlopen(module_file.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);

	start();
	zub_add_module_path(path("plugins").c_str(), path("data/%module%").c_str());
	zub_load_all_modules();

	zub_module_t *module = zub_get_module("mod-dep");
	ASSERT_NE(module, nullptr);
	EXPECT_TRUE(module->loaded);
	auto value = reinterpret_cast<int (*)(void)>(
	    dlsym(zub_get_module_lib(module), "test_module_dep_value"));
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(value(), 42);
}

TEST_F(ModuleTest, MissingDependencyStillFailsCleanly)
{
	std::string module_file = install("mod-absent.so", "alone/mod-absent.so");
	start();
	zub_module_t *module = nullptr;
	EXPECT_EQ(zub_open_module(&module, module_file.c_str(), nullptr), -2);
	EXPECT_TRUE(logged(LOG_WARNING, "Module '" + module_file + "' not loaded"));
}

/* The loader maps a library's segments without checking the file's length, so a cut
 * file would kill the process; such files are refused before the loader sees them. */
TEST_F(ModuleTest, DamagedModuleFilesAreRefusedWithoutACrash)
{
	std::string whole = install("mod-dep.so", "plugins/whole.so");
	std::ifstream in(whole, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), {});
	ASSERT_GT(bytes.size(), 4096u);
	start();

	for (size_t cut : {size_t(0), size_t(16), size_t(64), size_t(1000), bytes.size() / 2,
			   bytes.size() - 1}) {
		SCOPED_TRACE(cut);
		std::string file = "plugins/cut-" + std::to_string(cut) + ".so";
		write(file, bytes.substr(0, cut));
		zub_module_t *module = nullptr;
		EXPECT_EQ(zub_open_module(&module, path(file).c_str(), nullptr), -2);
		EXPECT_TRUE(logged(LOG_WARNING, "Library '" + path(file) +
						    "' is damaged or cut short, it is not loaded"));
	}
}

TEST_F(ModuleTest, FoldersWritableByOthersAreRefused)
{
	std::string probe = install("mod-probe.so", "shared/mod-probe.so");
	start();

	for (mode_t mode : {0775, 0757, 0777}) {
		SCOPED_TRACE(mode);
		chmod(path("shared").c_str(), mode);
		zub_shutdown();
		start();
		zub_add_module_path(path("shared").c_str(), path("data/%module%").c_str());
		zub_load_all_modules();
		EXPECT_EQ(zub_get_module("mod-probe"), nullptr);
		EXPECT_TRUE(logged(LOG_WARNING, "Module folder '" + path("shared") +
						    "' is writable by other users, its modules "
						    "are not loaded"));

		zub_module_t *module = nullptr;
		EXPECT_EQ(zub_open_module(&module, probe.c_str(), nullptr), -2);
	}

	chmod(path("shared").c_str(), 0755);
	zub_shutdown();
	start();
	zub_add_module_path(path("shared").c_str(), path("data/%module%").c_str());
	zub_load_all_modules();
	EXPECT_NE(zub_get_module("mod-probe"), nullptr);
}

TEST_F(ModuleTest, OnlyOneUserLocationIsSearched)
{
	install("mod-probe.so", "first/mod-probe.so");
	install("mod-refuse.so", "second/mod-refuse.so");
	start();
	ASSERT_EQ(zub->module_paths.num, 1u);
	EXPECT_STREQ(zub->module_paths.array[0].bin, "../../zub-plugins/64bit");
	EXPECT_STREQ(zub->module_paths.array[0].data, "../../data/zub-plugins/%module%");

	zub_add_module_path(path("first").c_str(), path("data/%module%").c_str());
	zub_add_module_path(path("second").c_str(), path("data/%module%").c_str());
	EXPECT_TRUE(logged(LOG_WARNING, "Module location '" + path("second") +
					    "' refused: only one user module location is "
					    "allowed"));
	zub_add_module_path(nullptr, "x");

	std::vector<Found> found = find_all();
	ASSERT_EQ(found.size(), 1u);
	EXPECT_EQ(found[0].bin, path("first/mod-probe.so"));
}
