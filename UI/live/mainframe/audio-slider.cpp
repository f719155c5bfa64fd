/* CWndAudioSlider: the compact volume control, its entries (reference, fader, strip, mute
 * connection) and the menu that reaches the main window's filters and advanced audio. */
#include "audio-slider.h"

#include "menu.h"
#include "vol-control.h"
#include "zub-app.h"

#include <zub.h>
#include <zub-source-audio.h>

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QSlider>

namespace
{

// Ties one slider and one mute switch to a group of audio sources. A user's change goes from the
// widget through onValueChange or onSetMuted to each entry. A change in the core comes back
// through the two queueing callbacks, which move the work to the interface thread, where
// VolumeChanged and VolumeMuted update the widgets. Each entry's callbacks carry a raw pointer to
// the control, so EndEntry must unhook them before the control goes.
const char *const kSliderStyle =
    "QSlider { background: transparent; }"
    "QSlider::groove:horizontal { background: transparent; height: 6px; }"
    "QSlider::add-page:horizontal { background: rgb(202, 202, 202); height: 4px; }"
    "QSlider::sub-page:horizontal { background: rgb(97, 97, 97); height: 4px; }"
    "QSlider::handle:horizontal { background: #7F7F7F; width: 10px; height: 6px; "
    "border-radius: 2px; }";

/* Core threads: only queue the control's own slots. */
void QueueVolumeChanged(void *control, float)
{
	// The new value is dropped: VolumeChanged reads the faders again when it runs, so it shows
	// their position at that moment.
	QMetaObject::invokeMethod(static_cast<QObject *>(control), "VolumeChanged",
				  Qt::QueuedConnection);
}

void QueueVolumeMuted(void *control, calldata_t *data)
{
	// The flag is read now and copied into the queued call, so the slot does not need data later.
	QMetaObject::invokeMethod(static_cast<QObject *>(control), "VolumeMuted",
				  Qt::QueuedConnection, Q_ARG(bool, calldata_bool(data, "muted")));
}

} // namespace

CWndAudioSlider::CWndAudioSlider(QString unmutedIcon, QString mutedIcon, QWidget *parent)
    : QWidget(parent)
{
	m_mute = new QCheckBox(this);
	m_mute->setFixedSize(20, 16);
	m_mute->setCursor(Qt::PointingHandCursor);
	m_mute->setStyleSheet(QString("QCheckBox::indicator { width: 20px; height: 16px; }"
				      "QCheckBox::indicator:unchecked { image: url(\"%1\"); }"
				      "QCheckBox::indicator:checked { image: url(\"%2\"); }")
				  .arg(unmutedIcon, mutedIcon));

	m_slider = new QSlider(Qt::Horizontal, this);
	m_slider->setRange(0, kMaximum);
	// Set before valueChanged is connected, so onValueChange does not run and m_lastValue keeps
	// its initial kMaximum.
	m_slider->setValue(kMaximum - 1);
	m_slider->setPageStep(81);
	m_slider->setFixedWidth(100);
	m_slider->setCursor(Qt::PointingHandCursor);
	m_slider->setStyleSheet(kSliderStyle);

	auto *row = new QHBoxLayout;
	row->setContentsMargins(0, 0, 0, 0);
	row->setSpacing(0);
	row->addWidget(m_mute);
	row->addSpacing(4);
	row->addWidget(m_slider);
	m_layout = new QVBoxLayout(this);
	m_layout->setContentsMargins(0, 0, 0, 0);
	m_layout->setSpacing(0);
	m_layout->addLayout(row);

	m_menu = new Menu(this);
	QAction *filters = m_menu->addAction(QString::fromUtf8("滤镜"));
	QAction *advanced = m_menu->addAction(QString::fromUtf8("高级音频属性"));

	// Listens to clicked, not toggled: clicked comes from the user, while setChecked in
	// VolumeMuted emits toggled alone. With toggled, each change reported by the core would be
	// applied again to the sources.
	connect(m_mute, &QCheckBox::clicked, this, &CWndAudioSlider::onSetMuted);
	connect(m_slider, &QSlider::valueChanged, this, &CWndAudioSlider::onValueChange);
	setContextMenuPolicy(Qt::CustomContextMenu);
	connect(this, &QWidget::customContextMenuRequested, this, &CWndAudioSlider::showMenu);
	connect(filters, &QAction::triggered, this, &CWndAudioSlider::onFilters);
	connect(advanced, &QAction::triggered, this, &CWndAudioSlider::openAdvProperty);
}

