/* The misc area's HDMI multi-view: hidden without an IoX3, the audio sources a model can
 * use, the routes and audio settings it makes and removes (read back from the simulated
 * card), forced off while an output runs, applied from the saved file at the end of
 * loading, and the card entry held while its card is used when the aja module re-enumerates
 * a re-indexed card on another thread. */
#include "aja-dialog-fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

const char *const kIoX3 = "IoX3_X30001";

/* The four multi-view routes: SDI input i to quadrant i of the HDMI output. */
const std::pair<NTV2InputCrosspointID, NTV2OutputCrosspointID> kQuadrants[] = {
    {NTV2_XptHDMIOutInput, NTV2_XptSDIIn1},
    {NTV2_XptHDMIOutQ2Input, NTV2_XptSDIIn2},
    {NTV2_XptHDMIOutQ3Input, NTV2_XptSDIIn3},
    {NTV2_XptHDMIOutQ4Input, NTV2_XptSDIIn4}};

NTV2OutputCrosspointID fed_from(CNTV2Card &card, NTV2InputCrosspointID input)
{
	NTV2OutputCrosspointID output = NTV2_XptBlack;
	card.GetConnectedOutput(input, output);
	return output;
}

bool quadrants_routed(CNTV2Card &card)
{
	for (const auto &q : kQuadrants)
		if (fed_from(card, q.first) != q.second)
			return false;
	return true;
}

bool no_quadrant_routed(CNTV2Card &card)
{
	for (const auto &q : kQuadrants)
		if (fed_from(card, q.first) != NTV2_XptBlack)
			return false;
	return true;
}

bool bypass(int card)
{
	return (ajasim::read_register(card, kRegMultiRasterControl) & kRegMaskMultiRasterBypass) != 0;
}

} // namespace

class MultiViewTest : public AjaDialogTest
{
      protected:
	/* Opens the dialog; its misc form once built. */
	ZUBPropertiesView *OpenMisc()
	{
		if (!OpenDialog())
			return nullptr;
		ZUBPropertiesView *misc = Form("miscPropertiesLayout");
		if (misc)
			process_events_until([&] { return misc->Properties() != nullptr; });
		return misc;
	}
	/* Clicks the form's "Enable Multi View" check box. */
	void ClickEnable(ZUBPropertiesView *misc)
	{
		auto *box = misc->findChild<QCheckBox *>();
		ASSERT_NE(box, nullptr);
		box->click();
		QCoreApplication::processEvents();
	}
};

TEST_F(MultiViewTest, WithoutAnIoX3TheMiscAreaShowsNothing)
{
	Plug("KONA 5", "K50001");
	Start();
	ZUBPropertiesView *misc = OpenMisc();
	ASSERT_NE(misc, nullptr);
	ASSERT_NE(misc->Properties(), nullptr);
	for (const char *name : {"ui_prop_device", "ui_prop_multi_view_enable",
				 "ui_prop_multi_view_audio_source"}) {
		zub_property_t *p = zub_properties_get(misc->Properties(), name);
		ASSERT_NE(p, nullptr) << name;
		EXPECT_FALSE(zub_property_visible(p)) << name;
	}
	EXPECT_EQ(misc->findChild<QCheckBox *>(), nullptr);
	auto *label = Find<QLabel>("label_3");
	ASSERT_NE(label, nullptr);
	EXPECT_TRUE(label->isHidden());
}

