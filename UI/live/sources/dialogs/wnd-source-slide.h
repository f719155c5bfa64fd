/* CWndSourceSlide: the slide show dialog (pictures in an icon list, seconds per picture).
 * Its path list and its rows change together, row for row.  Interface thread only. */
#pragma once

#include "wnd-source-base.h"

#include <QStringList>

class CTitleBar;
class QContextMenuEvent;
class QLineEdit;
class QListWidget;
class QToolButton;

class CWndSourceSlide : public CWndSourceBase
{
	Q_OBJECT

      public:
	explicit CWndSourceSlide(QWidget *parent);

	/* "loop" true, "times" the seconds as typed (0 when empty), "array_image" the paths. */
	zub_data_t *BuildSourceSettings() override;
	/* "times" in milliseconds shown in seconds; the paths of "array" appended as rows. */
	void LoadSourceSettings(zub_data_t *settings) override;

      public slots:
	void on_cancel_clicked();
	void on_ok_clicked();
	void on_select_clicked();
	void on_time_changed(const QString &text);
	void contextMenuEvent(QContextMenuEvent *event) override;
	void on_menu_delete();

      private:
	void InitUI();
	/* Inserts the picture's row at that position; flags replace the list's default ones
	 * when given. */
	void InsertRow(int row, const QString &path, Qt::ItemFlags flags = Qt::ItemFlags());

	CTitleBar *m_titleBar = nullptr;
	QLineEdit *m_timeEdit = nullptr;
	QToolButton *m_addButton = nullptr;
	QListWidget *m_pictures = nullptr;
	QToolButton *m_okButton = nullptr;
	QStringList m_paths;
};
