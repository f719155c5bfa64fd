/* The advanced audio dialog: its header, its rows in name order and the two listings. */
#include "basic-adv-audio.h"

#include "adv-audio-ctrl.h"
#include "hotkey-filter.h"
#include "main-window-services.h"
#include "ui-locale.h"
#include "zub-app.h"

#include <zub.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Shows one row of controls for each listed source that has audio and keeps the rows in step with
// the core. Core signals arrive in plain callbacks, which pass a counted reference on to the
// dialog's SourceAdded and SourceRemoved slots. The showInactive flag selects what is listed and,
// when switched, which signals are followed: activation and deactivation, or creation and removal.
// AddRow keeps the rows sorted by name and without duplicates, whether a source comes from a
// signal or from the enumeration.
bool HasAudio(zub_source_t *source)
{
	return (zub_source_get_output_flags(source) & ZUB_SOURCE_AUDIO) != 0;
}

// When the signal is raised on another thread, the call is queued to the dialog's thread. The
// ZUBSource argument keeps the source alive until the slot has run; it is null if the source is
// already going.
void OnSourceAdded(void *param, calldata_t *data)
{
	ZUBSource source =
	    ZUBSource::Ref(static_cast<zub_source_t *>(calldata_ptr(data, "source")));
	QMetaObject::invokeMethod(static_cast<QObject *>(param), "SourceAdded",
				  Q_ARG(ZUBSource, source));
}

// The reference held by the queued call also keeps the source's address from being reused before
// SourceRemoved compares it with the rows.
void OnSourceRemoved(void *param, calldata_t *data)
{
	ZUBSource source =
	    ZUBSource::Ref(static_cast<zub_source_t *>(calldata_ptr(data, "source")));
	QMetaObject::invokeMethod(static_cast<QObject *>(param), "SourceRemoved",
				  Q_ARG(ZUBSource, source));
}

QLabel *HeaderLabel(const char *key)
{
	auto *label = new QLabel(QString::fromUtf8(LookupUiText(key)));
	label->setStyleSheet("font-weight: bold;");
	return label;
}

} // namespace

