/* What the sign-in, account and exit dialogs share: their images, the rounded panel that
 * carries each form, the title row's close button and the text style.  Interface thread. */
#pragma once

#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

/* Registers the dialogs' images once (a static library's resources need it). */
void InitSessionDialogResources();

/* The panel "content_wgt" of the dialog at geometry, painted in colour with rounded
 * corners of radius; the style does not reach its children. */
QWidget *CreateContentPanel(QWidget *dialog, const QRect &geometry, const char *colour,
			    int radius);

/* A 26 x 26 icon button named "close_btn" that takes no focus, pointing-hand cursor. */
QPushButton *CreateCloseButton(QWidget *parent, const char *icon);

/* The text style: size in px, colour, family "Microsoft YaHei", no background. */
QString SessionTextStyle(int px, const char *colour);
