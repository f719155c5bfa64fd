/* TAVISourceTools::ColorPickerDlg: the frozen picture of the primary screen on which one
 * click picks a pixel (left accepts, any other button cancels), and PickScreenColour, which
 * runs it over the whole desktop.  Interface thread. */
#pragma once

#include <QColor>
#include <QDialog>
#include <QPoint>

namespace TAVISourceTools
{

class ColorPickerDlg : public QDialog
{
	Q_OBJECT

      public:
	explicit ColorPickerDlg(QWidget *parent = nullptr);

	/* Where the mouse was pressed, in the dialog's coordinates. */
	QPoint PressPosition() const { return m_press; }

      protected:
	bool event(QEvent *e) override;

      private:
	QPoint m_press;
};

/* Grabs the primary screen, shows it frozen in a frameless picker over the desktop with a
 * cross cursor and runs it modally.  True with the pixel's colour when it was accepted on
 * a point that the picture holds; false otherwise (nothing picked). */
bool PickScreenColour(QColor &colour);

} // namespace TAVISourceTools
