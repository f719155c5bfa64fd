// The aja module as the core loads it beside a module built apart (as the output dialog
// is): no card, the registered types and "aja_loaded", every entry operation through the
// shared header, and the release of every card at unload.
#include "aja-test.h"

#include "entry-transcript.h"
#include "zub-module.h"
#include "zub-output.h"
#include "zub-source.h"
#include "zub.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// Each test gets a private directory tree with both modules in bin and the aja data beside them,
// and the core loads them from there by path. A test first adds its simulated cards, then calls
// load(), and only then asks the core or the probe module for results.
class AjaModule : public AjaTest
{
      protected:
	void SetUp() override
	{
		AjaTest::SetUp();
		// mkdtemp replaces the X's in place, so the name must sit in a writable array; tmpl holds
		// the finished path afterwards.
		char tmpl[] = "/tmp/tavi-aja-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root_ = tmpl;
		// mkdtemp creates the directory with mode 0700, and the loop at the end of SetUp does not
		// visit the root itself, so its mode is widened here.
		chmod(tmpl, 0755);
		fs::create_directories(root_ / "bin");
		fs::create_directories(root_ / "data");
		// The file name without ".so" is the name under which the tests ask zub_get_module for the
		// module.
		fs::copy_file(AJA_MODULE, root_ / "bin/aja.so");
		fs::copy_file(AJA_PROBE_MODULE, root_ / "bin/aja-dialog-probe.so");
		fs::copy(AJA_DATA, root_ / "data/aja", fs::copy_options::recursive);
		// Directories need the execute bit to be entered; a shared object only has to be readable
		// to be loaded, so 0644 is enough for the files.
		for (const auto &p : fs::recursive_directory_iterator(root_))
			chmod(p.path().c_str(), p.is_directory() ? 0755 : 0644);
	}

	void TearDown() override
	{
		// A test may already have shut the core down to look at the cards afterwards, hence the
		// check. The core stops before the tree its modules came from is deleted.
		if (zub_initialized())
			zub_shutdown();
		fs::remove_all(root_);
		AjaTest::TearDown();
	}

	/* Starts the core and loads both modules the way the host does. */
	void load()
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		// The core puts each module's name in place of %module%, so the data of "aja" is looked
		// for in data/aja, where SetUp copied it.
		zub_add_module_path((root_ / "bin").c_str(), (root_ / "data/%module%").c_str());
		zub_load_all_modules();
		zub_post_load_modules();
	}

	// The cast is unchecked, so F must match the exported function's real signature. The result is
	// null when the probe module is not loaded or lacks the symbol, and callers assert on it
	// before calling.
	template <typename F> F probe(const char *name)
	{
		zub_module_t *m = zub_get_module("aja-dialog-probe");
		return m ? reinterpret_cast<F>(dlsym(zub_get_module_lib(m), name)) : nullptr;
	}

	// Walks the registered ids by index until the enumeration returns false, comparing text rather
	// than pointers.
	static bool has_source_type(const char *want)
	{
		const char *id;
		for (size_t i = 0; zub_enum_source_types(i, &id); i++)
			if (std::string(id) == want)
				return true;
		return false;
	}

	static bool has_output_type(const char *want)
	{
		const char *id;
		for (size_t i = 0; zub_enum_output_types(i, &id); i++)
			if (std::string(id) == want)
				return true;
		return false;
	}

	fs::path root_;
};

TEST_F(AjaModule, WithoutACardTheModuleRefusesToLoadAndSendsNothing)
{
	load();
	EXPECT_TRUE(log_.has(LOG_WARNING, "No AJA devices found, skipping loading AJA plugin"));
	EXPECT_EQ(zub_get_module("aja"), nullptr);
	EXPECT_FALSE(has_source_type("aja_source"));
	EXPECT_FALSE(has_output_type("aja_output"));
	// The probe module loads even without a card, so its function can be called; it returns null
	// because no aja module is there to supply a manager.
	auto manager = probe<void *(*)(void)>("dialog_probe_manager");
	ASSERT_TRUE(manager);
	EXPECT_EQ(manager(), nullptr);
}

