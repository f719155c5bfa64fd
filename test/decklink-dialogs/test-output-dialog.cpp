/* The DeckLink output dialog through the recording main window and the simulated cards:
 * the product's case without a callbacks object, nothing without the "decklink" module,
 * the program button with its saved file, the preview's automatic start and its scene
 * following the main window's events, and the colours the card shows. */
#include "dialogs-fixture.h"
#include "without-callbacks.h"
#include "properties-view.h"

#include "util/platform.h"

#include <QAction>
#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

const uint32_t red = 0xFF0000FF, blue = 0xFFFF0000, green = 0xFF00FF00; /* 0xAABBGGRR */
const char *const kModule = "decklink-output-dialog";
const std::vector<std::string> kModules = {"picture-sources", "decklink", kModule};

DeckLinkSimMode mode_180p60()
{
	DeckLinkSimMode m;
	m.name = "180p60";
	m.code = dl_fourcc("t180");
	m.width = 320;
	m.height = 180;
	m.duration = 1000;
	m.scale = 60000;
	m.flags = kModeFlagColorspaceRec709;
	return m;
}

std::string read_file(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

/* Settings of a feed on the test's card, keyer 1 (the card is fed BGRA). */
std::string card_settings(bool auto_start, int keyer = 1)
{
	return std::string("{\"device_hash\": \"51_DeckLink Mini Monitor\", \"mode_id\": 3, ") +
	       "\"keyer\": " + std::to_string(keyer) +
	       ", \"auto_start\": " + (auto_start ? "true" : "false") + "}";
}

} // namespace

class OutputDialogTest : public DialogsTest
{
      protected:
	void Plug()
	{
		DeckLinkSimDevice d;
		d.model = d.display = "DeckLink Mini Monitor";
		d.persistent_id = 51;
		d.input = false;
		d.output = true;
		d.external_keying = true;
		d.output_modes = {decklink_sim_mode_1080p50(), decklink_sim_mode_1080p60(),
				  mode_180p60()};
		card = decklink_sim_plug(d);
		decklink_sim_settle();
	}
	void StartWithScenes()
	{
		Plug();
		Start(kModules);
		program = main->add_scene("Program", red);
		preview = main->add_scene("Preview", blue);
		other = main->add_scene("Other", green);
		main->zub_frontend_set_current_scene(program);
		QCoreApplication::processEvents();
	}
	void WriteProps(const char *file, const std::string &json)
	{
		dir.write(std::string("plugin_config/") + kModule + "/" + file, json);
	}
	zub_data_t *ReadProps(const std::string &file)
	{
		return zub_data_create_from_json(read_file(config_file(kModule, file.c_str())).c_str());
	}
	/* Frames shown from now on until n more came; the last one's first pixel (B, G, R). */
	/* The settings form in the named layout of the dialog (the plug-in's own copy of the
	 * class: found by name, not by its meta-object). */
	ZUBPropertiesView *Form(const char *layout)
	{
		auto *l = find<QLayout>(layout);
		QWidget *w = l && l->count() ? l->itemAt(0)->widget() : nullptr;
		return w && w->inherits("ZUBPropertiesView") ? static_cast<ZUBPropertiesView *>(w)
							     : nullptr;
	}
	std::vector<int> NextColour(size_t n = 20)
	{
		const size_t before = decklink_sim_output_state(card).shown.size();
		const bool came = process_events_until(
		    [&] { return decklink_sim_output_state(card).shown.size() >= before + n; },
		    10000);
		EXPECT_TRUE(came);
		const DeckLinkSimOutputState state = decklink_sim_output_state(card);
		if (!came || state.last_frame.size() < 4)
			return {};
		/* The middle of the picture. */
		const size_t at = (size_t)state.shown.back().row_bytes * 90 + 160 * 4;
		return {state.last_frame[at], state.last_frame[at + 1], state.last_frame[at + 2]};
	}

	/* The card's colour within the rounding of the core's conversions. */
	static ::testing::AssertionResult Near(const std::vector<int> &got, std::vector<int> want)
	{
		bool near = got.size() == want.size();
		for (size_t i = 0; near && i < got.size(); i++)
			near = std::abs(got[i] - want[i]) <= 3;
		if (near)
			return ::testing::AssertionSuccess();
		std::string text;
		for (int v : got)
			text += std::to_string(v) + " ";
		return ::testing::AssertionFailure() << "shown B G R: " << text;
	}

	int card = -1;
	zub_source_t *program = nullptr, *preview = nullptr, *other = nullptr;
};

TEST(OutputDialogProduct, PostLoadWithoutCallbacksWarnsBuildsTheHiddenDialogAndStopsNothing)
{
	TempTree dir;
	HarnessCoreConfig config;
	config.run_root = TEST_RUN_TREE;
	config.modules = {"decklink", kModule};
	HarnessCore core;
	std::string error;
	LogCapture log;
	decklink_sim_enable(true);
	ASSERT_TRUE(core.start(config, error)) << error;
	zub_post_load_modules();
	ExpectSetUpWithoutCallbacks(log);
	QWidget *dialog = FindParentlessDialog("Decklink Output");
	ASSERT_NE(dialog, nullptr);
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_EQ(dialog->windowTitle(), "Decklink Output");
	core.stop();
	/* The dialog has no parent: it is the test's to delete. */
	delete dialog;
}

