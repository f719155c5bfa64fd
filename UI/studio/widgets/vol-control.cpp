/* The mixer strip, its slider, the slider's accessibility object and style, and the
 * callbacks that forward core events to widgets. */
#include "vol-control.h"

#include "ui-locale.h"
#include "volume-meter.h"

#include <zub-source-audio.h>

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyleFactory>
#include <QVBoxLayout>

// Builds the mixer strip and keeps its widgets in step with a core fader, a core meter and the
// source. A slider move goes through SliderChanged into the fader; fader changes come back through
// ForwardFaderChange to VolumeChanged, which sets the slider with its signals blocked so that the
// two directions do not feed each other. A mute click only sets the source's flag, and the "mute"
// signal then updates the meter through VolumeMuted. Level data skips the slots and goes straight
// into the meter on the calling thread.
QString VolumeLevelText(zub_fader_t *fader)
{
	const float db = zub_fader_get_db(fader);
	// Exactly -96 still prints as "-96.0 dB"; anything lower, minus infinity included, becomes
	// "-inf dB".
	if (db < -96.0f)
		return QStringLiteral("-inf dB");
	return QString::number(db, 'f', 1) + QStringLiteral(" dB");
}

VolumeSlider::VolumeSlider(zub_fader_t *fader, Qt::Orientation orientation, QWidget *parent)
    : SliderIgnoreScroll(parent), fad(fader)
{
	setOrientation(orientation);
}

VolumeAccessibleInterface::VolumeAccessibleInterface(QWidget *widget) : QAccessibleWidget(widget) {}

QAccessible::Role VolumeAccessibleInterface::role() const
{
	return QAccessible::Slider;
}

QString VolumeAccessibleInterface::text(QAccessible::Text kind) const
{
	auto *slider = qobject_cast<VolumeSlider *>(widget());
	// A hidden slider, another widget type or another kind of text falls through to the standard
	// answer.
	if (slider && slider->isVisible() && kind == QAccessible::Value)
		return VolumeLevelText(slider->fad);
	return QAccessibleWidget::text(kind);
}

QAccessibleInterface *MakeVolumeAccessible(QObject *widget)
{
	auto *slider = qobject_cast<VolumeSlider *>(widget);
	return slider ? new VolumeAccessibleInterface(slider) : nullptr;
}

SliderAbsoluteSetStyle::SliderAbsoluteSetStyle(QStyle *base) : QProxyStyle(base) {}

int SliderAbsoluteSetStyle::styleHint(QStyle::StyleHint hint, const QStyleOption *option,
				      const QWidget *widget, QStyleHintReturn *returnData) const
{
	if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
		return Qt::LeftButton | Qt::MiddleButton;
	return QProxyStyle::styleHint(hint, option, widget, returnData);
}

/* A key's text with the source name in its placeholder. */
static QString NamedText(const char *key, const QString &name)
{
	// arg() fills the lowest-numbered place marker once, so a "%1" inside the name itself stays as
	// it is.
	return QString::fromUtf8(LookupUiText(key)).arg(name);
}

