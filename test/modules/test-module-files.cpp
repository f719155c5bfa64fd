// The files around a module: how search locations find module libraries and data
// folders, module texts with their locale overlay, data files and configuration paths.
#include "module-test.h"

namespace
{

// Asks through the module's own export, so it sees the texts as the module does. The module must
// be a copy of mod-probe, the one test module that exports test_text.
const char *text_of(zub_module_t *module, const char *key)
{
	auto fn = reinterpret_cast<const char *(*)(const char *)>(
	    dlsym(zub_get_module_lib(module), "test_text"));
	return fn(key);
}

} // namespace

// A location without %module% is searched for library files, one that ends in %module% for folders
// that hold a library of their own name. Both layouts contain entries of the wrong kind, which
// must not be reported.
TEST_F(ModuleTest, FileLocationsFindOnlyLibrariesAndFolderLocationsOnlyFolders)
{
	install("plain.so", "files/a.so");
	install("plain.so", "files/b.so");
	write("files/notes.txt", "not a module");
	make_dirs(root / "files/folder");

	install("plain.so", "dirs/alpha/alpha.so");
	// The library may carry an extra lib in front of the folder's name. For the data folder,
	// libgamma has two candidates and gets the one with its full name, libbeta has just beta and
	// gets that, and alpha is reported although its data folder does not exist.
	install("plain.so", "dirs/libbeta/liblibbeta.so");
	install("plain.so", "dirs/libgamma/libgamma.so");
	make_dirs(root / "dirs/empty");
	install("plain.so", "dirs/loose.so");
	make_dirs(root / "dirdata/beta");
	make_dirs(root / "dirdata/libgamma");
	make_dirs(root / "dirdata/gamma");

	start();
	zub_add_module_path(path("files/").c_str(), path("data/%module%/").c_str());
	// %module% becomes the file name without .so, and the trailing slashes of both patterns are
	// gone from the results.
	EXPECT_EQ(find_all(), (std::vector<Found>{
				  {path("files/a.so"), path("data/a")},
				  {path("files/b.so"), path("data/b")},
			      }));

	// A restart is needed because one run of the core accepts a single user location.
	zub_shutdown();
	start();
	zub_add_module_path(path("dirs/%module%").c_str(), path("dirdata/%module%").c_str());
	EXPECT_EQ(find_all(), (std::vector<Found>{
				  {path("dirs/alpha/alpha.so"), path("dirdata/alpha")},
				  {path("dirs/libbeta/liblibbeta.so"), path("dirdata/beta")},
				  {path("dirs/libgamma/libgamma.so"), path("dirdata/libgamma")},
			      }));
}

TEST_F(ModuleTest, DataPatternThatIsOnlyASlashGivesNoModule)
{
	install("plain.so", "files/a.so");
	start();
	// Without its trailing slash, dropped as in the test above, nothing is left of this data
	// pattern, and a.so is not reported.
	zub_add_module_path(path("files").c_str(), "/");
	EXPECT_TRUE(find_all().empty());
}

TEST_F(ModuleTest, TextsOverlayTheCurrentLocaleOnTheDefaultOne)
{
	std::string probe = install("mod-probe.so", "plugins/mod-probe.so");
	write("data/mod-probe/locale/en-US.ini",
	      "ProbeSource=\"Probe\"\nOnlyDefault=\"Default\"\n");
	write("data/mod-probe/locale/de-DE.ini", "ProbeSource=\"Sonde\"\n");
	start("de-DE");
	zub_add_module_path(path("plugins").c_str(), path("data/%module%").c_str());
	zub_load_all_modules();

	zub_module_t *module = zub_get_module("mod-probe");
	ASSERT_NE(module, nullptr);
	EXPECT_STREQ(text_of(module, "ProbeSource"), "Sonde");
	EXPECT_STREQ(text_of(module, "OnlyDefault"), "Default");
	EXPECT_STREQ(text_of(module, "Missing"), "Missing");
	EXPECT_STREQ(zub_module_get_locale_text(module, "ProbeSource"), "Sonde");
	EXPECT_STREQ(zub_module_get_locale_text(module, "Missing"), "Missing");
	const char *out = nullptr;
	// The text call falls back to the key; this one tells the caller that the key is missing.
	EXPECT_FALSE(zub_module_get_locale_string(module, "Missing", &out));

	/* A new locale reaches every module; one without its file keeps the default texts. */
	zub_set_locale("fr-FR");
	EXPECT_TRUE(logged(LOG_WARNING, "Failed to load 'fr-FR' text for module: 'mod-probe.so'"));
	// The German text is gone: a change of locale starts again from the default texts and does not
	// lay the new ones over the old.
	EXPECT_STREQ(text_of(module, "ProbeSource"), "Probe");

	zub_set_locale("en-us");
	EXPECT_STREQ(text_of(module, "ProbeSource"), "Probe");

	void *lib = zub_get_module_lib(module);
	zub_shutdown();
	auto text = reinterpret_cast<const char *(*)(const char *)>(dlsym(lib, "test_text"));
	// Shutdown dropped the texts, but the library is still mapped, so its lookup runs and gives
	// back the key.
	EXPECT_STREQ(text("ProbeSource"), "ProbeSource");
}

