/* What the small live dialogs share: their text-style template, the grey button styles,
 * the panel's drop shadow, and the two widget factories (flat tool button, round check
 * box) that other live dialogs use as well.  Interface thread. */
#pragma once

#include <QString>

#include <QPoint>
#include <QSize>

class CTitleBar;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLayout;
class QToolButton;
class QWidget;

/* The text style filled with a size in px, a weight, a text colour and a background colour
 * (each "r,g,b,a"); family "Microsoft YaHei", or "微软雅黑" for cn_family. */
QString DialogTextStyle(int size, int weight, const char *colour, const char *background,
			bool cn_family = false);

/* The grey button style (gradient #454545 to #505050) and its darker variant (#303030 to
 * #353535). */
QString GreyButtonStyle();
QString DarkButtonStyle();

/* The panels' shadow: black at alpha 48, offset (0, 10), blur radius 40. */
void AddPanelShadow(QWidget *panel);

/* A new parentless tool button: the text, fixed size, pointing-hand cursor, the style. */
QToolButton *CreateToolButton(int width, int height, const QString &text, const QString &style);
/* A new parentless check box: fixed size, the style, checked, pointing-hand cursor. */
QCheckBox *CreateCheckBox(int width, int height, const QString &style);

/* Window flags Qt::Tool | Qt::FramelessWindowHint and a translucent background. */
void MakeToolDialog(QWidget *dialog);
/* The about and feedback dialogs' title bar: the dialog title bar with the title in text
 * style (14, 500, 212,212,212,0.9, 0,0,0,0) on the panel's "#342d3d" with rounded corners. */
CTitleBar *CreatePanelTitleBar(QWidget *dialog, const QString &title);
/* The one visible panel: a frame of the dialog at pos, fixed size, the style, the shadow,
 * holding layout.  The dialog's adjustSize then leaves the same margin on the far sides. */
QFrame *CreateDialogPanel(QWidget *dialog, const QPoint &pos, const QSize &size, const char *style,
			  QLayout *layout);
/* A row holding the widget with margins 28 left and 26 right. */
QHBoxLayout *DialogRow(QWidget *widget);
/* A row holding the widget centred with stretch 10. */
QHBoxLayout *CentredRow(QWidget *widget);
