/* One row of the advanced audio dialog: building it, following the source and writing the
 * controls' values to the source. */
#include "adv-audio-ctrl.h"

#include "dialog-helpers.h"
#include "main-window-services.h"
#include "ui-locale.h"
#include "zub-app.h"

#include <zub-audio-monitoring.h>
#include <util/base.h>
#include <zub-source-audio.h>
#include <zub-fader.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

// Builds the cells of one audio source's row and keeps them and the source in step in both
// directions. Signals of the source reach the plain On... callbacks, which pass the value by slot
// name to the Source...Changed methods on the row's own thread. Those methods set the controls
// with their Qt signals blocked, so that a value coming from the source is not written back. Edits
// by the user run through the ...Changed slots, which convert the control's units and write to the
// source. The cells are placed in the dialog's grid by AppendToGrid but are deleted by the row's
// destructor.
std::atomic<bool (*)()> monitoringQuery{nullptr};

/* Invokes slot of the row param with one argument of the named type, automatic
 * connection (queued from other threads). */
template <typename T> void Invoke(void *param, const char *slot, const char *type, T value)
{
	// Qt matches the slot and the argument type by their text at run time, so a renamed slot or a
	// differently spelled type still compiles but is no longer called.
	QMetaObject::invokeMethod(static_cast<ZUBAdvAudioCtrl *>(param), slot,
				  QArgument<T>(type, value));
}

void OnActivate(void *param, calldata_t *)
{
	Invoke<bool>(param, "SourceActiveChanged", "bool", true);
}

void OnDeactivate(void *param, calldata_t *)
{
	Invoke<bool>(param, "SourceActiveChanged", "bool", false);
}

void OnVolume(void *param, calldata_t *data)
{
	Invoke<float>(param, "SourceVolumeChanged", "float", (float)calldata_float(data, "volume"));
}

void OnSync(void *param, calldata_t *data)
{
	Invoke<int64_t>(param, "SourceSyncChanged", "int64_t",
			(int64_t)calldata_int(data, "offset"));
}

void OnFlags(void *param, calldata_t *data)
{
	Invoke<uint32_t>(param, "SourceFlagsChanged", "uint32_t",
			 (uint32_t)calldata_int(data, "flags"));
}

void OnMonitoring(void *param, calldata_t *data)
{
	Invoke<int>(param, "SourceMonitoringTypeChanged", "int", (int)calldata_int(data, "type"));
}

void OnMixers(void *param, calldata_t *data)
{
	Invoke<uint32_t>(param, "SourceMixersChanged", "uint32_t",
			 (uint32_t)calldata_int(data, "mixers"));
}

void OnBalance(void *param, calldata_t *data)
{
	// The slider counts in hundredths, so a balance of 0.25 arrives as 25; any remaining fraction
	// is cut off.
	Invoke<int>(param, "SourceBalanceChanged", "int",
		    (int)(calldata_float(data, "balance") * 100.0));
}

QString NamedText(const char *key, const QString &name)
{
	return QString::fromUtf8(LookupUiText(key)).arg(name);
}

QWidget *RowContainer()
{
	// Without margins the wrapped controls line up with the cells that sit in the grid directly.
	auto *container = new QWidget();
	auto *layout = new QHBoxLayout(container);
	layout->setContentsMargins(0, 0, 0, 0);
	return container;
}

/* Whether the profile mixes to one channel: the balance then means nothing. */
bool ProfileIsMono()
{
	// Any missing link in this chain, from the application to the setting, counts as not mono,
	// which leaves the balance slider enabled.
	ZUBApp *app = App();
	MainWindowServices *window = app ? app->MainWindow() : nullptr;
	config_t *profile = window ? window->GetProfileConfig() : nullptr;
	const char *setup = profile ? config_get_string(profile, "Audio", "ChannelSetup") : nullptr;
	return setup && strcmp(setup, "Mono") == 0;
}

} // namespace