TEST_F(AjaModule, WithCardsBothTypesRegisterAndTheDialogGetsTheManager)
{
	// Cards must be plugged in before load(), since the module refuses to load when it finds none.
	ajasim::add_card("KONA 5", "5X1");
	ajasim::add_card("IoX3", "");
	load();
	ASSERT_NE(zub_get_module("aja"), nullptr);
	EXPECT_STREQ(zub_get_module_description(zub_get_module("aja")), "aja");
	EXPECT_TRUE(has_source_type("aja_source"));
	EXPECT_TRUE(has_output_type("aja_output"));
	EXPECT_EQ(zub_get_source_output_flags("aja_source"), 135u);
	EXPECT_STREQ(zub_source_get_display_name("aja_source"), "AJA I/O Device Capture");
	EXPECT_STREQ(zub_output_get_display_name("aja_output"), "AJA I/O Device Output");

	zub_data_t *source_defaults = zub_get_source_defaults("aja_source");
	// 22 is the selection aja_output_create turns down as not valid, so a new source or output
	// starts with no connector chosen.
	EXPECT_EQ(zub_data_get_int(source_defaults, "ui_prop_input"), 22);
	EXPECT_EQ(zub_data_get_int(source_defaults, "ui_prop_vid_fmt"), -1);
	EXPECT_EQ(zub_data_get_int(source_defaults, "ui_prop_sdi_transport_4k"), 1);
	zub_data_release(source_defaults);
	zub_data_t *output_defaults = zub_output_defaults("aja_output");
	EXPECT_EQ(zub_data_get_int(output_defaults, "ui_prop_output"), 22);
	EXPECT_EQ(zub_data_get_int(output_defaults, "ui_prop_vid_fmt"), 4);
	EXPECT_EQ(zub_data_get_int(output_defaults, "ui_prop_pix_fmt"), 1);
	EXPECT_EQ(zub_data_get_int(output_defaults, "ui_prop_sdi_transport"), 0);
	zub_data_release(output_defaults);

	auto manager_of_probe = probe<void *(*)(void)>("dialog_probe_manager");
	ASSERT_TRUE(manager_of_probe);
	// The pointer crosses the module boundary untyped; using it relies on both sides being built
	// with the same CardManager layout.
	auto manager = reinterpret_cast<aja::CardManager *>(manager_of_probe());
	ASSERT_NE(manager, nullptr);
	/* Not the test program's own manager: the one inside the module. */
	EXPECT_NE(manager, &aja::CardManager::Instance());
	EXPECT_EQ(manager->NumCardEntries(), 2u);
	EXPECT_TRUE(log_.has(LOG_DEBUG, "NTV2 Card Initialized: Kona5_5X1"));
	EXPECT_TRUE(log_.has(LOG_DEBUG, "NTV2 Card Initialized: IoX3 - 1"));
}

TEST_F(AjaModule, AModuleBuiltApartSeesTheSameResultsAsTheModuleItself)
{
	ajasim::add_card("KONA 5", "5X1");
	ajasim::add_card("Io4K", "IO");
	ajasim::add_card("T-TAP Pro", "");
	load();
	auto transcript = probe<const char *(*)(void)>("dialog_probe_transcript");
	ASSERT_TRUE(transcript);
	// Copied into a string at once, so the comparison below does not depend on memory belonging to
	// the probe module.
	std::string outside = transcript();
	ASSERT_FALSE(outside.empty());

	/* The same calls on entries this program made from the same header and code. */
	aja::CardManager::Instance().EnumerateCards();
	// This program's manager is a separate instance from the module's, which is why it had to
	// enumerate the cards itself first.
	std::string inside = EntryTranscript(aja::CardManager::Instance());
	EXPECT_EQ(outside, inside);
	// Equality alone would also hold if both transcripts were wrong in the same way, so a few
	// known lines are checked as well.
	EXPECT_NE(outside.find("display=0 - KONA 5 (5X1)\n"), std::string::npos);
	EXPECT_NE(outside.find("acquire_in=0\n"), std::string::npos);
	EXPECT_NE(outside.find("rename=1\n"), std::string::npos);
}

TEST_F(AjaModule, UnloadGivesEveryCardBack)
{
	int k5 = ajasim::add_card("KONA 5", "5X1");
	int hbr = ajasim::add_card("Corvid HB-R", "H");
	load();
	for (int card : {k5, hbr}) {
		// Loading the module marks each card as held: system audio is suspended and the process ID
		// is written. The module runs inside this process, so getpid() matches.
		EXPECT_EQ(ajasim::read_register(card, kVRegSuspendSystemAudio), 1u);
		EXPECT_EQ(ajasim::read_register(card, kVRegApplicationPID), uint32_t(getpid()));
	}
	// A non-zero value is planted so that the zero read at the end proves unloading wrote the
	// register.
	ajasim::write_register(k5, kRegHDMIOutControl, 0x20);
	// Shutting down here, not in TearDown, leaves the simulated cards in place so their registers
	// can still be read.
	zub_shutdown();
	for (int card : {k5, hbr}) {
		SCOPED_TRACE(card);
		EXPECT_EQ(ajasim::read_register(card, kVRegSuspendSystemAudio), 0u);
		EXPECT_EQ(ajasim::read_register(card, kVRegEveryFrameTaskFilter), 1u);
		EXPECT_EQ(ajasim::read_register(card, kVRegApplicationCode), 0u);
	}
	EXPECT_EQ(ajasim::read_register(k5, kRegHDMIOutControl), 0u);
}

} // namespace
