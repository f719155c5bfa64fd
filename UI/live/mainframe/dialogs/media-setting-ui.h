/* The media settings dialog's widget tree: every child at its fixed place with its object
 * name and text, and the tree's own wiring (the page list selects the page, the close
 * button closes the dialog).  Interface thread. */
#pragma once

class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

struct Ui_MediaSetting {
	QVBoxLayout *verticalLayout;
	QWidget *widget;
	QPushButton *btn_close;
	QLabel *label_7;
	QHBoxLayout *horizontalLayout;
	QListWidget *listWidget;
	QStackedWidget *stackedWidget;
	QWidget *page_video;
	QRadioButton *radioButton_super;
	QRadioButton *radioButton_high;
	QRadioButton *radioButton_normal;
	QRadioButton *radioButton_4;
	QRadioButton *radioButton_5;
	QLabel *label_2;
	QComboBox *comboBox_resolution;
	QLabel *label_3;
	QComboBox *comboBox_bitrate;
	QLabel *label_4;
	QComboBox *comboBox_framerate;
	QWidget *page_audio;
	QLabel *label;
	QComboBox *comboBox_output;
	QLabel *label_5;
	QComboBox *comboBox_input;
	QWidget *page_record;
	QLabel *label_6;
	QLineEdit *lineEdit;
	QToolButton *toolButton;

	/* Builds the tree on dialog (which becomes "MediaSetting", 520 x 325). */
	void setupUi(QDialog *dialog);
};
