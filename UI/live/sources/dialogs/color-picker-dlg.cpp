/* The frozen-screen colour picker. */
#include "color-picker-dlg.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

namespace TAVISourceTools
{

// Lets the user click a pixel on a still picture of the screen and reports its colour. The press
// is recorded and ends the modal loop with 1 or 0; PickScreenColour then looks the position up in
// the same picture it had painted as the background.
ColorPickerDlg::ColorPickerDlg(QWidget *parent) : QDialog(parent) {}

bool ColorPickerDlg::event(QEvent *e)
{
	if (e->type() == QEvent::MouseButtonPress) {
		auto *press = static_cast<QMouseEvent *>(e);
		m_press = press->pos();
		done(press->button() == Qt::LeftButton ? 1 : 0);
		hide();
	}
	return QDialog::event(e);
}

bool PickScreenColour(QColor &colour)
{
	ColorPickerDlg picker;
	picker.setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
	picker.setCursor(Qt::CrossCursor);
	picker.move(0, 0);
	picker.hide();

	QScreen *screen = QGuiApplication::primaryScreen();
	if (!screen)
		return false;
	const QPixmap picture = screen->grabWindow(0);
	const QRect desktop = screen->virtualGeometry();
	picker.resize(desktop.width(), desktop.height());
	QPalette palette = picker.palette();
	palette.setBrush(QPalette::All, QPalette::Window, QBrush(picture));
	// The grabbed picture becomes the window brush, drawn from the dialog's top left corner, so a
	// press position serves directly as a pixel position.
	picker.setPalette(palette);
	picker.setAutoFillBackground(true);

	// Escape also ends the loop with 0. On every false return the caller's colour is left
	// untouched.
	if (picker.exec() != 1)
		return false;
	const QImage image = picture.toImage();
	const QPoint at = picker.PressPosition();
	if (!image.rect().contains(at))
		return false;
	colour = image.pixelColor(at);
	return true;
}

} // namespace TAVISourceTools
