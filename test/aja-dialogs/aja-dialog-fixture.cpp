/* The AJA output dialog's fixture. */
#include "aja-dialog-fixture.h"

#include "util/platform.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

// Brings up the core with simulated AJA cards, drives the dialog plug-in as a main window would,
// and records what the card's connectors receive. Start must come first: it starts the core,
// installs the window, loads the plug-in and then runs the post-load that delivers the card
// manager. Tests then open the dialog, look up its forms and read its saved files. Watch fills the
// shown map from the card's tap, and ShownOn and MiddleNear read it under the same mutex.
void AjaDialogTest::Start(bool install_window)
{
	HarnessCoreConfig config;
	config.run_root = TEST_RUN_TREE;
	config.modules = {"picture-sources", "aja"};
	config.fps = 60;
	config.module_config = dir.root.string() + "/plugin_config";
	std::string error;
	ASSERT_TRUE(core.start(config, error)) << error;
	if (install_window) {
		main = new StudioMainWindow;
		zub_frontend_set_callbacks_internal(main);
	}

	const std::string path = std::string(TEST_RUN_TREE) + "/zub-plugins/64bit/" + kModule + ".so";
	const std::string data = std::string(TEST_RUN_TREE) + "/data/zub-plugins/" + kModule;
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, path.c_str(), data.c_str()), 0);
	ASSERT_TRUE(zub_init_module(module));
	// Connected before the post-load below, because "aja_loaded" is emitted there and a later
	// handler would miss it.
	signal_handler_connect(
	    zub_get_signal_handler(), "aja_loaded",
	    [](void *param, calldata_t *cd) {
		    calldata_get_data(cd, "card_manager", static_cast<aja::CardManager **>(param),
				      sizeof(aja::CardManager *));
	    },
	    &signalled);
	zub_post_load_modules();
}

void AjaDialogTest::TearDown()
{
	/* As the main window does on quitting: the exit event stops the feeds. */
	if (main)
		Fire(ZUB_FRONTEND_EVENT_EXIT);
	// The tap's lambda holds this, so it is taken off before the fixture goes away.
	for (int card : watched)
		ajasim::set_video_tap(card, nullptr);
	zub_frontend_set_callbacks_internal(nullptr);
	core.stop();
	ajasim::remove_all();
	ajasim::set_input_sources(DEVICE_ID_IOX3, -1);
}

zub_data_t *AjaDialogTest::ReadProps(const std::string &file) const
{
	std::ifstream in(dir / (std::string("plugin_config/") + kModule + "/" + file));
	std::stringstream text;
	text << in.rdbuf();
	zub_data_t *data = zub_data_create_from_json(text.str().c_str());
	return data ? data : zub_data_create();
}

ZUBPropertiesView *AjaDialogTest::Form(const char *layout) const
{
	auto *l = Find<QLayout>(layout);
	// A missing or empty layout, or a first item that is not a widget, ends as a null result.
	QWidget *w = l && l->count() ? l->itemAt(0)->widget() : nullptr;
	auto *view = w && w->inherits("ZUBPropertiesView") ? static_cast<ZUBPropertiesView *>(w)
							   : nullptr;
	if (view)
		process_events_until([&] { return view->Content() != nullptr; });
	return view;
}

QDialog *AjaDialogTest::OpenDialog()
{
	auto action = main->actions.find("AJA I/O Device Output");
	if (action == main->actions.end())
		return nullptr;
	action->second->trigger();
	return Find<QDialog>("Output");
}

void AjaDialogTest::Watch(int card)
{
	watched.push_back(card);
	ajasim::set_video_tap(card, [this](const ajasim::TapFrame &f) {
		const size_t rows = GetDisplayHeight(f.format);
		if (!rows || f.size < rows)
			return;
		const size_t row_bytes = f.size / rows;
		// Start of the middle pixel pair, rounded down to 4 bytes so that it begins at U. For
		// 720p, 1843200 bytes over 720 rows give 2560 a row, so 2560 * 360 + 1280 = 922880.
		const size_t at = row_bytes * (rows / 2) + (row_bytes / 2 & ~size_t(3));
		std::lock_guard<std::mutex> lock(shown_mutex);
		Shown &s = shown[f.dest];
		s.frames++;
		s.size = f.size;
		s.middle.assign(f.bytes + at, f.bytes + at + 4);
	});
}

AjaDialogTest::Shown AjaDialogTest::ShownOn(NTV2OutputDestination dest)
{
	std::lock_guard<std::mutex> lock(shown_mutex);
	// A connector that has shown nothing yet gets an empty entry with 0 frames. The caller
	// receives a copy.
	return shown[dest];
}

bool AjaDialogTest::Near(const std::vector<int> &got, const std::vector<int> &want)
{
	// Before the first frame the middle is empty, so this test keeps MiddleNear waiting.
	if (got.size() != want.size())
		return false;
	for (size_t i = 0; i < got.size(); i++)
		if (std::abs(got[i] - want[i]) > 3)
			return false;
	return true;
}

std::vector<int> AjaDialogTest::MiddleNear(NTV2OutputDestination dest,
					   const std::vector<int> &want)
{
	process_events_until([&] { return Near(ShownOn(dest).middle, want); }, 10000);
	// Read again whether or not the wait succeeded, so callers still have to compare the result.
	return ShownOn(dest).middle;
}