TEST_F(DialogsTest, WithoutTheDecklinkModuleNeitherPlugInCallsTheMainWindow)
{
	Start({kModule, "decklink-caption-panel"});
	EXPECT_TRUE(main->actions.empty());
	EXPECT_TRUE(main->events.empty());
	EXPECT_TRUE(main->saves.empty());
	EXPECT_TRUE(main->calls.empty());
	EXPECT_EQ(find<QDialog>("Output"), nullptr);
}

TEST_F(OutputDialogTest, ProgramButtonSavesThenStartsAndAgainStops)
{
	StartWithScenes();
	WriteProps("decklinkOutputProps.json", card_settings(false, 0));
	ASSERT_EQ(main->actions.count("Decklink Output"), 1u);
	auto *dialog = find<QDialog>("Output");
	ASSERT_NE(dialog, nullptr);
	EXPECT_FALSE(dialog->isVisible());
	main->actions["Decklink Output"]->trigger();
	EXPECT_TRUE(dialog->isVisible());

	/* The form is the output type's, over the saved values. */
	ZUBPropertiesView *form = Form("propertiesLayout");
	ASSERT_NE(form, nullptr);
	ASSERT_TRUE(process_events_until([&] { return form->Properties() != nullptr; }));
	EXPECT_NE(zub_properties_get(form->Properties(), "device_hash"), nullptr);
	EXPECT_NE(zub_properties_get(form->Properties(), "mode_id"), nullptr);
	EXPECT_EQ(zub_data_get_int(form->Settings(), "mode_id"), 3);

	zub_data_set_int(form->Settings(), "keyer", 1);
	auto *button = find<QPushButton>("outputButton");
	ASSERT_NE(button, nullptr);
	button->click();
	zub_data_t *saved = ReadProps("decklinkOutputProps.json");
	zub_data_t *previous = ReadProps("decklinkOutputProps.json.bak");
	ASSERT_NE(saved, nullptr);
	ASSERT_NE(previous, nullptr);
	EXPECT_EQ(zub_data_get_int(saved, "keyer"), 1);
	EXPECT_EQ(zub_data_get_int(previous, "keyer"), 0);
	zub_data_release(saved);
	zub_data_release(previous);
	EXPECT_TRUE(button->isChecked());
	EXPECT_EQ(button->text(), "Stop");
	EXPECT_TRUE(decklink_sim_output_state(card).video_enabled);

	/* The program scene's red, at the canvas size, in BGRA as the keyer asks. */
	EXPECT_TRUE(Near(NextColour(), {0, 0, 255}));
	const DeckLinkSimOutputState state = decklink_sim_output_state(card);
	EXPECT_EQ(state.shown.back().pixel_format, kPixel8BitBGRA);
	EXPECT_EQ(state.shown.back().row_bytes, 320 * 4);
	EXPECT_EQ(state.shown.back().height, 180);

	button->click();
	EXPECT_FALSE(button->isChecked());
	EXPECT_EQ(button->text(), "Start");
	EXPECT_FALSE(decklink_sim_output_state(card).video_enabled);

	/* Each toggle rebuilds the forms from the files. */
	main->actions["Decklink Output"]->trigger();
	EXPECT_FALSE(dialog->isVisible());
	ZUBPropertiesView *again = Form("propertiesLayout");
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(zub_data_get_int(again->Settings(), "keyer"), 1);
}

TEST_F(OutputDialogTest, PreviewStartsAtLoadingAndFollowsTheScenes)
{
	StartWithScenes();
	WriteProps("decklinkPreviewOutputProps.json", card_settings(true));
	main->zub_frontend_set_preview_program_mode(true);
	main->zub_frontend_set_current_preview_scene(preview);
	QCoreApplication::processEvents();
	main->fire(ZUB_FRONTEND_EVENT_FINISHED_LOADING);
	auto *button = find<QPushButton>("previewOutputButton");
	ASSERT_NE(button, nullptr);
	EXPECT_TRUE(button->isChecked());
	EXPECT_EQ(button->text(), "Stop");
	EXPECT_TRUE(Near(NextColour(), {255, 0, 0}));

	/* A new program scene in studio mode leaves the preview. */
	main->zub_frontend_set_current_scene(other);
	EXPECT_TRUE(Near(NextColour(), {255, 0, 0}));
	/* A new preview scene is taken. */
	main->zub_frontend_set_current_preview_scene(program);
	EXPECT_TRUE(Near(NextColour(), {0, 0, 255}));
	/* Leaving studio mode takes the program scene. */
	main->zub_frontend_set_preview_program_mode(false);
	EXPECT_TRUE(Near(NextColour(), {0, 255, 0}));

	/* After the exit event the stop does not reach the dialog. */
	main->fire(ZUB_FRONTEND_EVENT_EXIT);
	EXPECT_FALSE(decklink_sim_output_state(card).video_enabled);
	EXPECT_TRUE(button->isChecked());
	EXPECT_EQ(button->text(), "Stop");
}

TEST_F(OutputDialogTest, PreviewWithoutASourcePlaysNothing)
{
	StartWithScenes();
	WriteProps("decklinkPreviewOutputProps.json", card_settings(true));
	/* No program scene: the main window hands out none. */
	main->set_program(nullptr);
	main->fire(ZUB_FRONTEND_EVENT_FINISHED_LOADING);
	auto *button = find<QPushButton>("previewOutputButton");
	ASSERT_NE(button, nullptr);
	ASSERT_TRUE(button->isChecked());
	process_events_until([] { return false; }, 500);
	const DeckLinkSimOutputState state = decklink_sim_output_state(card);
	EXPECT_TRUE(state.shown.empty());
	EXPECT_TRUE(state.audio.empty());
}
