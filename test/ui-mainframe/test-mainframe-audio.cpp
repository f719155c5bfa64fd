/* The output channels' device sources of CMainFrame over the run's private PulseAudio
 * daemon (mainframe-test-main.cpp): the default desktop and microphone captures, and a
 * channel's device created, changed, left alone and cleared. */
#include "mainframe-test.h"

#include "ui-locale.h"

#include <zub.h>

using namespace mainframetest;

namespace
{

struct ChannelSource {
	std::string id, name, device;
	zub_source_t *pointer = nullptr; /* compared only */
};

ChannelSource OnChannel(int channel)
{
	ChannelSource found;
	zub_source_t *source = zub_get_output_source((uint32_t)channel);
	if (!source)
		return found;
	found.id = zub_source_get_id(source);
	found.name = zub_source_get_name(source);
	zub_data_t *settings = zub_source_get_settings(source);
	found.device = zub_data_get_string(settings, "device_id");
	zub_data_release(settings);
	found.pointer = source;
	zub_source_release(source);
	return found;
}

} // namespace

class MainFrameAudio : public MainFrameTest
{
};

TEST_F(MainFrameAudio, DefaultCapturesAndChannelChangesKeepOneSourcePerChannel)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	/* The load's default scene made the default captures already. */
	window->ClearAllSceneData();

	EXPECT_EQ(window->GetChannelDeviceId(1), "disabled");
	window->CreateDefaultAudioSources();
	const ChannelSource desktop = OnChannel(1);
	EXPECT_EQ(desktop.id, "wasapi_output_capture");
	EXPECT_EQ(desktop.name, LookupUiText("Basic.DesktopDevice1"));
	EXPECT_EQ(desktop.device, "default");
	const ChannelSource mic = OnChannel(3);
	EXPECT_EQ(mic.id, "wasapi_input_capture");
	EXPECT_EQ(mic.name, LookupUiText("Basic.AuxDevice1"));
	EXPECT_EQ(window->GetChannelDeviceId(3), "default");
	EXPECT_EQ(window->GetChannelDeviceId(2), "disabled");

	/* The same device leaves the source alone; another one updates it in place. */
	window->ResetAudioChannelSource("wasapi_input_capture", "default", "ignored", 3);
	EXPECT_EQ(OnChannel(3).pointer, mic.pointer);
	window->ResetAudioChannelSource("wasapi_input_capture", "tavi_sink.monitor", "ignored", 3);
	const ChannelSource changed = OnChannel(3);
	EXPECT_EQ(changed.pointer, mic.pointer);
	EXPECT_EQ(changed.device, "tavi_sink.monitor");
	EXPECT_EQ(changed.name, mic.name);

	/* "disabled" clears a channel and creates nothing on an empty one. */
	window->ResetAudioChannelSource("wasapi_input_capture", "disabled", "ignored", 3);
	EXPECT_EQ(OnChannel(3).pointer, nullptr);
	window->ResetAudioChannelSource("wasapi_input_capture", "disabled", "Mic 2", 4);
	EXPECT_EQ(OnChannel(4).pointer, nullptr);
	window->ResetAudioChannelSource("wasapi_input_capture", "default", "Mic 2", 4);
	EXPECT_EQ(OnChannel(4).name, "Mic 2");
	EXPECT_EQ(window->GetChannelDeviceId(4), "default");
}
