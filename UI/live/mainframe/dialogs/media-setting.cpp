/* mediaSetting: loading the profile's values into the lists, the clarity presets and the
 * service's clarity entries, the folder choice, and what closing writes. */
#include "media-setting.h"
#include "media-setting-ui.h"

#include "mainframe.h"
#include "models/media-setting-model.h"

#include "config-paths.h"
#include "dialog-helpers.h"
#include "ui-locale.h"

#include <util/config-file.h>
#include <zub.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

using namespace media_setting;

namespace
{

// The constructor fills the lists in stages that build on each other: the general lists and the
// button properties, then the configured clarity entries, then the stored profile values through
// LoadVideoSettings. Loading clicks a clarity button in code, so the slots that answer the user's
// clicks also fill the lists at the start. CurrentVideoChoice is read once after loading and again
// on closing, and SaveVideoSettings compares the two. The audio devices take another path: they
// are read from the sources on the output channels and go back through the main window's
// ResetAudioChannelSource.
const char *const kClarityLevel = "ClarityLevel";

/* Selects the first item whose text is text; false (selection unchanged) when none. */
bool SelectText(QComboBox *combo, const QString &text)
{
	const int index = combo->findText(text);
	if (index < 0)
		return false;
	combo->setCurrentIndex(index);
	return true;
}

/* Selects the item whose text is the number; when the list has none, adds one and
 * selects it.  Nothing for a number below 1 (nothing stored). */
bool SelectOrAddNumber(QComboBox *combo, int number)
{
	if (number < 1)
		return false;
	const QString text = QString::number(number);
	if (!SelectText(combo, text)) {
		combo->addItem(text);
		combo->setCurrentIndex(combo->count() - 1);
	}
	return true;
}

void FillTexts(QComboBox *combo, const std::vector<std::string> &texts)
{
	combo->clear();
	for (const std::string &text : texts)
		combo->addItem(QString::fromStdString(text));
}

void FillNumbers(QComboBox *combo, const std::vector<int> &numbers)
{
	combo->clear();
	for (int number : numbers)
		combo->addItem(QString::number(number));
}

} // namespace

mediaSetting::mediaSetting(zub_data_t *settings, CMainFrame *window)
    : BaseWnd(window), m_mainFrame(window), m_mediaSettings(settings), ui(new Ui_MediaSetting)
{
	ui->setupUi(this);
	SetMoveArea(this, QRect(0, 0, width(), 30));

	// Input goes with channel 3 and output with channel 1, the same pairs that on_cancel_clicked
	// applies; change both places together, or a device ends up on the wrong channel.
	LoadAudioDevices(ui->comboBox_input, 3, DefaultInputCaptureId());
	LoadAudioDevices(ui->comboBox_output, 1, DefaultOutputCaptureId());

	config_t *profile = m_mainFrame->ProfileConfig();
	const char *path = config_get_string(profile, "SimpleOutput", "FilePath");
	ui->lineEdit->setText(QString::fromUtf8(path ? path : ""));

	connect(ui->btn_close, &QPushButton::clicked, this, &mediaSetting::on_cancel_clicked);
	// Qt runs the slots of one signal in the order they were connected. These preset slots must
	// therefore come before the on_res_clicked connections below: on a labelled button the preset
	// runs first and the service's entry then replaces its lists.
	connect(ui->radioButton_high, &QRadioButton::clicked, this, &mediaSetting::SetHighPreset);
	connect(ui->radioButton_super, &QRadioButton::clicked, this, &mediaSetting::SetSuperPreset);
	connect(ui->radioButton_normal, &QRadioButton::clicked, this,
		&mediaSetting::SetNormalPreset);
	connect(ui->toolButton, &QToolButton::clicked, this, &mediaSetting::on_update_clicked);

	// SetPreset only selects in these two lists and does not fill them, so they need their items
	// before LoadVideoSettings clicks a button.
	FillTexts(ui->comboBox_bitrate, StartBitrates());
	FillTexts(ui->comboBox_framerate, StartFrameRates());
	// The order matters: the positions serve as the kSuper to kNormal indexes, as the result of
	// ButtonForBaseWidth and as the match for the configuration's items.
	m_clarityButtons = {ui->radioButton_super, ui->radioButton_high, ui->radioButton_normal,
			    ui->radioButton_4, ui->radioButton_5};
	for (int i = kSuper; i <= kNormal; i++)
		m_clarityButtons[i]->setProperty(kClarityLevel, DefaultClarityLevel(i));
	// These two have no preset slot and no level property. Unless an entry labels them they stay
	// hidden, and their level reads as 0, which cannot match a stored level.
	ui->radioButton_4->hide();
	ui->radioButton_5->hide();

	m_clarityConfig = m_mainFrame->m_clarityConfig;
	// Entries beyond the five buttons are ignored, and buttons beyond the entries keep their
	// preset. With two entries, super and high are relabelled while normal keeps its text and
	// default level.
	const size_t labelled = std::min(m_clarityConfig.items.size(), m_clarityButtons.size());
	for (size_t i = 0; i < labelled; i++) {
		const EncodeConfigItem &entry = m_clarityConfig.items[i];
		QRadioButton *button = m_clarityButtons[i];
		button->setProperty(kClarityLevel, entry.clarity_level);
		button->setText(QString::fromStdString(entry.title));
		button->show();
		connect(button, &QRadioButton::clicked, this, &mediaSetting::on_res_clicked);
	}

	// This comes last because it clicks a button, which needs the connections, levels and titles
	// set above.
	LoadVideoSettings();
}

