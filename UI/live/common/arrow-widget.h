/* ArrowWidget: the small borderless tool window with a dark rounded body and a triangular
 * pointer on one side that the main window opens beside its controls, and its top row
 * CArrowTitleBar (title, close button).  The popup never closes itself: the close button
 * reports it to the owner's on_arrwidget_close_cliked(QWidget*).  Interface thread. */
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLayout;
class QToolButton;
class QVBoxLayout;

class CArrowTitleBar : public QWidget
{
	Q_OBJECT

      public:
	/* owner: the popup; it is made frameless. */
	explicit CArrowTitleBar(QWidget *owner);

	/* An empty style keeps the label's previous one. */
	void SetTitle(const QString &text, const QString &style);

      signals:
	void on_close(QWidget *widget);

      public slots:
	void onButtonCliced();

      private:
	QWidget *owner_;
	QToolButton *close_button_;
	QLabel *title_label_;
	QHBoxLayout *layout_;
};

/* The pointer and body of a popup of size (w, h): kinds 0 left, 1 right, 2 top, 3 bottom
 * with offset, first size a and second size b; another kind gives an empty path. */
QPainterPath ArrowWidgetPath(int kind, int offset, int a, int b, int w, int h);

class ArrowWidget : public QWidget
{
	Q_OBJECT

      public:
	/* owner: the window whose slot on_arrwidget_close_cliked(QWidget*) hears the close. */
	explicit ArrowWidget(QWidget *owner);
	~ArrowWidget() override;

	void AddWidget(QWidget *widget);
	void AddLayout(QLayout *layout);
	void SetTitle(const QString &text, const char *style);
	/* Stores the pointer and makes room for it (kind 1 on the right, kind 2 on top; kind 0
	 * none; others leave the margins).  Does not repaint. */
	void SetArrow(int kind, int offset, int a, int b);

      protected:
	void paintEvent(QPaintEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;
	/* The body's colour; a popup of another colour sets its own. */
	QColor background_{34, 34, 34, 255};

      private:
	/* Without a compositor the window is cut to its pointer and body; with one the mask
	 * goes. */
	static void UpdatePlainForm(QWidget *w);

	int kind_ = 0;
	int offset_ = 50;
	int size_b_ = 10;
	int size_a_ = 15;
	QVBoxLayout *layout_;
	CArrowTitleBar *title_bar_;
};
