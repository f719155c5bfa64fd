/* What the sign-in, account and exit dialogs share: their images, the rounded panel that
 * carries each form, the title row's close button and the text style.  Each dialog styles
 * its whole tree with one style sheet (one parse, one polish pass) that selects widgets by
 * object name.  Interface thread. */
#pragma once

#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

/* Registers the dialogs' images once (a static library's resources need it). */
void InitSessionDialogResources();

/* The panel "content_wgt" of the dialog at geometry, with a styled background. */
QWidget *CreateContentPanel(QWidget *dialog, const QRect &geometry);

/* A 26 x 26 icon button named "close_btn" that takes no focus, pointing-hand cursor. */
QPushButton *CreateCloseButton(QWidget *parent, const char *icon);

/* The style rules of "content_wgt" in colour with corners of radius, and of "close_btn". */
QString PanelAndCloseStyle(const char *colour, int radius);

/* The declarations of a text of px pixels in colour, family "Microsoft YaHei", no
 * background, for a rule's braces. */
QString SessionTextStyle(int px, const char *colour);