mediaSetting::~mediaSetting() = default;

void mediaSetting::LoadAudioDevices(QComboBox *combo, int channel, const char *sourceId)
{
	// The data "disabled" is the id that ResetAudioChannelSource compares against to clear the
	// channel. As the first item added it is also the current one when the channel has no source.
	combo->addItem(QString::fromUtf8(LookupUiText("禁用")), "disabled");
	if (zub_properties_t *props = zub_get_source_properties(sourceId)) {
		if (zub_property_t *devices = zub_properties_get(props, "device_id")) {
			const size_t count = zub_property_list_item_count(devices);
			for (size_t i = 0; i < count; i++) {
				const char *name = zub_property_list_item_name(devices, i);
				const char *value = zub_property_list_item_string(devices, i);
				combo->addItem(QString::fromUtf8(name ? name : ""),
					       QString::fromUtf8(value ? value : ""));
			}
		}
		zub_properties_destroy(props);
	}

	zub_source_t *source = zub_get_output_source((uint32_t)channel);
	if (!source)
		return;
	zub_data_t *settings = zub_source_get_settings(source);
	const QString id = QString::fromUtf8(zub_data_get_string(settings, "device_id"));
	zub_data_release(settings);
	zub_source_release(source);

	// A device that is no longer listed gets an item carrying its own id, so closing without a new
	// choice hands back the same id and ResetAudioChannelSource leaves the source alone.
	int index = combo->findData(id);
	if (index < 0) {
		combo->insertItem(
		    0, QString::fromUtf8(LookupUiText("Basic.Settings.Audio.UnknownAudioDevice")),
		    id);
		index = 0;
	}
	combo->setCurrentIndex(index);
}