ZUBBasicAdvAudio::ZUBBasicAdvAudio(QWidget *parent) : QDialog(parent)
{
	// Connected before the sources are listed, so one that activates in between is not missed;
	// AddRow drops the duplicate if both report it.
	signal_handler_t *global = zub_get_signal_handler();
	sourceAddedSignal.Connect(global, "source_activate", OnSourceAdded, this);
	sourceRemovedSignal.Connect(global, "source_deactivate", OnSourceRemoved, this);

	mainLayout = new QGridLayout;
	mainLayout->setContentsMargins(0, 0, 0, 0);
	// Counting keeps the headers contiguous when the optional one is left out: the audio tracks
	// land in column 8 with monitoring and in column 7 without.
	int column = 0;
	mainLayout->addWidget(new QLabel(), 0, column++);
	mainLayout->addWidget(HeaderLabel("Basic.AdvAudio.Name"), 0, column++);
	mainLayout->addWidget(HeaderLabel("Basic.Stats.Status"), 0, column++);

	auto *volumeLabel = HeaderLabel("Basic.AdvAudio.Volume");
	volumeLabel->setContentsMargins(0, 0, 6, 0);
	usePercent = new QCheckBox();
	usePercent->setText("%");
	usePercent->setStyleSheet("font-weight: bold;");
	auto *volumeHeader = new QHBoxLayout;
	volumeHeader->setContentsMargins(0, 0, 0, 0);
	volumeHeader->addWidget(volumeLabel);
	volumeHeader->addWidget(usePercent);
	volumeHeader->addStretch();
	mainLayout->addLayout(volumeHeader, 0, column++);

	mainLayout->addWidget(HeaderLabel("Basic.AdvAudio.Mono"), 0, column++);
	mainLayout->addWidget(HeaderLabel("Basic.AdvAudio.Balance"), 0, column++);
	mainLayout->addWidget(HeaderLabel("Basic.AdvAudio.SyncOffset"), 0, column++);
	if (AudioMonitoringAvailable())
		mainLayout->addWidget(HeaderLabel("Basic.AdvAudio.Monitoring"), 0, column++);
	mainLayout->addWidget(HeaderLabel("Basic.AdvAudio.AudioTracks"), 0, column);

	// Connected before the stored choice is applied, so checking the box runs SetVolumeType. No
	// rows exist yet, and it only writes the same 1 back.
	connect(usePercent.data(), &QCheckBox::toggled, this, &ZUBBasicAdvAudio::SetVolumeType);
	ZUBApp *app = App();
	if (app && app->GlobalConfig() &&
	    config_get_int(app->GlobalConfig(), "BasicWindow", "AdvAudioVolumeType") == 1)
		usePercent->setChecked(true);

	controlArea = new QWidget;
	controlArea->setLayout(mainLayout);
	controlArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

	auto *vlayout = new QVBoxLayout;
	vlayout->addWidget(controlArea);
	auto *widget = new QWidget();
	widget->setLayout(vlayout);
	widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

	scrollArea = new QScrollArea();
	scrollArea->setWidget(widget);
	scrollArea->setWidgetResizable(true);

	auto *closeButton = new QPushButton(QString::fromUtf8(LookupUiText("Close")));
	connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

	activeOnly = new QCheckBox();
	activeOnly->setText(QString::fromUtf8(LookupUiText("Basic.AdvAudio.ActiveOnly")));
	activeOnly->setChecked(!showInactive);

	auto *buttonLayout = new QHBoxLayout;
	buttonLayout->addWidget(activeOnly);
	buttonLayout->addStretch();
	buttonLayout->addWidget(closeButton);

	auto *layout = new QVBoxLayout;
	layout->setContentsMargins(11, 11, 11, 11);
	layout->addWidget(scrollArea);
	layout->addLayout(buttonLayout);
	setLayout(layout);

	// Uses clicked, not toggled, so the setChecked call in SetListInactive does not come back
	// here.
	connect(activeOnly.data(), &QCheckBox::clicked, this, &ZUBBasicAdvAudio::ActiveOnlyChanged);

	ZUBEventFilter *filter = CreateHotkeyForwardingFilter();
	filter->setParent(this);
	installEventFilter(filter);

	AddListedSources();

	// The fit afterwards can only widen this size, so the height stays 340.
	resize(1100, 340);
	FitContentWidth();
	setWindowTitle(QString::fromUtf8(LookupUiText("Basic.AdvAudio")));
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	setSizeGripEnabled(true);
	setModal(false);
	// Closing deletes the dialog, and its destructor then asks the main window to save.
	setAttribute(Qt::WA_DeleteOnClose, true);
}

ZUBBasicAdvAudio::~ZUBBasicAdvAudio()
{
	// The callbacks carry this dialog as their param, so they are cut off before the rows and the
	// dialog go.
	sourceAddedSignal.Disconnect();
	sourceRemovedSignal.Disconnect();
	for (ZUBAdvAudioCtrl *row : controls)
		delete row;
	controls.clear();
	ZUBApp *app = App();
	// Null while the application is being torn down, because ZUBApp clears its window pointer
	// first; nothing is saved then.
	if (MainWindowServices *window = app ? app->MainWindow() : nullptr)
		window->SaveProject();
}

void ZUBBasicAdvAudio::AddListedSources()
{
	zub_enum_sources(
	    [](void *param, zub_source_t *source) {
		    auto *dialog = static_cast<ZUBBasicAdvAudio *>(param);
		    if (HasAudio(source) && (dialog->showInactive || zub_source_active(source)))
			    dialog->AddRow(source);
		    // Returning true continues the enumeration with the next source.
		    return true;
	    },
	    this);
}