void BalanceSlider::mouseDoubleClickEvent(QMouseEvent *event)
{
	// The base handler is not called, since it would treat the second click as another press on
	// the slider.
	emit doubleClicked();
	event->accept();
}

bool AudioMonitoringAvailable()
{
	// The pointer is read once into a local, so the test and the call use the same function even
	// if another thread replaces it in between.
	bool (*query)() = monitoringQuery;
	return query ? query() : zub_audio_monitoring_available();
}

void SetAudioMonitoringQuery(bool (*query)())
{
	// Null brings back the core's own answer in AudioMonitoringAvailable.
	monitoringQuery = query;
}

ZUBAdvAudioCtrl::ZUBAdvAudioCtrl(zub_source_t *source_) : source(ZUBSource::Ref(source_))
{
	// Queued calls copy their arguments by type name, so these two names must be registered before
	// the first signal from another thread.
	qRegisterMetaType<uint32_t>("uint32_t");
	qRegisterMetaType<int64_t>("int64_t");

	const QString sourceName = QString::fromUtf8(zub_source_get_name(source));
	const float vol = zub_source_get_volume(source);
	const uint32_t flags = zub_source_get_flags(source);
	const uint32_t mixerMask = zub_source_get_audio_mixers(source);
	const bool monitoring = AudioMonitoringAvailable();

	activeContainer = RowContainer();
	forceMonoContainer = RowContainer();
	mixerContainer = RowContainer();
	balanceContainer = RowContainer();
	iconLabel = new QLabel();
	nameLabel = new QLabel();
	activeText = new QLabel();
	stackedVolume = new QStackedWidget();
	percent = new QSpinBox();
	volume = new QDoubleSpinBox();
	forceMono = new QCheckBox();
	balance = new BalanceSlider();
	labelL = new QLabel();
	labelR = new QLabel();
	syncOffset = new QSpinBox();
	// Without monitoring the pointer stays null. Later code tests it before use, except
	// monitoringTypeChanged, which is connected only when the box exists.
	if (monitoring)
		monitoringType = new QComboBox();
	for (QPointer<QCheckBox> &box : mixers)
		box = new QCheckBox();

	// The controls exist by now, which the callbacks rely on, since a signal may arrive as soon as
	// it is connected. The row is passed as a bare pointer, so the destructor has to disconnect
	// these again.
	signal_handler_t *handler = zub_source_get_signal_handler(source);
	signals_[0].Connect(handler, "activate", OnActivate, this);
	signals_[1].Connect(handler, "deactivate", OnDeactivate, this);
	signals_[2].Connect(handler, "volume", OnVolume, this);
	signals_[3].Connect(handler, "audio_sync", OnSync, this);
	signals_[4].Connect(handler, "update_flags", OnFlags, this);
	if (monitoring)
		signals_[5].Connect(handler, "audio_monitoring", OnMonitoring, this);
	signals_[6].Connect(handler, "audio_mixers", OnMixers, this);
	signals_[7].Connect(handler, "audio_balance", OnBalance, this);

	balanceContainer->setFixedWidth(150);
	labelL->setText("L");
	labelR->setText("R");

	iconLabel->setFixedSize(16, 16);
	iconLabel->setStyleSheet("background: none");

	nameLabel->setText(sourceName);
	nameLabel->setAlignment(Qt::AlignVCenter);

	if (zub_source_active(source)) {
		activeText->setText(QString::fromUtf8(LookupUiText("Basic.Stats.Status.Active")));
		ApplyThemeIdProperty(activeText, "error");
	} else {
		activeText->setText(QString::fromUtf8(LookupUiText("Basic.Stats.Status.Inactive")));
	}
	activeContainer->layout()->addWidget(activeText);
	activeContainer->layout()->setAlignment(activeText, Qt::AlignVCenter);
	activeContainer->setFixedWidth(120);

	// The minimum lies one step below -96.0 and stands for silence, so the usable scale runs from
	// -96.0 to 26.0.
	volume->setMinimum(-96.1);
	volume->setMaximum(26.0);
	volume->setSingleStep(0.1);
	volume->setDecimals(1);
	volume->setSuffix(" dB");
	volume->setValue(zub_mul_to_db(vol));
	volume->setFixedWidth(100);
	volume->setAccessibleName(NamedText("Basic.AdvAudio.VolumeSource", sourceName));
	// A lower level was clamped to the minimum of -96.1. Qt shows the special text in place of the
	// number while the box is at its minimum.
	if (volume->value() < -96.0) {
		volume->setSpecialValueText("-inf dB");
		volume->setAccessibleDescription("-inf dB");
	}

	percent->setMinimum(0);
	// 2000% is a multiplier of 20, or about 26 dB, so both volume boxes end at nearly the same
	// level.
	percent->setMaximum(2000);
	percent->setSuffix("%");
	percent->setValue((int)(vol * 100.0f));
	percent->setFixedWidth(100);
	percent->setAccessibleName(NamedText("Basic.AdvAudio.VolumeSource", sourceName));

	// The order of the two pages gives the volume type its meaning: 0 shows decibels and 1 shows
	// percent. Without a global config the row starts in decibels.
	stackedVolume->addWidget(volume);
	stackedVolume->addWidget(percent);
	ZUBApp *app = App();
	ShowVolumeAs(
	    app && app->GlobalConfig()
		? (int)config_get_int(app->GlobalConfig(), "BasicWindow", "AdvAudioVolumeType")
		: 0);

	forceMono->setChecked((flags & ZUB_SOURCE_FORCE_MONO) != 0);
	forceMono->setAccessibleName(NamedText("Basic.AdvAudio.MonoSource", sourceName));
	forceMonoContainer->layout()->addWidget(forceMono);
	forceMonoContainer->layout()->setAlignment(forceMono, Qt::AlignVCenter);
	forceMonoContainer->setFixedWidth(50);

	balance->setOrientation(Qt::Horizontal);
	// The range 0 to 100 stands for a stored balance of 0.0 to 1.0, with 50 as the centre; the
	// tick interval marks both ends and the centre.
	balance->setMinimum(0);
	balance->setMaximum(100);
	balance->setTickPosition(QSlider::TicksAbove);
	balance->setTickInterval(50);
	balance->setAccessibleName(NamedText("Basic.AdvAudio.BalanceSource", sourceName));
	balance->setEnabled(!ProfileIsMono());
	balance->setValue((int)(zub_source_get_balance_value(source) * 100.0f));

	syncOffset->setMinimum(-950);
	syncOffset->setMaximum(20000);
	syncOffset->setSuffix(" ms");
	// The source keeps nanoseconds and the box shows whole milliseconds, so 1500000 shows as 1.
	// Offsets outside -950 to 20000 ms are shown at the nearest limit.
	syncOffset->setValue((int)(zub_source_get_sync_offset(source) / 1000000));
	syncOffset->setFixedWidth(100);
	syncOffset->setAccessibleName(NamedText("Basic.AdvAudio.SyncOffsetSource", sourceName));

	if (monitoringType) {
		monitoringType->addItem(LookupUiText("Basic.AdvAudio.Monitoring.None"),
					(int)ZUB_MONITORING_TYPE_NONE);
		monitoringType->addItem(LookupUiText("Basic.AdvAudio.Monitoring.MonitorOnly"),
					(int)ZUB_MONITORING_TYPE_MONITOR_ONLY);
		monitoringType->addItem(LookupUiText("Basic.AdvAudio.Monitoring.Both"),
					(int)ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT);
		// The entry is looked up by its stored type, not by position. A type that is not in the
		// list gives -1, which leaves the box without a selection.
		monitoringType->setCurrentIndex(
		    monitoringType->findData((int)zub_source_get_monitoring_type(source)));
		monitoringType->setAccessibleName(
		    NamedText("Basic.AdvAudio.MonitoringSource", sourceName));
	}

	// Bit i of the mask stands for track i + 1: a mask of 5 ticks tracks 1 and 3.
	for (int i = 0; i < 6; i++) {
		mixers[i]->setText(QString::number(i + 1));
		mixers[i]->setChecked((mixerMask & (1u << i)) != 0);
		const std::string key =
		    "Basic.Settings.Output.Adv.Audio.Track" + std::to_string(i + 1);
		mixers[i]->setAccessibleName(QString::fromUtf8(LookupUiText(key.c_str())));
	}

	// The slider and its labels are laid out for stereo sources alone; for other layouts the
	// container stays empty but still fills its grid column.
	if (zub_source_get_speaker_layout(source) == SPEAKERS_STEREO) {
		balanceContainer->layout()->addWidget(labelL);
		balanceContainer->layout()->addWidget(balance);
		balanceContainer->layout()->addWidget(labelR);
		balanceContainer->setMaximumWidth(170);
	}

	for (QPointer<QCheckBox> &box : mixers)
		mixerContainer->layout()->addWidget(box);

	// The controls are connected after their starting values are set, so building a row writes
	// nothing to the source. The casts pick one overload of a signal that has several.
	connect(volume.data(),
		static_cast<void (QDoubleSpinBox::*)(double)>(&QDoubleSpinBox::valueChanged), this,
		&ZUBAdvAudioCtrl::volumeChanged);
	connect(percent.data(), static_cast<void (QSpinBox::*)(int)>(&QSpinBox::valueChanged), this,
		&ZUBAdvAudioCtrl::percentChanged);
	// clicked, unlike toggled, is not emitted by setChecked, so this slot runs for the user's own
	// clicks. The track boxes below use it for the same reason.
	connect(forceMono.data(), &QCheckBox::clicked, this, &ZUBAdvAudioCtrl::downmixMonoChanged);
	connect(balance.data(), &QSlider::valueChanged, this, &ZUBAdvAudioCtrl::balanceChanged);
	connect(balance.data(), &BalanceSlider::doubleClicked, this,
		&ZUBAdvAudioCtrl::ResetBalance);
	connect(syncOffset.data(), static_cast<void (QSpinBox::*)(int)>(&QSpinBox::valueChanged),
		this, &ZUBAdvAudioCtrl::syncOffsetChanged);
	if (monitoringType)
		connect(monitoringType.data(),
			static_cast<void (QComboBox::*)(int)>(&QComboBox::currentIndexChanged),
			this, &ZUBAdvAudioCtrl::monitoringTypeChanged);
	// clicked carries the new state but not which box sent it, so each box gets a slot of its own
	// that knows its track number.
	void (ZUBAdvAudioCtrl::*mixerSlots[6])(bool) = {
	    &ZUBAdvAudioCtrl::mixer1Changed, &ZUBAdvAudioCtrl::mixer2Changed,
	    &ZUBAdvAudioCtrl::mixer3Changed, &ZUBAdvAudioCtrl::mixer4Changed,
	    &ZUBAdvAudioCtrl::mixer5Changed, &ZUBAdvAudioCtrl::mixer6Changed};
	for (int i = 0; i < 6; i++)
		connect(mixers[i].data(), &QCheckBox::clicked, this, mixerSlots[i]);

	setObjectName(sourceName);
}