TEST_F(MultiViewTest, TheAudioSourcesAreTheSdiInputsTheModelCanUse)
{
	ajasim::set_input_sources(DEVICE_ID_IOX3, (1 << NTV2_INPUTSOURCE_SDI1) |
						      (1 << NTV2_INPUTSOURCE_SDI2));
	Plug("IoX3", "X30001");
	Plug("KONA 5", "K50001");
	Start();
	ZUBPropertiesView *misc = OpenMisc();
	ASSERT_NE(misc, nullptr);
	zub_property_t *audio =
	    zub_properties_get(misc->Properties(), "ui_prop_multi_view_audio_source");
	ASSERT_NE(audio, nullptr);
	EXPECT_TRUE(zub_property_visible(audio));
	ASSERT_EQ(zub_property_list_item_count(audio), 2u);
	EXPECT_STREQ(zub_property_list_item_name(audio, 0), "SDI1");
	EXPECT_EQ(zub_property_list_item_int(audio, 0), 5);
	EXPECT_STREQ(zub_property_list_item_name(audio, 1), "SDI2");
	EXPECT_EQ(zub_property_list_item_int(audio, 1), 6);
	/* Both cards are offered, in the manager's map order. */
	zub_property_t *devices = zub_properties_get(misc->Properties(), "ui_prop_device");
	ASSERT_EQ(zub_property_list_item_count(devices), 2u);
	EXPECT_STREQ(zub_property_list_item_string(devices, 0), kIoX3);
	EXPECT_STREQ(zub_property_list_item_string(devices, 1), "Kona5_K50001");
	EXPECT_FALSE(Find<QLabel>("label_3")->isHidden());

	/* Choosing the KONA 5 refills the list with its four inputs and disables the
	 * multi-view settings. */
	zub_data_set_string(misc->Settings(), "ui_prop_device", "Kona5_K50001");
	EXPECT_TRUE(zub_property_modified(devices, misc->Settings()));
	EXPECT_EQ(zub_property_list_item_count(audio), 4u);
	EXPECT_FALSE(zub_property_enabled(audio));
	EXPECT_FALSE(zub_property_enabled(
	    zub_properties_get(misc->Properties(), "ui_prop_multi_view_enable")));
}

TEST_F(MultiViewTest, EnablingRoutesTheQuadrantsAndTheAudioAndDisablingRemovesThem)
{
	const int x3 = Plug("IoX3", "X30001");
	Start();
	CNTV2Card card(0);
	ASSERT_TRUE(card.Connect(NTV2_XptSDIOut3Input, NTV2_XptFrameBuffer1YUV));
	ASSERT_TRUE(bypass(x3));
	WriteProps("ajaMiscProps.json",
		   std::string("{\"ui_prop_device\": \"") + kIoX3 +
		       "\", \"ui_prop_multi_view_audio_source\": 6}");
	ZUBPropertiesView *misc = OpenMisc();
	ASSERT_NE(misc, nullptr);

	ClickEnable(misc);
	EXPECT_TRUE(quadrants_routed(card));
	EXPECT_EQ(fed_from(card, NTV2_XptSDIOut3Input), NTV2_XptFrameBuffer1YUV);
	EXPECT_FALSE(bypass(x3));
	/* SDI 2's audio (the second audio system) on the mixer, the monitor and HDMI. */
	const std::pair<uint32_t, uint32_t> audio[] = {
	    {kRegAudioMixerMainInput, NTV2_AUDIOSYSTEM_2},
	    {kRegAudioMixerAux1Mute, 0xFFFF},
	    {kRegAudioMixerAux2Mute, 0xFFFF},
	    {kRegAudioMonitorSource, NTV2_AUDIOSYSTEM_2 << 4 | NTV2_AudioChannel1_2},
	    {kRegHDMIOutAudioControl, NTV2_AUDIOSYSTEM_2 << 4 | kRegMaskHDMIOutAudio8Channels},
	};
	for (const auto &reg : audio)
		EXPECT_EQ(ajasim::read_register(x3, reg.first), reg.second)
		    << NTV2RegisterNumberToString(reg.first);
	EXPECT_EQ(ajasim::read_register(x3, kRegHDMIOutControl) & kRegMaskHDMIOutAudioSource,
		  NTV2_AUDIOSYSTEM_2 << 4 | NTV2_AudioChannel1_2);
	EXPECT_TRUE(ajasim::read_register(x3, kRegAud1Control + 1) & kRegMaskAudioLoopBack);
	zub_data_t *saved = ReadProps("ajaMiscProps.json");
	EXPECT_TRUE(zub_data_get_bool(saved, "ui_prop_multi_view_enable"));
	zub_data_release(saved);

	ClickEnable(misc);
	EXPECT_TRUE(no_quadrant_routed(card));
	EXPECT_EQ(fed_from(card, NTV2_XptSDIOut3Input), NTV2_XptFrameBuffer1YUV);
	EXPECT_TRUE(bypass(x3));
}

