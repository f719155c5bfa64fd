/* ZUBBasicAdvAudio: the non-modal window of advanced audio properties: a header row and
 * one ZUBAdvAudioCtrl row per audio source, sorted by name, in a scroll area; a switch
 * between active sources only and all sources, a switch between dB and percent, and a
 * close button.  The main window makes a new one (as its parent) each time it is asked;
 * the dialog deletes itself on close and then asks the main window to save the project.
 *
 * The core's global source signals arrive on any thread; their handlers only take a
 * reference and invoke SourceAdded or SourceRemoved by name (queued from other threads),
 * which needs the meta type "ZUBSource".  Everything else runs on the interface thread. */
#pragma once

#include "zub-wrappers.h"

#include <QCheckBox>
#include <QDialog>
#include <QPointer>

#include <vector>

class QGridLayout;
class QScrollArea;
class QWidget;
class ZUBAdvAudioCtrl;

class ZUBBasicAdvAudio : public QDialog
{
	Q_OBJECT

      public:
	/* parent: the main window. */
	explicit ZUBBasicAdvAudio(QWidget *parent);
	~ZUBBasicAdvAudio() override;

	/* Adds a row for source unless one exists, keeping the rows in name order. */
	void AddRow(zub_source_t *source);
	/* show: list every audio source (following creation and removal); else only active
	 * ones (following activation). */
	void SetListInactive(bool show);

	/* For tests: the rows in list order, the grid and the two switches. */
	const std::vector<ZUBAdvAudioCtrl *> &Rows() const { return controls; }
	QGridLayout *Grid() const { return mainLayout; }
	QCheckBox *ActiveOnlyBox() const { return activeOnly; }
	QCheckBox *PercentBox() const { return usePercent; }

      public slots:
	void SourceAdded(ZUBSource source);
	void SourceRemoved(ZUBSource source);
	void SetVolumeType(bool percent);
	void ActiveOnlyChanged(bool checked);

      private:
	/* Adds rows for every audio source the current listing shows. */
	void AddListedSources();
	/* Widens the window to its rows (within the screen), so that no horizontal scroll
	 * bar covers the last row or cuts off the track boxes. */
	void FitContentWidth();

	QWidget *controlArea = nullptr;
	QScrollArea *scrollArea = nullptr;
	QGridLayout *mainLayout = nullptr;
	QPointer<QCheckBox> activeOnly;
	QPointer<QCheckBox> usePercent;
	ZUBSignal sourceAddedSignal;
	ZUBSignal sourceRemovedSignal;
	bool showInactive = false;
	std::vector<ZUBAdvAudioCtrl *> controls;
};
