/* The settings form: sample rates and bitrates as the converter offers them, and the
 * bitrate list rebuilt for a chosen sample rate. */
#include "ca-test.h"
#include "zub-properties.h"

namespace
{

// Opens the encoder's settings form and compares its lists, in order, with what the converter
// offers. values() flattens a list property into its integers, so one comparison covers content,
// order and duplicates. The tests look at the form as first opened, then after a sample rate
// change sent through zub_property_modified(), and last with the converter calls made to fail. The
// core must be started before a form can be requested, and each form is destroyed by the test that
// opened it.
std::vector<long long> values(zub_property_t *list)
{
	std::vector<long long> v;
	for (size_t i = 0; i < zub_property_list_item_count(list); i++)
		v.push_back(zub_property_list_item_int(list, i));
	return v;
}

TEST_F(CoreAudioTest, FormListsRatesAndBitratesAscending)
{
	start();
	zub_properties_t *props = zub_get_encoder_properties("CoreAudio_AAC");
	ASSERT_NE(props, nullptr);

	zub_property_t *rates = zub_properties_get(props, "samplerate");
	ASSERT_NE(rates, nullptr);
	// The first entry pairs a translated label with the value 0, which is also the default of
	// "samplerate"; real rates follow from index 1, which puts 44100 at index 8.
	EXPECT_STREQ(zub_property_list_item_name(rates, 0),
		     zub_module_get_locale_text(module, "UseInputSampleRate"));
	EXPECT_EQ(values(rates), (std::vector<long long>{0, 8000, 11025, 12000, 16000, 22050,
							 24000, 32000, 44100, 48000}));
	EXPECT_STREQ(zub_property_list_item_name(rates, 8), "44100");

	zub_property_t *bitrates = zub_properties_get(props, "bitrate");
	ASSERT_NE(bitrates, nullptr);
	EXPECT_EQ(values(bitrates), (std::vector<long long>{32, 48, 64, 80, 96, 112, 128, 160,
							    192, 224, 256, 288, 320}));
	EXPECT_STREQ(zub_property_list_item_name(bitrates, 6), "128");
	EXPECT_NE(zub_properties_get(props, "allow he-aac"), nullptr);

	// The rate and its unit are joined by a no-break space, so a plain space here would not match.
	EXPECT_TRUE(log.has_prefix("[CoreAudio encoder]: Bitrate enumeration log:\nTrying "
				   "kAudioFormatMPEG4AAC_HE_V2 (0x61616370) at 44100\u00a0hz\n"));
	EXPECT_TRUE(log.has_prefix("[CoreAudio encoder]: Sample rate enumeration log:\nTrying "
				   "kAudioFormatMPEG4AAC_HE_V2 (0x61616370)\n"));
	zub_properties_destroy(props);
}

TEST_F(CoreAudioTest, SampleRateChoiceRebuildsBitratesWithTheCurrentOneDisabled)
{
	start();
	zub_properties_t *props = zub_get_encoder_properties("CoreAudio_AAC");
	zub_property_t *rates = zub_properties_get(props, "samplerate");
	zub_data_t *s = zub_data_create();
	zub_data_set_int(s, "samplerate", 8000);
	zub_data_set_int(s, "bitrate", 320);
	// Opening the form has already logged a bitrate enumeration; clearing it makes the prefix
	// check below match only the one from the rebuild.
	log.clear();
	EXPECT_TRUE(zub_property_modified(rates, s));

	zub_property_t *bitrates = zub_properties_get(props, "bitrate");
	const std::vector<long long> listed = values(bitrates);
	// At 8000 the offered bitrates end at 96. The 320 held in the settings is not among them, yet
	// it is kept as an extra entry so the list still shows the current value.
	EXPECT_EQ(listed, (std::vector<long long>{32, 48, 64, 80, 96, 320}));
	// Only that extra entry is disabled; the five offered ones stay selectable.
	for (size_t i = 0; i < listed.size(); i++)
		EXPECT_EQ(zub_property_list_item_disabled(bitrates, i), listed[i] == 320);
	EXPECT_TRUE(log.has_prefix("[CoreAudio encoder]: Bitrate enumeration log:\nTrying "
				   "kAudioFormatMPEG4AAC_HE_V2 (0x61616370) at 8000\u00a0hz\n"));

	/* A form without a bitrate list has nothing to rebuild. */
	zub_properties_remove_by_name(props, "bitrate");
	// The callback's false tells the caller that the form did not change.
	EXPECT_FALSE(zub_property_modified(rates, s));
	zub_data_release(s);
	zub_properties_destroy(props);
}

TEST_F(CoreAudioTest, NoRatesOrBitratesAreErrors)
{
	start();
	// Set after start(), so the module loads undisturbed and just the form's queries fail. A comma
	// separates the entries: the first fails one property of a call, the second a whole call.
	ScopedEnv fail("TAVI_COREAUDIO_FAIL", "AudioFormatGetPropertyInfo:erat=-50,AudioConverterNew=-50");
	zub_properties_t *props = zub_get_encoder_properties("CoreAudio_AAC");
	// The entry for the input rate does not depend on the converter and survives, while the
	// bitrate list has no such fixed entry and comes out empty.
	EXPECT_EQ(values(zub_properties_get(props, "samplerate")), (std::vector<long long>{0}));
	EXPECT_TRUE(values(zub_properties_get(props, "bitrate")).empty());
	EXPECT_TRUE(log.has_prefix("[CoreAudio encoder]: Couldn't find available sample rates:\n"
				   "Trying kAudioFormatMPEG4AAC_HE_V2 (0x61616370)\n"
				   "AudioFormatGetPropertyInfo(kAudioFormatProperty_"
				   "AvailableEncodeSampleRates): kAudio_ParamError (-50)\n"));
	EXPECT_TRUE(log.has_prefix("[CoreAudio encoder]: Couldn't find available bitrates:\n"));
	zub_properties_destroy(props);
}

} // namespace
