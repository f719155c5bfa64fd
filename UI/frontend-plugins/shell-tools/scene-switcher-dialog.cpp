/* The scene switcher's dialog. */
#include "scene-switcher-dialog.h"
#include "switcher-state.h"
#include "window-titles.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Builds the dialog in code, fills it from the shared switcher state and writes edits straight
// back under the state's mutex. Construction keeps a fixed order: named widgets first, then their
// values, then the connection of the slots by those names. Each row of the rule list carries its
// window text in Qt::UserRole, and the slots find the matching rule by that text. The row itself
// shows what item_text makes: scene Game and window Chess give "[Game]: Chess". The thread is
// started and stopped without the mutex held, since stop() takes it itself.
static QString item_text(const QString &scene, const QString &window)
{
	return QStringLiteral("[") + scene + QStringLiteral("]: ") + window;
}

// connectSlotsByName looks widgets up by this name, so it must equal the middle part of the slot's
// name: on_add_clicked needs a widget named "add".
template <class W> static W *named(W *widget, const char *name)
{
	widget->setObjectName(QString::fromLatin1(name));
	return widget;
}

void SceneSwitcher::build()
{
	setWindowTitle(tr("SceneSwitcher"));
	resize(743, 563);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

	windows = named(new QComboBox(this), "windows");
	windows->setEditable(true);
	windows->setMaxVisibleItems(20);
	scenes = named(new QComboBox(this), "scenes");
	scenes->setMinimumWidth(100);
	switches = named(new QListWidget(this), "switches");
	// Rows are ordered by their shown text, so a row number says nothing about the rule's place in
	// the state.
	switches->setSortingEnabled(true);
	add = named(new QPushButton(this), "add");
	remove = named(new QPushButton(this), "remove");
	for (QPushButton *b : {add, remove}) {
		b->setFlat(true);
		b->setMaximumSize(22, 22);
	}
	add->setProperty("themeID", QStringLiteral("addIconSmall"));
	remove->setProperty("themeID", QStringLiteral("removeIconSmall"));

	auto *label = named(new QLabel(tr("SceneSwitcher.OnNoMatch"), this), "label");
	noMatchDontSwitch = named(new QRadioButton(tr("SceneSwitcher.OnNoMatch.DontSwitch"), this),
				  "noMatchDontSwitch");
	noMatchDontSwitch->setChecked(true);
	noMatchSwitch =
	    named(new QRadioButton(tr("SceneSwitcher.OnNoMatch.SwitchTo"), this), "noMatchSwitch");
	noMatchSwitchScene = named(new QComboBox(this), "noMatchSwitchScene");
	// Disabled by hand to match the unchecked button, because toggled fires only on a change;
	// after that the connection keeps the two in step.
	noMatchSwitchScene->setEnabled(false);
	noMatchSwitchScene->setMinimumWidth(100);
	connect(noMatchSwitch, &QRadioButton::toggled, noMatchSwitchScene, &QWidget::setEnabled);

	checkInterval = named(new QSpinBox(this), "checkInterval");
	checkInterval->setSuffix(QStringLiteral("ms"));
	// The same limits as clamp_interval applies to saved values, so the box shows a loaded
	// interval unaltered.
	checkInterval->setRange(50, 20000);
	checkInterval->setValue(300);
	checkInterval->setMinimumWidth(100);
	auto *label_2 = named(new QLabel(tr("SceneSwitcher.CheckInterval"), this), "label_2");
	label_2->setBuddy(checkInterval);
	auto *label_4 = named(new QLabel(tr("SceneSwitcher.ActiveOrNotActive"), this), "label_4");
	pluginRunningText = named(new QLabel(tr("Not Active"), this), "pluginRunningText");
	toggleStartButton = named(new QPushButton(tr("Start"), this), "toggleStartButton");
	close = named(new QPushButton(tr("Close"), this), "close");

	auto *top = new QHBoxLayout;
	top->addWidget(windows, 1);
	top->addWidget(scenes);
	auto *buttons = new QHBoxLayout;
	buttons->addWidget(add);
	buttons->addWidget(remove);
	buttons->addStretch();
	auto *noMatch = new QVBoxLayout;
	noMatch->addWidget(noMatchDontSwitch);
	auto *switchTo = new QHBoxLayout;
	switchTo->addWidget(noMatchSwitch);
	switchTo->addWidget(noMatchSwitchScene, 1);
	noMatch->addLayout(switchTo);
	auto *form = new QFormLayout;
	form->addRow(label, noMatch);
	form->addRow(label_2, checkInterval);
	form->addRow(label_4, pluginRunningText);
	form->addRow(nullptr, toggleStartButton);
	auto *main = new QVBoxLayout(this);
	main->addLayout(top);
	main->addWidget(switches, 1);
	main->addLayout(buttons);
	main->addLayout(form);
	main->addWidget(close, 0, Qt::AlignRight);
}

SceneSwitcher::SceneSwitcher(QWidget *parent) : QDialog(parent)
{
	build();
	std::lock_guard<std::mutex> lock(switcher->mutex);
	// Pruning first keeps rules whose scene is gone out of the list.
	switcher->prune();

	char **names = zub_frontend_get_scene_names();
	for (char **name = names; name && *name; name++) {
		scenes->addItem(QString::fromUtf8(*name));
		noMatchSwitchScene->addItem(QString::fromUtf8(*name));
	}
	bfree(names);

	if (switcher->switch_if_not_matching)
		noMatchSwitch->setChecked(true);
	else
		noMatchDontSwitch->setChecked(true);
	// If no entry has the stored name, the box goes on showing its current entry, so it can show a
	// scene that the state does not hold.
	noMatchSwitchScene->setCurrentText(
	    QString::fromStdString(switcher->non_matching_scene.name()));
	checkInterval->setValue(switcher->interval);

	std::vector<std::string> titles;
	list_window_titles(titles);
	for (const std::string &title : titles)
		windows->addItem(QString::fromStdString(title));

	for (const SwitchRule &rule : switcher->rules) {
		QString window = QString::fromStdString(rule.window);
		auto *item = new QListWidgetItem(
		    item_text(QString::fromStdString(rule.scene.name()), window), switches);
		item->setData(Qt::UserRole, window);
	}
	show_running(switcher->running());
	loading = false;
	// Connected only after the widgets are filled, so filling them writes nothing back to the
	// state. The mutex is still held here.
	QMetaObject::connectSlotsByName(this);
}