TEST_F(ModuleTest, MissingDefaultTextsLeaveTheModuleWithKeys)
{
	std::string probe = install("mod-probe.so", "plugins/mod-probe.so");
	write("data/mod-probe/locale/de-DE.ini", "ProbeSource=\"Sonde\"\n");
	start("de-DE");
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, probe.c_str(), path("data/mod-probe").c_str()), 0);

	EXPECT_TRUE(logged(LOG_WARNING, "Failed to load 'en-US' text for module: 'mod-probe.so'"));
	// de-DE.ini exists, yet its text is not used: without the default file the module gets no
	// texts from the current locale either.
	EXPECT_STREQ(text_of(module, "ProbeSource"), "ProbeSource");
	EXPECT_EQ(zub_module_load_locale(module, nullptr, "de-DE"), nullptr);
	EXPECT_TRUE(logged(LOG_WARNING, "zub_module_load_locale: Invalid parameters"));
}

TEST_F(ModuleTest, DataFilesAndConfigurationPaths)
{
	std::string probe = install("mod-probe.so", "plugins/mod-probe.so");
	write("data/mod-probe/effect.effect", "x");

	struct Case {
		const char *config_root;
		const char *file;
		std::string expected;
	};
	// The path is root, module name and file. A slash is added after the root only if it lacks
	// one, a null or empty root gives a relative path, and a null or empty file leaves the path
	// ending in a slash.
	const Case cases[] = {
	    {"/cfg/plugin_config", "settings.json", "/cfg/plugin_config/mod-probe/settings.json"},
	    {"/cfg/plugin_config/", "", "/cfg/plugin_config/mod-probe/"},
	    {"", "a.json", "mod-probe/a.json"},
	    {nullptr, nullptr, "mod-probe/"},
	};
	for (const Case &c : cases) {
		// The configuration root is given at startup, so each case needs its own run of the core.
		start("en-US", c.config_root);
		zub_module_t *module = nullptr;
		ASSERT_EQ(zub_open_module(&module, probe.c_str(), path("data/mod-probe/").c_str()),
			  0);
		char *config = zub_module_get_config_path(module, c.file);
		EXPECT_STREQ(config, c.expected.c_str());
		bfree(config);
		zub_shutdown();
	}

	start();
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, probe.c_str(), path("data/mod-probe").c_str()), 0);
	// A path comes back only for something that exists, and the empty name gives the data folder
	// itself. The caller frees the strings with bfree.
	char *file = zub_find_module_file(module, "effect.effect");
	char *folder = zub_find_module_file(module, "");
	char *none = zub_find_module_file(module, "absent.effect");
	EXPECT_STREQ(file, path("data/mod-probe/effect.effect").c_str());
	EXPECT_STREQ(folder, path("data/mod-probe").c_str());
	EXPECT_EQ(none, nullptr);
	EXPECT_EQ(zub_find_module_file(nullptr, "x"), nullptr);
	EXPECT_EQ(zub_module_get_config_path(nullptr, "x"), nullptr);
	bfree(file);
	bfree(folder);
}

TEST_F(ModuleTest, TheInstallLocationIsSearchedFromTheProgramFolder)
{
	install("mod-probe.so", "zub-plugins/64bit/mod-probe.so");
	write("data/zub-plugins/mod-probe/locale/en-US.ini", "ProbeSource=\"Probe\"\n");
	make_dirs(root / "bin/64bit");
	fs::path old_cwd = fs::current_path();
	fs::current_path(root / "bin/64bit");

	start();
	zub_load_all_modules();
	zub_module_t *module = zub_get_module("mod-probe");
	// The install location is relative, so the folder is switched back only after loading. It
	// happens before the ASSERT, which would leave the test at once and strand later tests in a
	// removed folder.
	fs::current_path(old_cwd);

	ASSERT_NE(module, nullptr);
	EXPECT_STREQ(zub_get_module_data_path(module), "../../data/zub-plugins/mod-probe");
	EXPECT_STREQ(text_of(module, "ProbeSource"), "Probe");
}