void mediaSetting::LoadVideoSettings()
{
	config_t *profile = m_mainFrame->ProfileConfig();
	const int baseCX = (int)config_get_uint(profile, "Video", "BaseCX");
	const int baseCY = (int)config_get_uint(profile, "Video", "BaseCY");
	const int level = (int)config_get_uint(profile, "Video", "ClarityLevel");
	const int bitrate = (int)config_get_uint(profile, "SimpleOutput", "VBitrate");
	const int fps = (int)config_get_uint(profile, "Video", "FPSNum");

	QRadioButton *toClick = nullptr;
	// A stored level that no button carries leaves toClick null, and nothing is clicked; the base
	// width is tried only when the level is 0.
	if (level != 0) {
		for (QRadioButton *button : m_clarityButtons)
			if (button->property(kClarityLevel).toInt() == level) {
				toClick = button;
				break;
			}
	} else {
		const int index = ButtonForBaseWidth(baseCX);
		if (index >= 0)
			toClick = m_clarityButtons[index];
	}
	// click() emits clicked and so runs the slots that fill the size list, which setChecked()
	// would not do. It must precede the selections below, because those slots replace lists and
	// choose their own bitrate and frame rate.
	if (toClick)
		toClick->click();

	/* A stored value that the lists lack is shown as it is, not replaced by a list's
	 * default that closing would then write. */
	QComboBox *sizes = ui->comboBox_resolution;
	const int resolution = sizes->findData(QSize(baseCX, baseCY));
	if (resolution >= 0) {
		sizes->setCurrentIndex(resolution);
	} else if (baseCX > 0 && baseCY > 0) {
		sizes->addItem(QString("%1x%2").arg(baseCX).arg(baseCY), QSize(baseCX, baseCY));
		sizes->setCurrentIndex(sizes->count() - 1);
	}
	// A stored 3200 missing from the list is appended and selected. A stored 0 falls back to 2500,
	// and if the list lacks that too, the current item stays.
	if (!SelectOrAddNumber(ui->comboBox_bitrate, bitrate))
		SelectText(ui->comboBox_bitrate, "2500");
	if (!SelectOrAddNumber(ui->comboBox_framerate, fps))
		SelectText(ui->comboBox_framerate, "25");
	// The snapshot is taken after the fallbacks, so a 2500 or 25 shown only for want of a stored
	// value counts as unchanged and is not written on closing.
	m_loadedChoice = CurrentVideoChoice();
}

mediaSetting::VideoChoice mediaSetting::CurrentVideoChoice() const
{
	VideoChoice choice;
	if (ui->comboBox_resolution->currentIndex() >= 0)
		choice.resolution = ui->comboBox_resolution->currentData();
	if (ui->comboBox_bitrate->currentIndex() >= 0)
		choice.bitrate = ui->comboBox_bitrate->currentText();
	if (ui->comboBox_framerate->currentIndex() >= 0)
		choice.framerate = ui->comboBox_framerate->currentText();
	choice.clarity = FirstCheckedClarityButton();
	return choice;
}

void mediaSetting::SetSuperPreset()
{
	SetPreset(kSuper);
}

void mediaSetting::SetHighPreset()
{
	SetPreset(kHigh);
}

void mediaSetting::SetNormalPreset()
{
	SetPreset(kNormal);
}

// Replaces the size list but only selects in the bitrate and frame rate lists; a value they lack
// leaves their selection as it was. The result of PresetOf is used unchecked, so button must be
// one that has a preset, as with the three callers above.
void mediaSetting::SetPreset(int button)
{
	const Preset *preset = PresetOf(button);
	ui->comboBox_resolution->clear();
	for (const PresetResolution &resolution : preset->resolutions)
		ui->comboBox_resolution->addItem(QString::fromUtf8(resolution.label),
						 QSize(resolution.width, resolution.height));
	SelectText(ui->comboBox_bitrate, preset->bitrate);
	SelectText(ui->comboBox_framerate, "25");
}

// Replaces all three lists, and the first item added to each becomes current. An empty list in the
// entry leaves its combo without an item, which CurrentVideoChoice reports as no choice.
void mediaSetting::FillFromClarityEntry(const EncodeConfigItem &entry)
{
	ui->comboBox_resolution->clear();
	for (const ResolutionOption &resolution : entry.resolutions)
		ui->comboBox_resolution->addItem(QString::fromStdString(resolution.text),
						 QSize(resolution.width, resolution.height));
	FillNumbers(ui->comboBox_framerate, entry.frame_rates);
	FillNumbers(ui->comboBox_bitrate, entry.vbit_rates);
}

QRadioButton *mediaSetting::FirstCheckedClarityButton() const
{
	for (QRadioButton *button : m_clarityButtons)
		if (button->isChecked())
			return button;
	return nullptr;
}

void mediaSetting::on_res_clicked()
{
	// This target stands when no entry matches the checked button.
	int target = TargetBitrate(0);
	QRadioButton *checked = FirstCheckedClarityButton();
	const std::string name = checked ? checked->text().toStdString() : std::string();
	if (!name.empty()) {
		// The entry is found by the button's text, which the constructor set from the title. Of
		// two entries with the same title, the first answers for both buttons.
		for (const EncodeConfigItem &entry : m_clarityConfig.items) {
			if (entry.title != name)
				continue;
			FillFromClarityEntry(entry);
			target = TargetBitrate(entry.clarity_level);
			break;
		}
	}
	if (!SelectText(ui->comboBox_bitrate, QString::number(target)))
		SelectText(ui->comboBox_bitrate, "2500");
	SelectText(ui->comboBox_framerate, "25");
}