CWndAudioSlider::~CWndAudioSlider()
{
	for (Entry &entry : m_entries)
		EndEntry(entry);
	m_entries.clear();
}

void CWndAudioSlider::AddSource(ZUBSource source)
{
	if (!source)
		return;
	Entry entry;
	entry.strip = new VolControl(source, true, false);
	m_layout->addWidget(entry.strip);

	entry.source = source;
	entry.fader = zub_fader_create(ZUB_FADER_LOG);
	signal_handler_connect(zub_source_get_signal_handler(source), "mute", QueueVolumeMuted,
			       this);
	// The callback is added after attaching; the direct VolumeChanged() call below reads the
	// starting position.
	zub_fader_attach_source(entry.fader, source);
	zub_fader_add_callback(entry.fader, QueueVolumeChanged, this);
	m_entries.push_back(std::move(entry));

	// The entry must already be in m_entries, as both steps below work through that list.
	VolumeChanged();
	// Emits the switch's signal by hand so that onSetMuted gives this source's mute state to each
	// entry. Emitting does not move the tick itself; that is VolumeMuted's job.
	QMetaObject::invokeMethod(m_mute, "clicked", Qt::DirectConnection,
				  Q_ARG(bool, zub_source_muted(source)));
}

void CWndAudioSlider::RemoveSource(ZUBSource source)
{
	for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
		if (it->source.get() != source.get())
			continue;
		EndEntry(*it);
		// Erasing invalidates the iterator, so the method returns at once. A second entry of the
		// same source stays attached.
		m_entries.erase(it);
		return;
	}
}

// The callback goes before its fader, and the "mute" connection before the source reference, since
// the signal handler is reached through the source. Deleting the strip also takes it out of the
// layout.
void CWndAudioSlider::EndEntry(Entry &entry)
{
	zub_fader_remove_callback(entry.fader, QueueVolumeChanged, this);
	zub_fader_detach_source(entry.fader);
	zub_fader_destroy(entry.fader);
	entry.fader = nullptr;
	signal_handler_disconnect(zub_source_get_signal_handler(entry.source), "mute",
				  QueueVolumeMuted, this);
	entry.source = ZUBSource();
	delete entry.strip;
	entry.strip = nullptr;
}

void CWndAudioSlider::onValueChange(int nValue)
{
	// The slider's 0 to 4096 becomes 0.0 to 1.0: 2048 gives 0.5. The cast comes first, as an
	// integer division would give 0 below the maximum.
	const float position = (float)nValue / kMaximum;
	qDebug("=======CWndAudioSlider:%d %f", nValue, position);
	m_lastValue = nValue;
	for (Entry &entry : m_entries)
		zub_fader_set_deflection(entry.fader, position);
}

void CWndAudioSlider::onSetMuted(bool checked)
{
	m_lastMuted = checked;
	for (Entry &entry : m_entries)
		zub_source_set_muted(entry.source, checked);
}

// A setValue that changes the slider runs onValueChange at once, which gives that position to each
// fader, so a change on one source spreads to the others. An unchanged value emits nothing. The
// cast drops the fraction.
void CWndAudioSlider::VolumeChanged()
{
	for (Entry &entry : m_entries)
		m_slider->setValue((int)(zub_fader_get_deflection(entry.fader) * kMaximum));
}

// Updates the tick alone; m_lastMuted keeps the value last passed to onSetMuted.
void CWndAudioSlider::VolumeMuted(bool muted)
{
	if (m_mute->isChecked() != muted)
		m_mute->setChecked(muted);
}

void CWndAudioSlider::showMenu(QPoint)
{
	// The menu opens at the control's top left corner, wherever the click was.
	m_menu->move(mapToGlobal(QPoint(0, 0)));
	m_menu->show();
}

void CWndAudioSlider::onFilters(bool)
{
	// Filters open for the first attached source; with none there is nothing to open.
	if (m_entries.empty())
		return;
	ZUBApp *app = App();
	if (QObject *window = app ? app->MainWindowObject() : nullptr)
		QMetaObject::invokeMethod(window, "OpenFilters", Qt::DirectConnection,
					  Q_ARG(ZUBSource, m_entries.front().source));
}

void CWndAudioSlider::openAdvProperty(bool)
{
	ZUBApp *app = App();
	// The slot is called by name, so this code needs no declaration of the window's class. No
	// window means no action.
	if (QObject *window = app ? app->MainWindowObject() : nullptr)
		QMetaObject::invokeMethod(window, "on_actionAdvAudioProperties_triggered",
					  Qt::DirectConnection);
}
