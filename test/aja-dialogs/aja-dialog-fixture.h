/* The AJA output dialog's fixture: simulated cards, the harness's core with the run tree's
 * "aja" module, the recording main window installed before the dialog plug-in is loaded
 * (it does everything in its load), then every module's post-load, where "aja" hands its
 * card manager over.  Also what the cards' connectors show, read through the kit's tap. */
#pragma once

#include "temp-tree.h"
#include "harness-core.h"
#include "studio-main-window.h"

#include "aja-card-manager.h"
#include "aja-output-ui.h"
#include "ajasim.h"
#include "callback/signal.h"
#include "properties-view.h"
#include "shell-api.h"
#include "zub-module.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLayout>

#include <map>
#include <mutex>

class AjaDialogTest : public ::testing::Test
{
      protected:
	static constexpr const char *kModule = "aja-output-dialog";

	void TearDown() override;

	/* Plugs a card; its card ID is the short model name, "_" and the serial. */
	int Plug(const std::string &model, const std::string &serial)
	{
		return ajasim::add_card(model, serial);
	}
	/* Starts the core with "aja", installs the window (unless not), loads the dialog and
	 * post-loads every module.  False, with a failure, when a step did not work. */
	void Start(bool install_window = true);
	void Fire(zub_frontend_event event) { main->fire(event); }

	void WriteProps(const char *file, const std::string &json)
	{
		dir.write(std::string("plugin_config/") + kModule + "/" + file, json);
	}
	bool HasProps(const std::string &file) const
	{
		return fs::exists(dir / (std::string("plugin_config/") + kModule + "/" + file));
	}
	/* The saved file's settings (a new reference; empty settings when unreadable). */
	zub_data_t *ReadProps(const std::string &file) const;

	template <class T> T *Find(const char *name) const
	{
		return main ? main->window.findChild<T *>(name) : nullptr;
	}
	/* The settings form in the named layout of the dialog, once its list is built. */
	ZUBPropertiesView *Form(const char *layout) const;
	/* Opens the dialog from its Tools-menu action. */
	QDialog *OpenDialog();

	/* What one output connector of a card showed last: the frame's geometry and its
	 * middle pixel pair's bytes (U Y V Y in 8-bit YCbCr). */
	struct Shown {
		uint64_t frames = 0;
		size_t size = 0;
		std::vector<int> middle;
	};
	void Watch(int card);
	Shown ShownOn(NTV2OutputDestination dest);
	/* Waits up to 10 s until the connector's middle pixel pair is within 3 of want (the
	 * rounding of the core's conversions); the last one shown. */
	std::vector<int> MiddleNear(NTV2OutputDestination dest, const std::vector<int> &want);
	static bool Near(const std::vector<int> &got, const std::vector<int> &want);

	TempTree dir;
	HarnessCore core;
	StudioMainWindow *main = nullptr;
	/* The manager "aja_loaded" brought, as seen by a handler of the test's own. */
	aja::CardManager *signalled = nullptr;
	std::vector<int> watched;

      private:
	std::mutex shown_mutex;
	std::map<NTV2OutputDestination, Shown> shown;
};