ZUBAdvAudioCtrl::~ZUBAdvAudioCtrl()
{
	// These cells are not children of this object, so they are deleted here, once control returns
	// to the event loop. The volume boxes and the track boxes are children of listed cells and go
	// with them. The monitoring cell may be null.
	for (QWidget *cell : std::initializer_list<QWidget *>{
		 iconLabel, nameLabel, activeContainer, stackedVolume, forceMonoContainer,
		 balanceContainer, syncOffset, monitoringType, mixerContainer})
		if (cell)
			cell->deleteLater();
	for (ZUBSignal &signal : signals_)
		signal.Disconnect();
}

void ZUBAdvAudioCtrl::AppendToGrid(QGridLayout *grid)
{
	// Read once before anything is added, because the first cell placed in the new row raises the
	// count.
	const int row = grid->rowCount();
	int column = 0;
	grid->addWidget(iconLabel, row, column++);
	grid->addWidget(nameLabel, row, column++);
	grid->addWidget(activeContainer, row, column++);
	grid->addWidget(stackedVolume, row, column++);
	grid->addWidget(forceMonoContainer, row, column++);
	grid->addWidget(balanceContainer, row, column++);
	grid->addWidget(syncOffset, row, column++);
	// Without a monitoring box the track cell moves up from column 8 to column 7, so a header row
	// has to leave out the same column.
	if (monitoringType)
		grid->addWidget(monitoringType, row, column++);
	grid->addWidget(mixerContainer, row, column, Qt::AlignVCenter);
	grid->setHorizontalSpacing(15);
}