TEST_F(MultiViewTest, EnablingWhileAnOutputRunsConfiguresItAsDisabled)
{
	const int x3 = Plug("IoX3", "X30001");
	Start();
	main->add_scene("Program", 0xFF0000FF);
	WriteProps("ajaOutputProps.json",
		   std::string("{\"ui_prop_device\": \"") + kIoX3 +
		       "\", \"ui_prop_output\": 0, \"ui_prop_vid_fmt\": 4, \"ui_prop_pix_fmt\": 1, "
		       "\"aja_output_id\": \"aja_output\"}");
	WriteProps("ajaMiscProps.json",
		   std::string("{\"ui_prop_device\": \"") + kIoX3 +
		       "\", \"ui_prop_multi_view_audio_source\": 5}");
	ZUBPropertiesView *misc = OpenMisc();
	ASSERT_NE(misc, nullptr);
	auto *button = Find<QPushButton>("outputButton");
	button->click();
	ASSERT_TRUE(button->isChecked());

	CNTV2Card card(0);
	for (const auto &q : kQuadrants)
		card.Connect(q.first, q.second);
	card.SetMultiRasterBypassEnable(false);
	ClickEnable(misc);
	EXPECT_TRUE(zub_data_get_bool(misc->Settings(), "ui_prop_multi_view_enable"));
	EXPECT_TRUE(no_quadrant_routed(card));
	EXPECT_TRUE(bypass(x3));
}

TEST_F(MultiViewTest, TheSavedMultiViewIsAppliedAtTheEndOfLoading)
{
	const int x3 = Plug("IoX3", "X30001");
	Start();
	CNTV2Card card(0);
	struct Case {
		const char *what;
		std::string misc; /* empty: no file */
		bool configured;
	} cases[] = {
	    {"no misc file", "", false},
	    {"a card that is not there",
	     "{\"ui_prop_device\": \"IoX3_GONE\", \"ui_prop_multi_view_enable\": true}", false},
	    {"the IoX3", std::string("{\"ui_prop_device\": \"") + kIoX3 +
			     "\", \"ui_prop_multi_view_enable\": true, "
			     "\"ui_prop_multi_view_audio_source\": 7}",
	     true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		if (!c.misc.empty())
			WriteProps("ajaMiscProps.json", c.misc);
		ajasim::clear_journal(x3);
		Fire(ZUB_FRONTEND_EVENT_FINISHED_LOADING);
		EXPECT_EQ(ajasim::journal(x3).empty(), !c.configured);
		EXPECT_EQ(quadrants_routed(card), c.configured);
		EXPECT_EQ(bypass(x3), !c.configured);
	}
	EXPECT_EQ(ajasim::read_register(x3, kRegAudioMonitorSource), NTV2_AUDIOSYSTEM_3 << 4);
}

TEST_F(MultiViewTest, TogglingWhileTheModuleReenumeratesAReindexedCardKeepsTheEntry)
{
	const int kona = Plug("KONA 5", "K50001");
	Plug("IoX3", "X30001");
	Start();
	WriteProps("ajaMiscProps.json", std::string("{\"ui_prop_device\": \"") + kIoX3 +
					    "\", \"ui_prop_multi_view_audio_source\": 5}");
	ZUBPropertiesView *misc = OpenMisc();
	ASSERT_NE(misc, nullptr);
	zub_property_t *enable =
	    zub_properties_get(misc->Properties(), "ui_prop_multi_view_enable");
	ASSERT_NE(enable, nullptr);

	/* A source whose every update (run on the graphics thread) re-enumerates the cards:
	 * with the KONA 5 unplugged and plugged again the IoX3's index changes each time, and
	 * its entry is made anew. */
	zub_data_t *settings = zub_data_create();
	zub_source_t *source = zub_source_create("aja_source", "re-enumerating", settings, nullptr);
	ASSERT_NE(source, nullptr);
	std::atomic<bool> done{false};
	std::thread updates([&] {
		for (int i = 0; i < 150; i++) {
			ajasim::set_plugged(kona, i % 2 == 1);
			zub_source_update(source, settings);
			std::this_thread::sleep_for(std::chrono::milliseconds(8));
		}
		done = true;
	});
	/* A toggle that comes while an enumeration re-makes the IoX3's entry, or after one
	 * whose scan saw the other plug state than the opening (the plugging runs beside
	 * it), finds no card and changes nothing; the others reach it. */
	int toggles = 0, applied = 0;
	while (!done || toggles < 20) {
		zub_data_set_bool(misc->Settings(), "ui_prop_multi_view_enable", toggles % 2 == 0);
		applied += zub_property_modified(enable, misc->Settings()) ? 1 : 0;
		toggles++;
	}
	updates.join();
	EXPECT_GT(applied, 0);
	zub_source_release(source);
	zub_data_release(settings);
	ajasim::set_plugged(kona, true);
}
