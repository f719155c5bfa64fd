/* CWndSourceLocalVideo: the local play-list dialog.  Each file gets a row with a thumbnail
 * grabbed by the media source into the head-image folder ("<row>.bmp", rewritten at every
 * load and add), its file name and its duration.  Interface thread only. */
#pragma once

#include "tavi-mutex.h"
#include "wnd-source-base.h"

#include <QStringList>

#include <cstdint>
#include <map>

class CTitleBar;
class QContextMenuEvent;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class WndVideoItem;

/* A duration in milliseconds as "hh:mm:ss" of whole seconds, wrapping at 24 hours. */
QString PlayListDurationText(int64_t duration_ms);

class CWndSourceLocalVideo : public CWndSourceBase
{
	Q_OBJECT

      public:
	explicit CWndSourceLocalVideo(QWidget *parent);

	/* "local_file" true, "start_index" and "array_file" with the paths. */
	zub_data_t *BuildSourceSettings() override;
	/* The paths of "array", each with a row when the head-image folder is there;
	 * "start_index" is not kept. */
	void LoadSourceSettings(zub_data_t *settings) override;

      public slots:
	void on_ok_clicked();
	void on_cancel_clicked();
	void on_select_clicked();
	void doubleclicked(QListWidgetItem *item);
	void contextMenuEvent(QContextMenuEvent *event) override;
	void on_menu_delete();
	void on_open_file(void *item);

      private:
	void InitUI();
	/* A row for the file numbered row in the folder (which ends with "/"); connected
	 * rows forward their open signal. */
	void AddRow(const QString &path, int row, const QString &folder, bool connected);

	int32_t m_startIndex = 0;
	CTitleBar *m_titleBar = nullptr;
	QToolButton *m_addButton = nullptr;
	QListWidget *m_rows = nullptr;
	QToolButton *m_okButton = nullptr;
	std::map<QListWidgetItem *, WndVideoItem *> m_rowMap;
	QStringList m_paths;
	tvc::CTaviMutex m_mutex;
};
