/* WndVideoItem: one row of the local play list (the thumbnail under a grey button, the
 * file name and the duration).  Interface thread only. */
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class WndVideoItem : public QWidget
{
	Q_OBJECT

      public:
	/* The name and duration are shown as plain text (file names are outside text). */
	WndVideoItem(const QString &name, const QString &duration, const QString &thumbnail,
		     QWidget *parent);

	/* The row's position in the path list when it was made. */
	int RowIndex() const { return m_rowIndex; }
	void SetRowIndex(int index) { m_rowIndex = index; }

      signals:
	void OpenClicked(void *item);

      public slots:
	void on_open_clicked();

      private:
	void InitUI(const QString &name, const QString &duration, const QString &thumbnail);

	QPushButton *m_greyButton = nullptr;
	QPushButton *m_thumbnailButton = nullptr;
	QLabel *m_nameLabel = nullptr;
	QLabel *m_durationLabel = nullptr;
	int m_rowIndex = 0;
};