void ZUBBasicAdvAudio::AddRow(zub_source_t *source)
{
	// The same source can come from both the enumeration and a signal, and switching to all
	// sources enumerates those that already have a row.
	for (ZUBAdvAudioCtrl *row : controls)
		if (row->Source() == source)
			return;

	auto *row = new ZUBAdvAudioCtrl(source);
	const QString name = row->objectName();
	// Finds the first row that sorts after the new name. "Game" goes between "Desktop" and "Mic",
	// and an equal name goes behind the existing one.
	auto after =
	    std::find_if(controls.begin(), controls.end(), [&name](ZUBAdvAudioCtrl *other) {
		    return QString::localeAwareCompare(other->objectName(), name) > 0;
	    });
	controls.insert(after, row);

	// All rows are placed again in list order, since a row inserted in the middle shifts the later
	// ones.
	for (ZUBAdvAudioCtrl *placed : controls)
		placed->AppendToGrid(mainLayout);
	FitContentWidth();
}

// Only ever widens the dialog, up to the screen's available width. If 1300 is needed on a screen
// with 1280 available, a dialog 1100 wide becomes 1280; one already wide enough keeps its size.
void ZUBBasicAdvAudio::FitContentWidth()
{
	if (!scrollArea)
		return;
	const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
	// Room for the vertical scroll bar is counted even while it is hidden, so the bar does not
	// cover content when it appears.
	int needed = scrollArea->widget()->sizeHint().width() + 2 * scrollArea->frameWidth() +
		     scrollArea->verticalScrollBar()->sizeHint().width() + margins.left() +
		     margins.right();
	if (const QScreen *shown = screen())
		needed = std::min(needed, shown->availableGeometry().width());
	if (width() < needed)
		resize(needed, height());
}

void ZUBBasicAdvAudio::SourceAdded(ZUBSource source)
{
	if (HasAudio(source))
		AddRow(source);
}

void ZUBBasicAdvAudio::SourceRemoved(ZUBSource source)
{
	if (!HasAudio(source))
		return;
	auto it = std::find_if(controls.begin(), controls.end(), [&source](ZUBAdvAudioCtrl *row) {
		return row->Source() == source.get();
	});
	// A source without a row is simply ignored.
	if (it == controls.end())
		return;
	delete *it;
	controls.erase(it);
}

// Stores 1 for percent and 0 otherwise; the constructor compares the stored value with 1.
void ZUBBasicAdvAudio::SetVolumeType(bool percent)
{
	const int type = percent ? 1 : 0;
	for (ZUBAdvAudioCtrl *row : controls)
		row->ShowVolumeAs(type);
	ZUBApp *app = App();
	if (app && app->GlobalConfig())
		config_set_int(app->GlobalConfig(), "BasicWindow", "AdvAudioVolumeType", type);
}

void ZUBBasicAdvAudio::ActiveOnlyChanged(bool checked)
{
	SetListInactive(!checked);
}

void ZUBBasicAdvAudio::SetListInactive(bool show)
{
	// Without a change the connections and rows stay as they are.
	if (show == showInactive)
		return;
	showInactive = show;
	activeOnly->setChecked(!show);

	// Both old connections end before either new one starts, so signals of the two modes do not
	// mix.
	sourceAddedSignal.Disconnect();
	sourceRemovedSignal.Disconnect();
	signal_handler_t *global = zub_get_signal_handler();
	if (show) {
		sourceAddedSignal.Connect(global, "source_create", OnSourceAdded, this);
		sourceRemovedSignal.Connect(global, "source_remove", OnSourceRemoved, this);
		// Active sources already have rows and are skipped by AddRow, so this adds just the
		// missing ones.
		AddListedSources();
		return;
	}
	sourceAddedSignal.Connect(global, "source_activate", OnSourceAdded, this);
	sourceRemovedSignal.Connect(global, "source_deactivate", OnSourceRemoved, this);
	// Removes the rows of inactive sources. The iterator advances only past kept rows, because
	// erase already returns the next position.
	for (auto it = controls.begin(); it != controls.end();) {
		if (zub_source_active((*it)->Source())) {
			++it;
			continue;
		}
		delete *it;
		it = controls.erase(it);
	}
}
