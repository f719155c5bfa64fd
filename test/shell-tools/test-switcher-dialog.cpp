/* The scene switcher's dialog opened from its Tools-menu action: the window list, adding
 * and replacing rules, the invalid-expression box, the interval and the start button. */
#include "tools-fixture.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <signal.h>

namespace
{

/* Clicks OK on the next message box, keeping its title and text. */
void answer_message_box(QString *title, QString *text)
{
	// Polls every 10 ms, since the click that opens the box does not return until the box is
	// closed; so call this before that click, and keep both strings alive until then.
	auto *timer = new QTimer(qApp);
	QObject::connect(timer, &QTimer::timeout, [timer, title, text] {
		auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
		// The switcher's own dialog is modal too: while it is on top the cast gives null and the
		// next tick tries again.
		if (!box)
			return;
		// Stopped before the click, so one call answers one box.
		timer->stop();
		timer->deleteLater();
		*title = box->windowTitle();
		*text = box->text();
		box->button(QMessageBox::Ok)->click();
	});
	timer->start(10);
}

} // namespace

TEST_F(ToolsTest, DialogEditsRulesAndRefusesAnInvalidExpression)
{
	scene("A");
	scene("B");
	// The helper's window must be visible before the dialog opens, as its title is looked up in
	// the window list; xdotool's --sync waits for that.
	pid_t helper = x11test::spawn({TITLE_WINDOW, "Helper Title"});
	ASSERT_EQ(x11test::run({"xdotool", "search", "--sync", "--onlyvisible", "--pid",
				std::to_string(helper)}),
		  0);

	bool answered = false;
	// Set up before the action is triggered, because the steps run while the dialog is open.
	widgettest::answer_next_modal([&](QWidget *dialog) {
		answered = true;
		auto *windows = dialog->findChild<QComboBox *>("windows");
		auto *scenes = dialog->findChild<QComboBox *>("scenes");
		auto *list = dialog->findChild<QListWidget *>("switches");
		auto *add = dialog->findChild<QPushButton *>("add");
		ASSERT_TRUE(windows && scenes && list && add);
		EXPECT_EQ(dialog->windowTitle(), "SceneSwitcher");
		EXPECT_NE(windows->findText("Helper Title"), -1);
		EXPECT_EQ(scenes->count(), 2);

		windows->setCurrentText("Editor");
		scenes->setCurrentText("A");
		add->click();
		// Same window text with another scene: the rule for "Editor" changes from A to B, so one
		// row remains.
		scenes->setCurrentText("B");
		add->click();
		ASSERT_EQ(list->count(), 1);
		EXPECT_EQ(list->item(0)->text(), "[B]: Editor");
		EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), "Editor");
		{
			std::lock_guard<std::mutex> lock(switcher->mutex);
			ASSERT_EQ(switcher->rules.size(), 1u);
			EXPECT_EQ(switcher->rules[0].scene.name(), "B");
		}

		QString title, text;
		answer_message_box(&title, &text);
		// The group is never closed, so this is no valid regular expression; neither a row nor a
		// rule may be added.
		windows->setCurrentText("Build (debug");
		add->click();
		EXPECT_EQ(title, module_text("InvalidRegex.Title"));
		EXPECT_EQ(text, module_text("InvalidRegex.Text"));
		EXPECT_EQ(list->count(), 1);
		EXPECT_EQ(switcher->rules.size(), 1u);

		dialog->findChild<QSpinBox *>("checkInterval")->setValue(700);
		EXPECT_EQ(switcher->interval, 700);
		auto *toggle = dialog->findChild<QPushButton *>("toggleStartButton");
		auto *state = dialog->findChild<QLabel *>("pluginRunningText");
		toggle->click();
		EXPECT_TRUE(switcher->running());
		EXPECT_EQ(state->text(), "Active");
		EXPECT_EQ(toggle->text(), "Stop");
		toggle->click();
		EXPECT_FALSE(switcher->running());
		EXPECT_EQ(state->text(), "Inactive");
		// Ends the modal dialog so that trigger() below can return.
		dialog->findChild<QPushButton *>("close")->click();
	});
	ASSERT_EQ(main->actions.count("SceneSwitcher"), 1u);
	main->actions["SceneSwitcher"]->trigger();
	// A failed ASSERT in the lambda leaves only the lambda, so the helper is still ended below.
	EXPECT_TRUE(answered);
	kill(helper, SIGTERM);
	waitpid(helper, nullptr, 0);
}