// The fader and core meter are created first because the slider and level meter take them as
// arguments. Range and mute state are set before the signals are connected, so setting up the
// widgets writes nothing back to the source.
VolControl::VolControl(zub_source_t *source_, bool showConfig, bool vertical)
    : source(ZUBSource::Ref(source_)), vertical(vertical)
{
	fader = zub_fader_create(ZUB_FADER_LOG);
	coreMeter = zub_volmeter_create(ZUB_FADER_LOG);

	nameLabel = new QLabel();
	volLabel = new QLabel();
	mute = new MuteCheckBox();
	const QString sourceName = QString::fromUtf8(zub_source_get_name(source));
	setObjectName(sourceName);

	if (showConfig) {
		config = new QPushButton(this);
		config->setProperty("themeID", "configIconSmall");
		config->setFlat(true);
		config->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
		config->setMaximumSize(22, 22);
		// Keeps Enter in a surrounding dialog from pressing this button.
		config->setAutoDefault(false);
		config->setAccessibleName(NamedText("VolControl.Properties", sourceName));
		connect(config, &QAbstractButton::clicked, this, &VolControl::ConfigClicked);
	}

	auto *mainLayout = new QVBoxLayout;
	mainLayout->setContentsMargins(4, 4, 4, 4);
	mainLayout->setSpacing(2);

	if (vertical) {
		volMeter = new VolumeMeter(nullptr, coreMeter, true);
		slider = new VolumeSlider(fader, Qt::Vertical);

		auto *nameLayout = new QHBoxLayout;
		auto *levelLayout = new QHBoxLayout;
		auto *meterLayout = new QHBoxLayout;
		auto *controlLayout = new QHBoxLayout;
		for (QHBoxLayout *row : {nameLayout, levelLayout, meterLayout, controlLayout}) {
			row->setContentsMargins(0, 0, 0, 0);
			row->setSpacing(0);
		}
		nameLayout->addWidget(nameLabel);
		levelLayout->addWidget(volLabel);
		meterLayout->addWidget(volMeter);
		meterLayout->addWidget(slider);
		if (config)
			controlLayout->addWidget(config);
		// The gap stays in front of the mute box even when there is no properties button.
		controlLayout->addItem(new QSpacerItem(3, 0));
		controlLayout->addWidget(mute);
		for (QHBoxLayout *row : {nameLayout, levelLayout, meterLayout, controlLayout})
			mainLayout->addLayout(row);
		// Alignment can only be set on layouts that mainLayout already holds, so this follows the
		// addLayout loop.
		for (QHBoxLayout *row : {nameLayout, levelLayout, meterLayout, controlLayout})
			mainLayout->setAlignment(row, Qt::AlignHCenter);
		// Focus given to the meter lands on the slider, and the meter also forwards its wheel
		// events to this proxy.
		volMeter->setFocusProxy(slider);

		QFont smaller = nameLabel->font();
		// QFontInfo reports a real point size even when the font was set in pixels. A 10 pt name
		// becomes 8 pt.
		smaller.setPointSizeF(QFontInfo(smaller).pointSizeF() * 0.8);
		nameLabel->setFont(smaller);
		setMaximumWidth(110);
	} else {
		volMeter = new VolumeMeter(nullptr, coreMeter, false);
		slider = new VolumeSlider(fader, Qt::Horizontal);

		auto *textLayout = new QHBoxLayout;
		textLayout->setContentsMargins(0, 0, 0, 0);
		textLayout->addWidget(nameLabel);
		textLayout->addWidget(volLabel);
		textLayout->setAlignment(nameLabel, Qt::AlignLeft);
		textLayout->setAlignment(volLabel, Qt::AlignRight);

		auto *sliderLayout = new QHBoxLayout;
		sliderLayout->setSpacing(5);
		sliderLayout->addWidget(slider);
		sliderLayout->addWidget(mute);

		auto *bottomLayout = new QHBoxLayout;
		bottomLayout->setContentsMargins(0, 0, 0, 0);
		bottomLayout->setSpacing(0);
		bottomLayout->addLayout(sliderLayout);
		if (config)
			bottomLayout->addWidget(config);

		mainLayout->addLayout(textLayout);
		mainLayout->addWidget(volMeter);
		mainLayout->addLayout(bottomLayout);
		volMeter->setFocusProxy(slider);
	}
	setLayout(mainLayout);

	nameLabel->setText(sourceName);
	slider->setMinimum(0);
	slider->setMaximum(4096);

	const bool muted = zub_source_muted(source);
	mute->setChecked(muted);
	volMeter->muted = muted;
	mute->setAccessibleName(NamedText("VolControl.Mute", sourceName));

	// Callbacks are registered before the source is attached below, so a change raised by
	// attaching already has a receiver.
	zub_fader_add_callback(fader, ForwardFaderChange, this);
	zub_volmeter_add_callback(coreMeter, ForwardMeterLevels, this);
	signal_handler_connect(zub_source_get_signal_handler(source), "mute", ForwardMuteSignal,
			       this);

	connect(slider, &QSlider::valueChanged, this, &VolControl::SliderChanged);
	// clicked, unlike toggled, is not emitted by setChecked, so VolumeMuted can update the box
	// without calling back into SetMuted.
	connect(mute, &QAbstractButton::clicked, this, &VolControl::SetMuted);

	zub_fader_attach_source(fader, source);
	zub_volmeter_attach_source(coreMeter, source);

	// The proxy style takes ownership of its base, so it gets a fresh instance by name instead of
	// the style the slider shares with other widgets. setStyle does not take ownership, hence the
	// explicit parent.
	QStyle *base = QStyleFactory::create(slider->style()->objectName());
	auto *style = new SliderAbsoluteSetStyle(base);
	style->setParent(slider);
	slider->setStyle(style);

	VolumeChanged();
}