void mediaSetting::on_update_clicked()
{
	config_t *profile = m_mainFrame->ProfileConfig();
	const char *current = config_get_string(profile, "SimpleOutput", "FilePath");
	const QString folder = PickDirectory(this, QString::fromUtf8("请选择文件路径..."),
					     QString::fromUtf8(current ? current : ""));
	// An empty result leaves the field, the settings object and the profile as they were.
	if (folder.isEmpty())
		return;
	ui->lineEdit->setText(folder);
	const QByteArray utf8 = folder.toUtf8();
	zub_data_set_string(m_mediaSettings, "path", utf8.constData());
	config_set_string(profile, "SimpleOutput", "FilePath", utf8.constData());
}

// The id is the item's data, not its visible name. The text behind localeKey only names a source
// that has to be created; an existing source just has its device changed.
void mediaSetting::ApplyAudioDevice(QComboBox *combo, int channel, const char *sourceId,
				    const char *localeKey)
{
	const QByteArray id = combo->currentData().toString().toUtf8();
	m_mainFrame->ResetAudioChannelSource(sourceId, id.constData(), LookupUiText(localeKey),
					     channel);
}

void mediaSetting::SaveVideoSettings()
{
	config_t *profile = m_mainFrame->ProfileConfig();
	const VideoChoice choice = CurrentVideoChoice();
	const QVariant size = choice.resolution;
	// An empty size list gives an invalid variant, which canConvert rejects, so no size is
	// written. Otherwise canvas and output get the same size: choosing 1280x720 sets both widths
	// to 1280 and both heights to 720.
	if (size != m_loadedChoice.resolution && size.canConvert<QSize>()) {
		const QSize base = size.toSize();
		config_set_uint(profile, "Video", "BaseCX", (uint64_t)base.width());
		config_set_uint(profile, "Video", "BaseCY", (uint64_t)base.height());
		config_set_uint(profile, "Video", "OutputCX", (uint64_t)base.width());
		config_set_uint(profile, "Video", "OutputCY", (uint64_t)base.height());
	}
	int fps = 0;
	if (choice.framerate != m_loadedChoice.framerate &&
	    ParseNumber(choice.framerate.toStdString(), fps)) {
		// The whole number and the fraction are kept in step: 30 is stored as FPSInt 30 and as
		// 30/1. LoadVideoSettings reads back FPSNum.
		config_set_int(profile, "Video", "FPSInt", fps);
		config_set_int(profile, "Video", "FPSNum", fps);
		config_set_int(profile, "Video", "FPSDen", 1);
	}
	int bitrate = 0;
	if (choice.bitrate != m_loadedChoice.bitrate &&
	    ParseNumber(choice.bitrate.toStdString(), bitrate))
		config_set_int(profile, "SimpleOutput", "VBitrate", bitrate);
	// Buttons are compared, not levels. A button that loading picked from the base width is part
	// of the snapshot, so leaving it checked stores no level.
	if (choice.clarity != m_loadedChoice.clarity)
		config_set_int(profile, "Video", kClarityLevel,
			       choice.clarity ? choice.clarity->property(kClarityLevel).toInt() : 2);
}

void mediaSetting::on_cancel_clicked()
{
	ApplyAudioDevice(ui->comboBox_output, 1, DefaultOutputCaptureId(), "Basic.DesktopDevice1");
	ApplyAudioDevice(ui->comboBox_input, 3, DefaultInputCaptureId(), "Basic.AuxDevice1");
	// The call is queued, so it runs only once control is back in the event loop, after the
	// profile writes below.
	QMetaObject::invokeMethod(m_mainFrame, "SaveProjectDeferred", Qt::QueuedConnection);
	// The keys have to be in the profile before the video is reset and the profile saved, or both
	// would work with the old values.
	SaveVideoSettings();
	m_mainFrame->ResetVideo(0);
	m_mainFrame->SaveConfig();
	done(1);
}
