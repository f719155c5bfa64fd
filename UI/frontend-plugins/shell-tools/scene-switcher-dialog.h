/* The scene switcher's modal dialog: edits the rules, the no-match choice and the interval,
 * and starts or stops the thread.  It changes the switcher's state directly, under its
 * mutex, so every change applies at once and outlives the dialog.  Interface thread. */
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

class SceneSwitcher : public QDialog
{
	Q_OBJECT

      public:
	explicit SceneSwitcher(QWidget *parent);

      private slots:
	void on_switches_currentRowChanged(int row);
	void on_close_clicked();
	void on_add_clicked();
	void on_remove_clicked();
	void on_noMatchDontSwitch_clicked();
	void on_noMatchSwitch_clicked();
	void on_noMatchSwitchScene_currentTextChanged(const QString &text);
	void on_checkInterval_valueChanged(int value);
	void on_toggleStartButton_clicked();

      private:
	void build();
	void show_running(bool running);

	bool loading = true;
	QComboBox *windows, *scenes, *noMatchSwitchScene;
	QListWidget *switches;
	QPushButton *add, *remove, *toggleStartButton, *close;
	QRadioButton *noMatchDontSwitch, *noMatchSwitch;
	QSpinBox *checkInterval;
	QLabel *pluginRunningText;
};
