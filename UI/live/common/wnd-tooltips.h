/* CWndToolTips: the "文件已保存" bubble with a pointer arrow and the link "点击查看" that
 * opens a saved file through the desktop's handler; after 10 s, or once the link is used,
 * it reports on_close and its owner deletes it.  Interface thread only. */
#pragma once

#include <QPainterPath>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QHBoxLayout;

class CWndToolTips : public QWidget
{
	Q_OBJECT

      public:
	explicit CWndToolTips(QWidget *parent);

	/* side: 0 left, 1 right, 2 top, 3 bottom; offset: from the left edge to the arrow's
	 * base (top and bottom arrows); the layout's margins become 2. */
	void SetArrow(int side, int offset, int width, int height);
	void SetFilePath(const QString &path);

	/* The local file URL that the link opens for path (backslashes read as slashes). */
	static QUrl FileUrl(const QString &path);

      signals:
	void on_close(QWidget *pWidget);

      protected:
	void paintEvent(QPaintEvent *e) override;
	void resizeEvent(QResizeEvent *e) override;

      private slots:
	void on_button_clicked();
	void deleteSelf();

      private:
	/* The bubble with its arrow, in widget coordinates. */
	QPainterPath BubblePath() const;
	/* Without a compositor the window is cut to the bubble; with one the mask goes. */
	static void UpdatePlainForm(QWidget *w);

	int arrow_side_ = 0;
	int arrow_offset_ = 0;
	int arrow_height_ = 10;
	int arrow_width_ = 10;
	QString file_path_;
	QHBoxLayout *layout_;
	QTimer *timer_;
};
