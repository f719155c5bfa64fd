/* The AJA output dialog's feeds on a simulated KONA 5: the program on SDI 1 and the preview
 * on SDI 2 start by themselves at the end of loading and show the program scene and the
 * studio-mode preview scene; the preview's renderer is reset in its render callback (no
 * tick callback); the exit event stops both and the dialog shows it. */
#include "aja-dialog-fixture.h"

#include "core-callbacks.h"

#include <QPushButton>


namespace
{

const uint32_t red = 0xFF0000FF, blue = 0xFFFF0000; /* 0xAABBGGRR */

std::string feed_settings(int io, const char *outputID)
{
	return std::string("{\"ui_prop_device\": \"Kona5_K50001\", \"ui_prop_output\": ") +
	       std::to_string(io) +
	       ", \"ui_prop_vid_fmt\": 4, \"ui_prop_pix_fmt\": 1, \"ui_prop_sdi_transport\": 0, "
	       "\"ui_prop_sdi_transport_4k\": 1, \"ui_prop_auto_start_output\": true, "
	       "\"aja_output_id\": \"" +
	       outputID + "\"}";
}

std::string text(const std::vector<int> &bytes)
{
	std::string out;
	for (int v : bytes)
		out += std::to_string(v) + " ";
	return out;
}

} // namespace

TEST_F(AjaDialogTest, FeedsStartAtLoadingShowTheirScenesAndStopAtExit)
{
	const int card = Plug("KONA 5", "K50001");
	Start();
	zub_source_t *program = main->add_scene("Program", red);
	zub_source_t *preview = main->add_scene("Preview", blue);
	main->zub_frontend_set_current_scene(program);
	main->zub_frontend_set_preview_program_mode(true);
	main->zub_frontend_set_current_preview_scene(preview);
	WriteProps("ajaOutputProps.json", feed_settings(0, "aja_output"));
	WriteProps("ajaPreviewOutputProps.json", feed_settings(1, "aja_preview_output"));
	Watch(card);
	const size_t ticks = tick_callback_count();
	const size_t draws = render_callback_count();

	Fire(ZUB_FRONTEND_EVENT_FINISHED_LOADING);
	auto *button = Find<QPushButton>("outputButton");
	auto *previewButton = Find<QPushButton>("previewOutputButton");
	ASSERT_NE(button, nullptr);
	ASSERT_NE(previewButton, nullptr);
	EXPECT_TRUE(button->isChecked());
	EXPECT_EQ(button->text(), "Stop");
	EXPECT_TRUE(previewButton->isChecked());
	EXPECT_EQ(previewButton->text(), "Stop");
	EXPECT_EQ(tick_callback_count(), ticks);
	EXPECT_EQ(render_callback_count(), draws + 1);

	/* Red program on SDI 1, blue preview on SDI 2, both 720p in 8-bit YCbCr. */
	const std::vector<int> red_uyvy = {102, 63, 240, 63}, blue_uyvy = {240, 32, 118, 32};
	const std::vector<int> sdi1 = MiddleNear(NTV2_OUTPUTDESTINATION_SDI1, red_uyvy);
	const std::vector<int> sdi2 = MiddleNear(NTV2_OUTPUTDESTINATION_SDI2, blue_uyvy);
	EXPECT_TRUE(Near(sdi1, red_uyvy)) << text(sdi1);
	EXPECT_TRUE(Near(sdi2, blue_uyvy)) << text(sdi2);
	EXPECT_EQ(ShownOn(NTV2_OUTPUTDESTINATION_SDI1).size, 1280u * 720 * 2);
	EXPECT_EQ(ShownOn(NTV2_OUTPUTDESTINATION_SDI2).size, 1280u * 720 * 2);

	/* The exit event stops both, and the dialog shows it (no shutting-down state). */
	Fire(ZUB_FRONTEND_EVENT_EXIT);
	EXPECT_FALSE(button->isChecked());
	EXPECT_EQ(button->text(), "Start");
	EXPECT_FALSE(previewButton->isChecked());
	EXPECT_EQ(previewButton->text(), "Start");
	EXPECT_EQ(render_callback_count(), draws);
	/* Neither connector is fed any more. */
	const uint64_t shown = ShownOn(NTV2_OUTPUTDESTINATION_SDI1).frames +
			       ShownOn(NTV2_OUTPUTDESTINATION_SDI2).frames;
	process_events_until([] { return false; }, 300);
	EXPECT_EQ(ShownOn(NTV2_OUTPUTDESTINATION_SDI1).frames +
		      ShownOn(NTV2_OUTPUTDESTINATION_SDI2).frames,
		  shown);
}
