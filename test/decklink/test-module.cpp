/* The module's entry: without the driver it refuses to load with its warning; with it it
 * logs the two version lines, registers both types with their texts and flags, and its
 * source captures a plugged card through the loaded module. */
#include "decklink-test.h"
#include "zub-output.h"
#include "zub-source-object.h"

#include <unistd.h>

namespace
{

// Starts a core for each test and loads the real module file into it, so registration goes through
// the module's own entry. The log capture is a member and thus exists before SetUp runs.
class ModuleTest : public ::testing::Test
{
      protected:
	void SetUp() override { ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr)); }
	void TearDown() override
	{
		zub_shutdown();
		decklink_sim_reset();
	}
	// A module that cannot be opened and one whose initialisation refuses both give false; the log
	// tells them apart.
	bool load()
	{
		zub_module_t *module = nullptr;
		if (zub_open_module(&module, DECKLINK_MODULE, DECKLINK_DATA) != 0)
			return false;
		return zub_init_module(module);
	}
	LogCapture log;
};

} // namespace

TEST_F(ModuleTest, WithoutTheDriverTheModuleRefusesToLoad)
{
	decklink_sim_enable(false);
	EXPECT_FALSE(load());
	EXPECT_TRUE(log.has(LOG_WARNING, "A DeckLink iterator could not be created.  The DeckLink "
					 "drivers may not be installed"));
	// Flags of 0 mean that the source type is unknown to the core, so the refusal left nothing
	// registered.
	EXPECT_EQ(zub_get_source_output_flags("decklink-input"), 0u);
}

TEST_F(ModuleTest, WithTheDriverItRegistersBothTypes)
{
	decklink_sim_enable(true);
	ASSERT_TRUE(load());
	EXPECT_TRUE(log.has(LOG_INFO, "Decklink API Compiled version 11.6"));
	EXPECT_TRUE(log.has(LOG_INFO, "Decklink API Installed version 11.6 (simulated)"));
	EXPECT_TRUE(log.has(LOG_INFO, "decklink stand-in: the cards are simulated; no DeckLink "
				      "driver or hardware is used"));
	EXPECT_EQ(zub_get_source_output_flags("decklink-input"), 16519u);
	EXPECT_STREQ(zub_source_get_display_name("decklink-input"), "Blackmagic Device");
	EXPECT_EQ(zub_get_output_flags("decklink_output"), 3u);
	EXPECT_STREQ(zub_output_get_display_name("decklink_output"), "Blackmagic Device");

	DeckLinkSimDevice card;
	card.persistent_id = 5;
	// A single input mode without Auto gets id 1, the mode_id in the settings below. The 5 in the
	// hash is the persistent id set above.
	card.input_modes = {decklink_sim_mode_720p60()};
	const int number = decklink_sim_plug(card);
	decklink_sim_settle();
	zub_data_t *settings = zub_data_create_from_json(
	    "{\"device_hash\": \"5_DeckLink Mini Recorder\", \"mode_id\": 1}");
	zub_source_t *source = zub_source_create("decklink-input", "card", settings, nullptr);
	zub_data_release(settings);
	ASSERT_NE(source, nullptr);
	// Creating the source does not yet show a running capture; the start is looked for after its
	// update has been run.
	run_update(source);
	EXPECT_TRUE(log.has(LOG_INFO, "decklink: Starting capture..."));
	// The card is not in stepped mode here and delivers frames by itself, so the test polls every
	// 5 ms for at most 2000 rounds, about 10 s.
	for (int i = 0; i < 2000 && decklink_sim_input_state(number).frames < 3; i++)
		usleep(5000);
	EXPECT_GE(decklink_sim_input_state(number).frames, 3u);
	zub_source_release(source);
}
