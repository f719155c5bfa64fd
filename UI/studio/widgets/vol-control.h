/* VolControl: the mixer strip of one audio source: its name, its volume as text, a level
 * meter, a volume slider, a mute box and, when asked for, a properties button.  The strip
 * owns a logarithmic fader and a core volume meter bound to the source and keeps slider,
 * text, mute box and meter in step with the source in both directions.  Its small parts
 * live here too: the slider (VolumeSlider) with its accessibility object and the style
 * that puts it where it is clicked, and the mute box's own class for style sheets.
 *
 * Core events reach widgets through the forwarding callbacks below, which only invoke
 * slots by name (queued from other threads); the level callback feeds the meter's
 * mutex-guarded entry on the audio thread.  Everything else runs on the interface thread. */
#pragma once

#include "scroll-guarded.h"
#include "zub-wrappers.h"

#include <zub-fader.h>

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QProxyStyle>
#include <QWidget>

class QLabel;
class QPushButton;
class VolumeMeter;

/* The strip's mute box; a class of its own so style sheets can address it. */
class MuteCheckBox : public QCheckBox
{
	Q_OBJECT

      public:
	using QCheckBox::QCheckBox;
};

/* The strip's scroll-guarded slider; its accessibility object reads the level of fader
 * (not owned). */
class VolumeSlider : public SliderIgnoreScroll
{
	Q_OBJECT

      public:
	VolumeSlider(zub_fader_t *fader, Qt::Orientation orientation, QWidget *parent = nullptr);

	zub_fader_t *fad;
};

/* The accessibility object of a VolumeSlider: a slider whose value text is the level
 * text of its fader while it is visible. */
class VolumeAccessibleInterface : public QAccessibleWidget
{
      public:
	explicit VolumeAccessibleInterface(QWidget *widget);

	QAccessible::Role role() const override;
	QString text(QAccessible::Text kind) const override;
};

/* The maker the accessibility factory calls for widgets of class "VolumeSlider". */
QAccessibleInterface *MakeVolumeAccessible(QObject *widget);

/* A proxy style under which a left or middle click puts a slider at the clicked position
 * at once; every other hint comes from the proxied style (base, owned; or the
 * application's style when null). */
class SliderAbsoluteSetStyle : public QProxyStyle
{
      public:
	explicit SliderAbsoluteSetStyle(QStyle *base = nullptr);

	int styleHint(QStyle::StyleHint hint, const QStyleOption *option = nullptr,
		      const QWidget *widget = nullptr,
		      QStyleHintReturn *returnData = nullptr) const override;
};

/* The level text of a fader: "-inf dB" below -96 dB, else dB with one decimal and " dB". */
QString VolumeLevelText(zub_fader_t *fader);

class VolControl : public QWidget
{
	Q_OBJECT

      public:
	/* Takes a reference on source; the strip is parentless until placed. */
	VolControl(zub_source_t *source, bool showConfig = false, bool vertical = false);
	~VolControl() override;

	zub_source_t *GetSource() const { return source; }
	/* The visible name; SetName changes it only (the object name stays). */
	QString GetName() const;
	void SetName(const QString &newName);

	/* For the audio panel's styling and for tests: the strip's parts. */
	QLabel *NameLabel() const { return nameLabel; }
	QLabel *LevelLabel() const { return volLabel; }
	VolumeMeter *Meter() const { return volMeter; }
	VolumeSlider *Slider() const { return slider; }
	MuteCheckBox *MuteBox() const { return mute; }
	QPushButton *ConfigButton() const { return config; }
	zub_fader_t *Fader() const { return fader; }
	bool IsVertical() const { return vertical; }

      signals:
	void ConfigClicked();

      public slots:
	void VolumeChanged();
	void VolumeMuted(bool muted);
	void SetMuted(bool checked);
	void SliderChanged(int vol);
	void updateText();

      private:
	ZUBSource source;
	QLabel *nameLabel = nullptr;
	QLabel *volLabel = nullptr;
	VolumeMeter *volMeter = nullptr;
	VolumeSlider *slider = nullptr;
	MuteCheckBox *mute = nullptr;
	QPushButton *config = nullptr;
	zub_fader_t *fader = nullptr;
	zub_volmeter_t *coreMeter = nullptr;
	bool vertical;
};

/* A fader change callback: invokes "VolumeChanged" on object (a QObject), automatic
 * connection.  Any thread. */
void ForwardFaderChange(void *object, float db);
/* A handler of a source's "mute" signal: invokes "VolumeMuted" with the bool "muted",
 * automatic connection.  Any thread. */
void ForwardMuteSignal(void *object, calldata_t *data);
/* A core meter's level callback: hands the levels to the meter of strip (a VolControl)
 * on the calling thread. */
void ForwardMeterLevels(void *strip, const float magnitude[MAX_AUDIO_CHANNELS],
			const float peak[MAX_AUDIO_CHANNELS],
			const float inputPeak[MAX_AUDIO_CHANNELS]);