void ZUBAdvAudioCtrl::ShowIcon(bool show)
{
	iconLabel->setVisible(show);
}

void ZUBAdvAudioCtrl::ShowVolumeAs(int volumeType)
{
	// Any other number, such as a bad config value, keeps the page that is showing.
	if (volumeType == 0 || volumeType == 1)
		stackedVolume->setCurrentIndex(volumeType);
}

void ZUBAdvAudioCtrl::SourceActiveChanged(bool active)
{
	activeText->setText(QString::fromUtf8(
	    LookupUiText(active ? "Basic.Stats.Status.Active" : "Basic.Stats.Status.Inactive")));
	// The empty id takes the highlight of an active source off again.
	ApplyThemeIdProperty(activeText, active ? "error" : "");
}

void ZUBAdvAudioCtrl::SourceFlagsChanged(uint32_t flags)
{
	QSignalBlocker blocker(forceMono);
	forceMono->setChecked((flags & ZUB_SOURCE_FORCE_MONO) != 0);
}

void ZUBAdvAudioCtrl::SourceVolumeChanged(float value)
{
	// Both boxes round, so an unblocked change would write a coarser volume back: 0.333 shows as
	// 33% and would return to the source as 0.33.
	QSignalBlocker blockDb(volume);
	QSignalBlocker blockPercent(percent);
	volume->setValue(zub_mul_to_db(value));
	// Rounded to the nearest percent: 0.296 shows as 30.
	percent->setValue((int)std::round(value * 100.0f));
}

