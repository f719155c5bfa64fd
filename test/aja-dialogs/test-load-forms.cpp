/* The AJA output dialog's load and forms: nothing without a card, the product's case
 * without a callbacks object, the card manager reaching the dialog through "aja_loaded",
 * the defaults of the program and preview forms, their safe saves, and a button press that
 * saves before it toggles. */
#include "aja-dialog-fixture.h"
#include "without-callbacks.h"

#include <QAction>
#include <QPushButton>

namespace
{

/* The form's int and string settings checked against a table. */
void ExpectDefaults(zub_data_t *settings, const char *outputID)
{
	const std::pair<const char *, int> ints[] = {{"ui_prop_output", 22},
						     {"ui_prop_vid_fmt", 4},
						     {"ui_prop_pix_fmt", 1},
						     {"ui_prop_sdi_transport", 0},
						     {"ui_prop_sdi_transport_4k", 1}};
	for (const auto &want : ints)
		EXPECT_EQ(zub_data_get_int(settings, want.first), want.second) << want.first;
	EXPECT_STREQ(zub_data_get_string(settings, "aja_output_id"), outputID);
}

} // namespace

TEST_F(AjaDialogTest, WithoutACardTheModuleIsNotKept)
{
	HarnessCoreConfig config;
	config.run_root = TEST_RUN_TREE;
	config.modules = {};
	std::string error;
	ASSERT_TRUE(core.start(config, error)) << error;
	LogCapture log;
	const std::string path = std::string(TEST_RUN_TREE) + "/zub-plugins/64bit/" + kModule + ".so";
	zub_module_t *module = nullptr;
	ASSERT_EQ(zub_open_module(&module, path.c_str(), ""), 0);
	EXPECT_FALSE(zub_init_module(module));
	EXPECT_TRUE(log.has(LOG_WARNING, "No AJA devices found, skipping loading AJA UI plugin"));
	EXPECT_FALSE(log.has(LOG_WARNING, "Tried to call zub_frontend_get_main_window with no callbacks!"));
}

TEST_F(AjaDialogTest, WithoutCallbacksTheLoadWarnsAndBuildsTheHiddenDialog)
{
	Plug("KONA 5", "K50001");
	LogCapture log;
	Start(false);
	ExpectSetUpWithoutCallbacks(log);
	QWidget *dialog = FindParentlessDialog("AJAOutput.Device");
	ASSERT_NE(dialog, nullptr);
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_EQ(dialog->size(), QSize(800, 540));
	/* The manager still arrived with the aja module's post-load. */
	ASSERT_NE(signalled, nullptr);
	EXPECT_EQ(static_cast<AJAOutputUI *>(dialog)->CardManagerOf(), signalled);
	/* The dialog has no parent: it is the test's to delete. */
	delete dialog;
}

TEST_F(AjaDialogTest, TheManagerReachesTheDialogAndItsDefaultsFillTheForms)
{
	Plug("KONA 5", "K50001");
	Start();
	ASSERT_EQ(main->actions.count("AJA I/O Device Output"), 1u);
	ASSERT_EQ(main->events.size(), 1u);
	QDialog *dialog = OpenDialog();
	ASSERT_NE(dialog, nullptr);
	EXPECT_TRUE(dialog->isVisible());
	ASSERT_NE(signalled, nullptr);
	EXPECT_EQ(static_cast<AJAOutputUI *>(dialog)->CardManagerOf(),
		  signalled);
	EXPECT_EQ(signalled->NumCardEntries(), 1u);

	ZUBPropertiesView *program = Form("propertiesLayout");
	ZUBPropertiesView *preview = Form("previewPropertiesLayout");
	ASSERT_NE(program, nullptr);
	ASSERT_NE(preview, nullptr);
	ExpectDefaults(program->Settings(), "aja_output");
	ExpectDefaults(preview->Settings(), "aja_preview_output");
	EXPECT_NE(zub_properties_get(program->Properties(), "ui_prop_auto_start_output"), nullptr);

	/* A change saves the file; the next one keeps the previous as the backup. */
	zub_data_set_int(program->Settings(), "ui_prop_output", 0);
	emit program->Changed();
	zub_data_set_int(program->Settings(), "ui_prop_output", 1);
	emit program->Changed();
	zub_data_t *saved = ReadProps("ajaOutputProps.json");
	zub_data_t *backup = ReadProps("ajaOutputProps.json.bak");
	EXPECT_EQ(zub_data_get_int(saved, "ui_prop_output"), 1);
	EXPECT_EQ(zub_data_get_int(backup, "ui_prop_output"), 0);
	EXPECT_STREQ(zub_data_get_string(saved, "aja_output_id"), "aja_output");
	zub_data_release(saved);
	zub_data_release(backup);
	EXPECT_FALSE(HasProps("ajaOutputProps.json.tmp"));

	/* A button press saves the form first; with no device chosen the start fails and
	 * the button stays "Start". */
	zub_data_set_int(preview->Settings(), "ui_prop_vid_fmt", 5);
	auto *button = Find<QPushButton>("previewOutputButton");
	ASSERT_NE(button, nullptr);
	button->click();
	saved = ReadProps("ajaPreviewOutputProps.json");
	EXPECT_EQ(zub_data_get_int(saved, "ui_prop_vid_fmt"), 5);
	EXPECT_STREQ(zub_data_get_string(saved, "aja_output_id"), "aja_preview_output");
	zub_data_release(saved);
	EXPECT_FALSE(button->isChecked());
	EXPECT_EQ(button->text(), "Start");

	/* The next toggle hides the dialog and rebuilds the forms from the files. */
	main->actions["AJA I/O Device Output"]->trigger();
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_EQ(zub_data_get_int(Form("propertiesLayout")->Settings(), "ui_prop_output"), 1);
	EXPECT_EQ(zub_data_get_int(Form("previewPropertiesLayout")->Settings(), "ui_prop_vid_fmt"), 5);
}
