/* ZUBAdvAudioCtrl: one row of the advanced audio dialog for one audio source: icon cell,
 * name, active status, volume in dB or percent, force mono, stereo balance, sync offset,
 * monitoring type and the six track boxes.  Every control writes its value to the source
 * at once, and the row follows the source's signals so changes made elsewhere show.  The
 * row is a plain object owning its widgets; the dialog places them in its grid.
 *
 * The core signals arrive on whichever thread emits them; their handlers only read the
 * call data and invoke the row's slots by name (queued from other threads).  Everything
 * else runs on the interface thread. */
#pragma once

#include "zub-wrappers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

class QGridLayout;

/* The row's balance slider: a slider with a double-click signal (the row resets the
 * balance on it). */
class BalanceSlider : public QSlider
{
	Q_OBJECT

      public:
	explicit BalanceSlider(QWidget *parent = nullptr) : QSlider(parent) {}

      signals:
	void doubleClicked();

      protected:
	void mouseDoubleClickEvent(QMouseEvent *event) override;
};

/* Whether audio monitoring is available: the core's answer unless a test replaced the
 * query (null restores it).  The row and the dialog ask it when they are built. */
bool AudioMonitoringAvailable();
void SetAudioMonitoringQuery(bool (*query)());

class ZUBAdvAudioCtrl : public QObject
{
	Q_OBJECT

      public:
	/* Takes a reference on source and builds the row's widgets (parentless). */
	explicit ZUBAdvAudioCtrl(zub_source_t *source);
	~ZUBAdvAudioCtrl() override;

	/* Puts the row's cells into a new last row of grid (moving them when already
	 * there). */
	void AppendToGrid(QGridLayout *grid);
	void ShowIcon(bool show);
	/* 0 shows the dB box, 1 the percent box; other values change nothing. */
	void ShowVolumeAs(int volumeType);
	zub_source_t *Source() const { return source; }

	/* For the dialog's tests and styling: the row's controls (null when absent). */
	QLabel *IconLabel() const { return iconLabel; }
	QLabel *NameLabel() const { return nameLabel; }
	QLabel *StatusLabel() const { return activeText; }
	QWidget *StatusContainer() const { return activeContainer; }
	QStackedWidget *VolumeStack() const { return stackedVolume; }
	QDoubleSpinBox *DbBox() const { return volume; }
	QSpinBox *PercentBox() const { return percent; }
	QCheckBox *MonoBox() const { return forceMono; }
	QWidget *BalanceContainer() const { return balanceContainer; }
	BalanceSlider *Balance() const { return balance; }
	QSpinBox *SyncBox() const { return syncOffset; }
	QComboBox *MonitoringBox() const { return monitoringType; }
	QWidget *TrackContainer() const { return mixerContainer; }
	QCheckBox *TrackBox(int track) const { return mixers[track - 1]; }

      public slots:
	void SourceActiveChanged(bool active);
	void SourceFlagsChanged(uint32_t flags);
	void SourceVolumeChanged(float volume);
	void SourceSyncChanged(int64_t offset);
	void SourceMonitoringTypeChanged(int type);
	void SourceMixersChanged(uint32_t mixers);
	void SourceBalanceChanged(int balance);

	void volumeChanged(double db);
	void percentChanged(int percent);
	void downmixMonoChanged(bool checked);
	void balanceChanged(int value);
	void syncOffsetChanged(int milliseconds);
	void monitoringTypeChanged(int index);
	void mixer1Changed(bool checked);
	void mixer2Changed(bool checked);
	void mixer3Changed(bool checked);
	void mixer4Changed(bool checked);
	void mixer5Changed(bool checked);
	void mixer6Changed(bool checked);
	void ResetBalance();

      private:
	void SetMixer(int track, bool checked);

	ZUBSource source;
	QPointer<QWidget> activeContainer;
	QPointer<QWidget> forceMonoContainer;
	QPointer<QWidget> mixerContainer;
	QPointer<QWidget> balanceContainer;
	QPointer<QLabel> iconLabel;
	QPointer<QLabel> nameLabel;
	QPointer<QLabel> activeText;
	QPointer<QStackedWidget> stackedVolume;
	QPointer<QSpinBox> percent;
	QPointer<QDoubleSpinBox> volume;
	QPointer<QCheckBox> forceMono;
	QPointer<BalanceSlider> balance;
	QPointer<QLabel> labelL;
	QPointer<QLabel> labelR;
	QPointer<QSpinBox> syncOffset;
	QPointer<QComboBox> monitoringType;
	QPointer<QCheckBox> mixers[6];
	ZUBSignal signals_[8];
};