void ZUBAdvAudioCtrl::SourceSyncChanged(int64_t offset)
{
	// The box may clamp the value: an offset of 30000 ms shows as 20000, and without the blocker
	// that figure would be written over the source's own offset.
	QSignalBlocker blocker(syncOffset);
	syncOffset->setValue((int)(offset / 1000000));
}

void ZUBAdvAudioCtrl::SourceMonitoringTypeChanged(int type)
{
	if (!monitoringType)
		return;
	QSignalBlocker blocker(monitoringType);
	monitoringType->setCurrentIndex(monitoringType->findData(type));
}

void ZUBAdvAudioCtrl::SourceMixersChanged(uint32_t mask)
{
	for (int i = 0; i < 6; i++) {
		QSignalBlocker blocker(mixers[i]);
		mixers[i]->setChecked((mask & (1u << i)) != 0);
	}
}

void ZUBAdvAudioCtrl::SourceBalanceChanged(int value)
{
	// Without the blocker, balanceChanged would run and pull values near the centre to 50, so a
	// balance of 0.45 set elsewhere would be overwritten with 0.5.
	QSignalBlocker blocker(balance);
	balance->setValue(value);
}

void ZUBAdvAudioCtrl::volumeChanged(double db)
{
	// Just the lowest step, -96.1, gets here. It is sent as minus infinity, the level of complete
	// silence, instead of a very quiet volume. The text is set here too, because the constructor
	// sets it only for a source that starts this low.
	if (db < -96.0) {
		volume->setSpecialValueText("-inf dB");
		db = -INFINITY;
	}
	zub_source_set_volume(source, zub_db_to_mul((float)db));
}

