/* Finding and binding the converter library: the two shell folders, a library without one
 * of the nine functions, and unloading. */
#include "ca-test.h"

#include <dlfcn.h>

namespace
{

// Checks how the module finds, binds and frees the converter library, mostly through the log and
// the encoder registry. start() selects the library variant and the folder, and a type that is
// absent from the registry shows up as a null codec. library_loaded() asks the dynamic linker
// directly, which proves that a failed binding or a core shutdown really lets go of the library.
const char shell_warning[] = "[CoreAudio encoder]: Could not retrieve shell path";
const char not_installed[] = "[CoreAudio encoder]: CoreAudio AAC encoder not installed on the "
			     "system or couldn't be loaded";

bool library_loaded(const char *variant)
{
	const std::string path =
		std::string(COREAUDIO_BUILD_DIR "/") + variant + "/CoreAudioToolbox.so";
	// RTLD_NOLOAD only looks and never loads, but a hit adds a reference; without the dlclose()
	// the check itself would keep the library in memory.
	void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (lib)
		dlclose(lib);
	return lib != nullptr;
}

TEST_F(CoreAudioTest, WithoutLibraryBothFoldersWarnAndNoTypeIsRegistered)
{
	start("");
	// With the empty variant neither folder is set, so each of the two lookups warns once.
	EXPECT_EQ(log.count(LOG_WARNING, shell_warning), 2);
	EXPECT_TRUE(log.has(LOG_WARNING, not_installed));
	EXPECT_EQ(zub_get_encoder_codec("CoreAudio_AAC"), nullptr);
	EXPECT_STREQ(zub_get_module_description(module), "Apple CoreAudio based encoder");
}

struct FolderCase {
	int folder;
	int shell_warnings;
};

class CoreAudioFolders : public CoreAudioTest, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P(CoreAudioFolders, LibraryInAKnownFolderRegistersTheType)
{
	start("full", GetParam().folder);
	EXPECT_EQ(log.count(LOG_WARNING, shell_warning), GetParam().shell_warnings);
	EXPECT_TRUE(log.has(LOG_INFO, "[CoreAudio encoder]: Adding CoreAudio AAC encoder"));
	EXPECT_FALSE(log.has(LOG_WARNING, not_installed));
	EXPECT_STREQ(zub_get_encoder_codec("CoreAudio_AAC"), "AAC");
	EXPECT_EQ(zub_get_encoder_type("CoreAudio_AAC"), ZUB_ENCODER_AUDIO);
	EXPECT_STREQ(zub_encoder_get_display_name("CoreAudio_AAC"),
		     zub_module_get_locale_text(module, "CoreAudioAAC"));
	// The display name must differ from its lookup key, which shows that a translation was found.
	EXPECT_STRNE(zub_encoder_get_display_name("CoreAudio_AAC"), "CoreAudioAAC");
}

// The common folder is tried first: a library there gives no warning, while one in program files
// is reached after one failed lookup.
INSTANTIATE_TEST_SUITE_P(Folders, CoreAudioFolders,
			 ::testing::Values(FolderCase{0, 0}, FolderCase{1, 1}));

TEST_F(CoreAudioTest, MissingExportIsNamedAndTheLibraryFreed)
{
	start("missing-export");
	EXPECT_TRUE(log.has(LOG_ERROR, "[CoreAudio encoder]: Couldn't load AudioFormatGetPropertyInfo "
				       "from CoreAudioToolbox.dll: 2 (0x2)"));
	EXPECT_TRUE(log.has(LOG_WARNING, not_installed));
	EXPECT_EQ(zub_get_encoder_codec("CoreAudio_AAC"), nullptr);
	// The library did open before the missing function was noticed, so it has to be closed again.
	EXPECT_FALSE(library_loaded("missing-export"));
}

TEST_F(CoreAudioTest, ModuleUnloadFreesTheLibrary)
{
	start("full");
	EXPECT_TRUE(library_loaded("full"));
	zub_shutdown();
	// Keeps TearDown() from shutting the core down a second time.
	started = false;
	EXPECT_FALSE(library_loaded("full"));
}

} // namespace
