/* SnapRect: the region selector's size label, a dark plate just above the selection that
 * reads "w × h".  Child of the overlay; interface thread. */
#pragma once

#include <QPixmap>
#include <QWidget>

class SnapRect : public QWidget
{
	Q_OBJECT

      public:
	/* Sized by the selector's scale. */
	explicit SnapRect(QWidget *parent);

      public slots:
	void onPostionChange(int x, int y);
	void onSizeChange(int w, int h);

      protected:
	void paintEvent(QPaintEvent *e) override;

      private:
	QPixmap m_plate;
	QString m_text;
};