void ZUBAdvAudioCtrl::percentChanged(int value)
{
	// 100% is the unchanged level, so 150 is written as a multiplier of 1.5.
	zub_source_set_volume(source, (float)value / 100.0f);
}

void ZUBAdvAudioCtrl::downmixMonoChanged(bool checked)
{
	uint32_t flags = zub_source_get_flags(source);
	// Nothing is written when the source already has the wanted state.
	if (((flags & ZUB_SOURCE_FORCE_MONO) != 0) == checked)
		return;
	// The setter takes the complete flags, so the one bit is changed in the current value and the
	// others are kept.
	if (checked)
		flags |= ZUB_SOURCE_FORCE_MONO;
	else
		flags &= ~ZUB_SOURCE_FORCE_MONO;
	zub_source_set_flags(source, flags);
}

void ZUBAdvAudioCtrl::balanceChanged(int value)
{
	float stored = (float)value / 100.0f;
	// Positions 41 to 59 snap to the centre, while 40 and 60 are kept. The blocker stops setValue
	// from calling this slot again, and the centre value is written once below.
	if (std::abs(50 - value) < 10) {
		QSignalBlocker blocker(balance);
		balance->setValue(50);
		stored = 0.5f;
	}
	zub_source_set_balance_value(source, stored);
}

void ZUBAdvAudioCtrl::ResetBalance()
{
	// The signal is left unblocked on purpose: the change runs through balanceChanged, which
	// writes 0.5 to the source.
	balance->setValue(50);
}

void ZUBAdvAudioCtrl::syncOffsetChanged(int milliseconds)
{
	const int64_t current = zub_source_get_sync_offset(source);
	// The comparison is in whole milliseconds, so a stored 1500000 ns is not cut to 1000000 when
	// the box already stands at 1. The cast comes before the multiplication because 20000 ms is
	// 20000000000 ns, too large for 32 bits.
	if (current / 1000000 != milliseconds)
		zub_source_set_sync_offset(source, (int64_t)milliseconds * 1000000);
}

void ZUBAdvAudioCtrl::monitoringTypeChanged(int index)
{
	// The type comes from the entry's data, so the order of the entries can change without
	// affecting what is written.
	const int type = monitoringType->itemData(index).toInt();
	zub_source_set_monitoring_type(source, (enum zub_monitoring_type)type);
	const char *name = zub_source_get_name(source);
	const char *kind = type == ZUB_MONITORING_TYPE_MONITOR_ONLY         ? "monitor only"
			   : type == ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT ? "monitor and output"
									    : "none";
	blog(300, "User changed audio monitoring for source '%s' to: %s", name ? name : "(null)",
	     kind);
}

// track counts from 1 to 6. The mask is read afresh from the source so that the other tracks keep
// their state: with a mask of 5, ticking track 2 gives 7 and clearing track 1 gives 4. A track of
// 0 would make the shift count negative, which is undefined.
void ZUBAdvAudioCtrl::SetMixer(int track, bool checked)
{
	uint32_t mask = zub_source_get_audio_mixers(source);
	if (checked)
		mask |= 1u << (track - 1);
	else
		mask &= ~(1u << (track - 1));
	zub_source_set_audio_mixers(source, mask);
}

void ZUBAdvAudioCtrl::mixer1Changed(bool checked)
{
	SetMixer(1, checked);
}
void ZUBAdvAudioCtrl::mixer2Changed(bool checked)
{
	SetMixer(2, checked);
}
void ZUBAdvAudioCtrl::mixer3Changed(bool checked)
{
	SetMixer(3, checked);
}
void ZUBAdvAudioCtrl::mixer4Changed(bool checked)
{
	SetMixer(4, checked);
}
void ZUBAdvAudioCtrl::mixer5Changed(bool checked)
{
	SetMixer(5, checked);
}
void ZUBAdvAudioCtrl::mixer6Changed(bool checked)
{
	SetMixer(6, checked);
}
