/* CWndTaviMovie: the modal watch-together picker.  It lists the service's playable films
 * ("陪你看"), makes sure one is selected and hands the choice back through three getters;
 * it changes nothing by itself.  The film array is borrowed for the dialog's life.
 * Interface thread. */
#pragma once

#include <zub-data.h>

#include <QDialog>

#include <vector>

class CTitleBar;
class QListWidget;
class QListWidgetItem;
class QToolButton;

class CWndTaviMovie : public QDialog
{
	Q_OBJECT

      public:
	/* films: the main window's list (may be null); only playable films are listed. */
	CWndTaviMovie(zub_data_array_t *films, QWidget *parent);
	~CWndTaviMovie() override;

	/* A new array the caller releases: one object with "value" := "url" per listed
	 * film, in list order; empty without films. */
	zub_data_array_t *GetPlaylist() const;
	/* The selected row from 0, or 0 when none is selected. */
	int GetCurrentRow() const;
	/* The selected film's "id" (owned by the film array), or null when none. */
	const char *GetSelectedId() const;

      public slots:
	void on_ok_clicked();
	void on_cancel_clicked();
	void doubleclicked(QListWidgetItem *item);

      private:
	int SelectedRow() const;

	std::vector<zub_data_t *> films_;
	CTitleBar *title_bar_;
	QListWidget *list_;
	QToolButton *ok_button_;
};
