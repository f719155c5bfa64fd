/* The form the arena and link dialogs share: a 260x312 frameless dialog with a title
 * bar, two checkable mode buttons, the start button, a red point and the wins line; and
 * the two behaviours they share (hiding when another window becomes active, the window
 * chrome).  Interface thread. */
#pragma once

class PKOD_LinkDlg_Btn;
class QDialog;
class QEvent;
class QLabel;
class QPushButton;
class QSize;
class QString;
class QVBoxLayout;
class QWidget;

struct PkModeForm {
	QWidget *main_widget = nullptr;
	QWidget *title_widget = nullptr;
	QLabel *lb_title = nullptr;
	QPushButton *btn_help = nullptr; /* null without help */
	QPushButton *btn_close = nullptr;
	QWidget *content_widget = nullptr;
	PKOD_LinkDlg_Btn *left = nullptr;
	PKOD_LinkDlg_Btn *right = nullptr;
	QPushButton *btn_start = nullptr;
	QLabel *lb_red_point = nullptr;
	QLabel *lian_sheng_lb = nullptr;
};

/* The frame every battle dialog starts with: dialog resized to size, titled "Dialog",
 * styled, with the outer layout "verticalLayout_2" (margins 10) holding "main_widget";
 * returns main_widget's column (margins and spacing 0). */
QVBoxLayout *BuildPkDialogMain(QDialog *dialog, const QSize &size, const char *style);

/* Builds the form into dialog: the title (centred for the arena, left-aligned with a help
 * button for the link form), the mode buttons named leftName and rightName; lb_red_point
 * hidden. */
PkModeForm BuildPkModeForm(QDialog *dialog, const QString &title, const char *leftName,
			   const char *rightName, bool linkForm);

/* Shadow on, the bottom arrow at x 100 with its space 10. */
void ApplyPkModeChrome(QDialog *dialog);

/* For an activation change while another window is active: hides dialog, unless that
 * window is the dialog's own (one of its children). */
void HideOnForeignActivation(QDialog *dialog, QEvent *event);

/* The shared look of the battle dialogs' title and content areas. */
extern const char *const kPkDialogStyle;