// The button names the action a click would take and the label names the present state: a running
// thread gives "Stop" and "Active".
void SceneSwitcher::show_running(bool running)
{
	toggleStartButton->setText(QString::fromUtf8(module_text(running ? "Stop" : "Start")));
	pluginRunningText->setText(QString::fromUtf8(module_text(running ? "Active" : "Inactive")));
}

// Copies the chosen rule into the two edit boxes, so that Add can then change its scene. Row -1
// means that no row is current.
void SceneSwitcher::on_switches_currentRowChanged(int row)
{
	if (loading || row == -1)
		return;
	QString window = switches->item(row)->data(Qt::UserRole).toString();
	std::lock_guard<std::mutex> lock(switcher->mutex);
	for (const SwitchRule &rule : switcher->rules) {
		if (rule.window == window.toStdString()) {
			scenes->setCurrentText(QString::fromStdString(rule.scene.name()));
			windows->setCurrentText(window);
			break;
		}
	}
}

void SceneSwitcher::on_close_clicked()
{
	done(0);
}

// Adds a rule, or changes the scene of the one that already has this window text. With "[Game]:
// Chess" listed, adding Chess with scene Talk turns that row into "[Talk]: Chess" and adds no
// second row.
void SceneSwitcher::on_add_clicked()
{
	QString window = windows->currentText();
	QString scene = scenes->currentText();
	if (window.isEmpty())
		return;
	std::string window_utf8 = window.toStdString();
	WeakSource source = WeakSource::by_name(scene.toUtf8().constData());
	QString text = item_text(scene, window);

	std::unique_lock<std::mutex> lock(switcher->mutex);
	for (int i = 0; i < switches->count(); i++) {
		QListWidgetItem *item = switches->item(i);
		if (item->data(Qt::UserRole).toString() != window)
			continue;
		item->setText(text);
		for (SwitchRule &rule : switcher->rules) {
			if (rule.window == window_utf8) {
				rule.scene = source;
				break;
			}
		}
		switches->sortItems();
		return;
	}

	SwitchRule rule;
	// Text that does not compile, such as "Chess (1" with its open group, is refused here, while
	// load_settings keeps it. A loaded row with such text can still get another scene, because the
	// loop above returns first.
	if (!SwitcherState::make_rule(rule, source, window_utf8)) {
		// The warning runs its own event loop; with the mutex held, the switcher thread would
		// stall until the user closed it.
		lock.unlock();
		QMessageBox::warning(this, QString::fromUtf8(module_text("InvalidRegex.Title")),
				     QString::fromUtf8(module_text("InvalidRegex.Text")));
		return;
	}
	switcher->rules.push_back(std::move(rule));
	auto *item = new QListWidgetItem(text, switches);
	item->setData(Qt::UserRole, window);
}

void SceneSwitcher::on_remove_clicked()
{
	QListWidgetItem *item = switches->currentItem();
	if (!item)
		return;
	std::string window = item->data(Qt::UserRole).toString().toStdString();
	{
		std::lock_guard<std::mutex> lock(switcher->mutex);
		auto &rules = switcher->rules;
		for (auto it = rules.begin(); it != rules.end(); ++it) {
			if (it->window == window) {
				rules.erase(it);
				break;
			}
		}
	}
	// Deleted after the mutex is released: removing the current row can make another row current,
	// and on_switches_currentRowChanged then locks the same mutex.
	delete item;
}

void SceneSwitcher::on_noMatchDontSwitch_clicked()
{
	if (loading)
		return;
	std::lock_guard<std::mutex> lock(switcher->mutex);
	switcher->switch_if_not_matching = false;
}

void SceneSwitcher::on_noMatchSwitch_clicked()
{
	if (loading)
		return;
	std::lock_guard<std::mutex> lock(switcher->mutex);
	switcher->switch_if_not_matching = true;
	// Stores the scene on show as well as the flag, since the box may show one that was never
	// stored.
	switcher->non_matching_scene =
	    WeakSource::by_name(noMatchSwitchScene->currentText().toUtf8().constData());
}

void SceneSwitcher::on_noMatchSwitchScene_currentTextChanged(const QString &text)
{
	if (loading)
		return;
	std::lock_guard<std::mutex> lock(switcher->mutex);
	switcher->non_matching_scene = WeakSource::by_name(text.toUtf8().constData());
}

// The thread reads the interval anew after each wait, so a wait already timed runs out first:
// going from 20000 to 50 can take up to 20 seconds to show.
void SceneSwitcher::on_checkInterval_valueChanged(int value)
{
	if (loading)
		return;
	std::lock_guard<std::mutex> lock(switcher->mutex);
	switcher->interval = value;
}

void SceneSwitcher::on_toggleStartButton_clicked()
{
	// No lock here: stop() needs the mutex to post its request, and the thread needs it to see
	// that request and end.
	if (switcher->running()) {
		switcher->stop();
		show_running(false);
	} else {
		show_running(switcher->start());
	}
}