// The callbacks go before the objects that call them are destroyed. The source reference is a
// member and is released after this body, so its signal handler can still be reached here.
VolControl::~VolControl()
{
	zub_fader_remove_callback(fader, ForwardFaderChange, this);
	zub_volmeter_remove_callback(coreMeter, ForwardMeterLevels, this);
	signal_handler_disconnect(zub_source_get_signal_handler(source), "mute", ForwardMuteSignal,
				  this);
	zub_fader_destroy(fader);
	zub_volmeter_destroy(coreMeter);
}

QString VolControl::GetName() const
{
	return nameLabel->text();
}

void VolControl::SetName(const QString &newName)
{
	nameLabel->setText(newName);
}

void VolControl::VolumeChanged()
{
	{
		// Unblocked, setValue would run SliderChanged and write the truncated position back: a
		// deflection of 0.3 gives 1228, which would return as about 0.2998. The text is therefore
		// refreshed separately below.
		QSignalBlocker blocker(slider);
		slider->setValue((int)(zub_fader_get_deflection(fader) * 4096.0f));
	}
	updateText();
}

void VolControl::VolumeMuted(bool muted)
{
	if (mute->isChecked() != muted)
		mute->setChecked(muted);
	volMeter->muted = muted;
}

void VolControl::SetMuted(bool checked)
{
	zub_source_set_muted(source, checked);
}

void VolControl::SliderChanged(int vol)
{
	// Position 1024 of 4096 sets a deflection of 0.25.
	zub_fader_set_deflection(fader, (float)vol / 4096.0f);
	updateText();
}

void VolControl::updateText()
{
	// The text is read from the fader, not computed from the slider position, so it shows the
	// level the fader actually holds.
	volLabel->setText(VolumeLevelText(fader));
	const char *key =
	    zub_source_muted(source) ? "VolControl.SliderMuted" : "VolControl.SliderUnmuted";
	slider->setAccessibleName(NamedText(key, nameLabel->text()));
}

void ForwardFaderChange(void *object, float)
{
	// The level argument is ignored because VolumeChanged reads the fader again when it runs, so a
	// late queued call still shows the current value. The slot is looked up by name at run time;
	// renaming it would not fail the build.
	QMetaObject::invokeMethod(static_cast<QObject *>(object), "VolumeChanged",
				  Qt::AutoConnection);
}

void ForwardMuteSignal(void *object, calldata_t *data)
{
	// The flag is read now because data belongs to the signal emission, while a queued slot runs
	// later with its own copy.
	const bool muted = calldata_bool(data, "muted");
	QMetaObject::invokeMethod(static_cast<QObject *>(object), "VolumeMuted", Qt::AutoConnection,
				  Q_ARG(bool, muted));
}

void ForwardMeterLevels(void *strip, const float magnitude[MAX_AUDIO_CHANNELS],
			const float peak[MAX_AUDIO_CHANNELS],
			const float inputPeak[MAX_AUDIO_CHANNELS])
{
	static_cast<VolControl *>(strip)->Meter()->PushLevels(magnitude, peak, inputPeak);
}
