/* The camera settings dialog: its form, its value pairs and its live writes. */
#include "source-camera-setting-dlg.h"

#include "camera-key-values.h"
#include "color-picker-dlg.h"
#include "names-and-lists.h"
#include "window-kit-hooks.h"
#include "zub-app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

// Edits a camera's device, resolution and chroma key, or collects device and resolution for a new
// one. The form is placed by hand, and its signals reach the slots through object names. A slot
// stores its change in m_param and writes it to the camera at once, through a strong reference
// held just for that write; with no camera set, the change stays in m_param. Code that loads
// values into the controls blocks their signals, so that showing a value is not taken for an edit.
// This function stays at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void InitCameraDialogResources()
{
	Q_INIT_RESOURCE(source_camera_setting);
}

// %1 takes the colour as "#rrggbb". Set on the swatch itself, this sheet beats the dialog's
// general QLabel rule.
static const char kSwatchStyle[] =
    "QLabel { border: none; border-radius: 3px; background-color: %1 }";

static const char kDialogStyle[] =
    "#main_wgt { border: none; border-radius: 6px; background-color: #342d3d; }"
    "#lb_title { color: #ffffff; font-family: 'Microsoft YaHei'; font-size: 14px;"
    " font-weight: 600; }"
    "#btn_close { border: none; background-image: url(:/beauty/images/beauty/close.png); }"
    "#btn_close:pressed { padding-left: 2px; padding-top: 2px; }"
    "QLabel { color: #ebeaeb; font-family: 'Microsoft YaHei'; font-size: 12px; }"
    "QCheckBox { color: #ebeaeb; font-family: 'Microsoft YaHei'; font-size: 12px; }"
    "QGroupBox { border: none; }"
    "QComboBox { color: #ebeaeb; background-color: #434343; border: none; border-radius: 3px;"
    " padding-left: 6px; font-family: 'Microsoft YaHei'; font-size: 12px; }"
    "QComboBox::drop-down { border: none; width: 22px; }"
    "QComboBox::down-arrow { width: 12px; height: 12px;"
    " image: url(:/zub_source/images/zub_source/arrow-down.svg); }"
    "QComboBox QAbstractItemView { color: #ebeaeb; background-color: #434343; border: none;"
    " selection-background-color: #f32a79; selection-color: #ffffff; outline: none; }"
    "QPushButton { border: none; border-radius: 15px; background-color: #524c59;"
    " color: #b9b7bc; font-family: 'Microsoft YaHei'; font-size: 12px; }"
    "QPushButton:hover { background-color: #635c6b; }"
    "QPushButton:pressed { background-color: #41374d; padding-left: 2px; padding-top: 2px; }"
    "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: grey; }"
    "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: #f32a79; }"
    "QSlider::handle:horizontal { width: 20px; margin: -8px 0;"
    " image: url(:/beauty/images/beauty/beauty_param/slider_pos.png); }"
    "QSpinBox, QDoubleSpinBox { color: #ebeaeb; background-color: #434343; border: none;"
    " border-radius: 3px; }"
    "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { width: 18px; height: 12px;"
    " image: url(:/zub_source/images/zub_source/arrow-up.svg); }"
    "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { width: 18px; height: 12px;"
    " image: url(:/zub_source/images/zub_source/arrow-down.svg); }";

// Positions are absolute within the parent, so nothing reflows when the dialog is resized. The
// name does more than identify the widget: style rules that start with "#" and connectSlotsByName
// both depend on it, so renaming one means changing the matching rule or slot.
template <class Widget>
static Widget *Place(QWidget *parent, const char *name, int x, int y, int w, int h)
{
	auto *widget = new Widget(parent);
	widget->setObjectName(name);
	widget->setGeometry(x, y, w, h);
	return widget;
}

static QLabel *PlaceLabel(QWidget *parent, const char *name, const char *text, int x, int y, int w)
{
	QLabel *label = Place<QLabel>(parent, name, x, y, w, 25);
	label->setText(QString::fromUtf8(text));
	return label;
}

// Mode 0 is for adding a camera, any other mode for editing one; an edited camera arrives later
// through SetSource. The form must be built first, since the rest works on its widgets.
SourceCameraSettingDlg::SourceCameraSettingDlg(int mode, QWidget *parent) : BaseWnd(parent)
{
	InitCameraDialogResources();
	BuildForm();
	BaseWnd::EnableShadow(this);
	BaseWnd::EnableMove(this);
	ShowKeyColour(QColor("#ffffff"));
	m_add->hide();
	m_quality->hide();
	if (mode == 0) {
		m_add->show();
		setFixedHeight(150);
		// Moves the key controls out of sight without hiding them: main_wgt is 150 - 20 = 130 px
		// high here, while the group now starts at 40 + 100 = 140 inside it and is clipped away.
		m_keyGroup->move(5, 100);
	} else {
		m_quality->show();
		setFixedHeight(500);
	}
	// Runs after BuildForm so that the ranges and start values set there trigger no slot, and
	// before the cameras are added so that the first one does: adding it to the empty box selects
	// index 0, and that slot fills the resolutions.
	QMetaObject::connectSlotsByName(this);

	if (ListCameraDevices(m_cameraList))
		for (const PropertyChoice &camera : m_cameraList)
			m_cameras->addItem(QString::fromUtf8(camera.text.c_str()));
	/* An empty list says why nothing can be added. */
	m_cameras->setPlaceholderText(QString::fromUtf8("未检测到摄像头"));
}

void SourceCameraSettingDlg::setVisible(bool visible)
{
	/* Opened without a parent, the dialog would go where the window system puts a new
	 * window (the screen's corner without a window manager): it goes over the middle of
	 * the main window, as the dialogs opened from there do.  A position already given
	 * (a move by the host) stays. */
	QWidget *owner = LiveOwnerWindow();
	// rect() is the dialog's own area from (0,0), so subtracting its centre turns the owner's
	// centre into a top left corner. The move itself sets WA_Moved, so a second showing keeps the
	// place the user dragged the dialog to.
	if (visible && !parentWidget() && owner && !testAttribute(Qt::WA_Moved))
		move(owner->frameGeometry().center() - rect().center());
	BaseWnd::setVisible(visible);
}

// m_result is the object that BuildSourceSettings hands out, so a pointer obtained there is only
// borrowed and ends with the dialog unless the caller holds its own reference.
SourceCameraSettingDlg::~SourceCameraSettingDlg()
{
	zub_data_release(m_result);
	zub_weak_source_release(m_source);
}

void SourceCameraSettingDlg::BuildForm()
{
	setWindowTitle("Dialog");
	setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
	setAttribute(Qt::WA_TranslucentBackground);
	resize(475, 500);
	setStyleSheet(kDialogStyle);

	auto *outer = new QVBoxLayout(this);
	outer->setContentsMargins(10, 10, 10, 10);
	m_main = new QWidget(this);
	m_main->setObjectName("main_wgt");
	m_main->setAttribute(Qt::WA_StyledBackground);
	outer->addWidget(m_main);

	auto *title = Place<QWidget>(m_main, "title_wgt", 0, 0, 455, 40);
	QLabel *title_text = PlaceLabel(title, "lb_title", "摄像头设置", 125, 10, 205);
	title_text->setAlignment(Qt::AlignCenter);
	auto *close = Place<QPushButton>(title, "btn_close", 420, 10, 20, 20);
	close->setFocusPolicy(Qt::NoFocus);

	auto *content = Place<QWidget>(m_main, "content_wgt", 0, 40, 455, 440);
	PlaceLabel(content, "lb_she_xiang_tou", "摄像头", 10, 10, 60);
	m_cameras = Place<QComboBox>(content, "cb_she_xiang_tou", 75, 10, 220, 25);
	PlaceLabel(content, "lb_fen_bian_lv", "分辨率", 10, 45, 60);
	m_resolutions = Place<QComboBox>(content, "cb_fen_bian_lv", 75, 45, 220, 25);
	m_add = Place<QPushButton>(content, "btn_tian_jia_she_xiang_tou", 310, 25, 100, 30);
	m_add->setText(QString::fromUtf8("添加摄像头"));
	m_quality = Place<QPushButton>(content, "btn_tiao_zheng_hua_zhi", 310, 25, 100, 30);
	m_quality->setText(QString::fromUtf8("调整画质"));

	m_keyGroup = Place<QGroupBox>(content, "gb_kou_bei_jing", 5, 85, 445, 350);
	BuildKeyGroup();
}

// Slider and box have separate minimums because the opacity row uses 0 for its slider and 1 for
// its box; they share the maximum. The box sits 3 px lower, as it is 22 px high beside a 25 px
// slider.
SourceCameraSettingDlg::IntPair
SourceCameraSettingDlg::AddIntRow(const char *label, const char *text, const char *slider,
				  const char *box, int y, int slider_min, int box_min, int max)
{
	PlaceLabel(m_keyGroup, label, text, 5, y, 140);
	IntPair pair;
	pair.slider = Place<QSlider>(m_keyGroup, slider, 155, y, 200, 25);
	pair.slider->setOrientation(Qt::Horizontal);
	pair.slider->setRange(slider_min, max);
	pair.box = Place<QSpinBox>(m_keyGroup, box, 365, y + 3, 70, 22);
	pair.box->setRange(box_min, max);
	return pair;
}

// The slider's 101 positions cover -1 to 1 in steps of 0.02, while the box steps by 0.01, so the
// box is the finer control.
SourceCameraSettingDlg::SignedPair SourceCameraSettingDlg::AddSignedRow(const char *label,
									const char *text,
									const char *slider,
									const char *box, int y)
{
	PlaceLabel(m_keyGroup, label, text, 5, y, 140);
	SignedPair pair;
	pair.slider = Place<QSlider>(m_keyGroup, slider, 155, y, 200, 25);
	pair.slider->setOrientation(Qt::Horizontal);
	pair.slider->setRange(0, 100);
	pair.box = Place<QDoubleSpinBox>(m_keyGroup, box, 365, y + 3, 70, 22);
	pair.box->setRange(-1, 1);
	pair.box->setSingleStep(0.01);
	pair.box->setDecimals(2);
	return pair;
}

// Builds the rows from top to bottom inside the group. Each control keeps the pointer its slots
// need later, while the pick and default buttons are reached only through their names.
void SourceCameraSettingDlg::BuildKeyGroup()
{
	m_keySwitch = Place<QCheckBox>(m_keyGroup, "checkb_kai_guan", 155, 10, 90, 25);
	m_keySwitch->setText(QString::fromUtf8("扣背景开关"));
	PlaceLabel(m_keyGroup, "lb_yan_se", "颜色", 5, 50, 140);
	m_swatch = Place<QLabel>(m_keyGroup, "lb_yan_se_zhi", 155, 50, 100, 25);
	auto *pick = Place<QPushButton>(m_keyGroup, "btn_yan_se", 265, 50, 90, 25);
	pick->setText(QString::fromUtf8("选择"));

	m_similarity = AddIntRow("lb_xiang_si_du", "相似度（1-1000）", "hs_xiang_si_du",
				 "sb_xiang_si_du", 80, 1, 1, 1000);
	m_smoothness = AddIntRow("lb_ping_hua", "平滑（1-1000）", "hs_ping_hua", "sb_ping_hua", 110,
				 1, 1, 1000);
	// The slider's and the box's names are spelled differently, and their slots follow each
	// spelling. Making them alike here alone would leave a slot unconnected, with just a warning
	// at run time.
	m_spill = AddIntRow("lb_zhu_se_xie_lou_jian_shao", "主色泄露减少（1-1000）",
			    "hs_zhu_se_xiang_lu_jian_shao", "sb_zhu_se_xie_lu_jian_shao", 140, 1, 1,
			    1000);
	// The box is named like the double boxes but is an integer QSpinBox, so its slot has to take
	// an int to be matched.
	m_opacity = AddIntRow("lb_bu_tou_ming_du", "不透明度", "hs_bu_tou_ming_du",
			      "dsb_bu_tou_ming_du", 170, 0, 1, 100);
	m_opacity.slider->setValue(100);
	m_opacity.box->setValue(100);
	m_contrast = AddSignedRow("lb_dui_bi", "对比度", "hs_dui_bi_du", "dsb_dui_bi_du", 200);
	m_brightness = AddSignedRow("lb_liang_du", "亮度", "hs_liang_du", "dsb_liang_du", 230);
	m_gamma = AddSignedRow("lb_ga_ma", "伽马", "hs_ga_ma", "dsb_ga_ma", 260);

	auto *reset = Place<QPushButton>(m_keyGroup, "btn_default", 170, 310, 105, 30);
	reset->setText(QString::fromUtf8("默认"));
}

// Takes over the caller's strong reference and releases it at the end; the caller must not release
// it again. The dialog keeps only a weak one, so an open dialog does not keep a removed camera
// alive. The weak reference and the parameters are therefore taken before the release.
void SourceCameraSettingDlg::SetSource(zub_source_t *source)
{
	zub_weak_source_release(m_source);
	m_source = zub_source_get_weak_source(source);
	// Starts from defaults so that no value of a previously edited camera remains.
	m_param = CameraSourceParam();
	ReadCameraSourceParam(source, m_param);
	m_quality->show();
	{
		// Without the block, showing the stored state would run the switch's slot and write the
		// filter back. RefreshControls leaves the switch alone, so it is set here.
		QSignalBlocker block(m_keySwitch);
		m_keySwitch->setChecked(m_param.chroma.enabled);
	}
	RefreshControls();
	zub_source_release(source);
}

// Returns null if no listed camera is selected or the device or resolution value is empty. These
// checks come before the release, so a refused call keeps the earlier result.
zub_data_t *SourceCameraSettingDlg::BuildSourceSettings()
{
	const int camera = m_cameras->currentIndex();
	if (m_cameraList.empty() || camera < 0 || camera >= (int)m_cameraList.size())
		return nullptr;
	const std::string &device = m_cameraList[camera].value;
	const std::string resolution = m_resolutions->currentData().toString().toStdString();
	if (device.empty() || resolution.empty())
		return nullptr;
	// The dialog owns one result at a time: a successful call drops its reference to the previous
	// one, so an older pointer should not be used after it.
	zub_data_release(m_result);
	m_result = zub_data_create();
	zub_data_set_string(m_result, "camera", device.c_str());
	zub_data_set_string(m_result, "resolution", resolution.c_str());
	return m_result;
}

void SourceCameraSettingDlg::ShowKeyColour(const QColor &colour)
{
	m_swatch->setStyleSheet(QString(kSwatchStyle).arg(colour.name()));
	m_swatch->setToolTip(colour.name());
}

// Copies m_param into the controls and writes nothing to the camera. Every control set here has
// its signals blocked, because its slot would store the value and write again, in the middle of
// loading.
void SourceCameraSettingDlg::RefreshControls()
{
	QSignalBlocker block_resolutions(m_resolutions);
	// A resolution that is not in the list gives -1, which leaves the box with no selection.
	m_resolutions->setCurrentIndex(
	    m_resolutions->findText(QString::fromStdString(m_param.resolution)));
	QSignalBlocker block_cameras(m_cameras);
	for (size_t i = 0; i < m_cameraList.size(); i++)
		if (m_cameraList[i].value == m_param.device_id)
			m_cameras->setCurrentIndex((int)i);

	// The key is packed as 0xRRGGBB: 0xFF45A6 gives red 255, green 69 and blue 166.
	const uint32_t key = m_param.chroma.key_color;
	ShowKeyColour(QColor((key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF));

	const ChromaKeyParam &chroma = m_param.chroma;
	// The pairs are copied, but they hold pointers, so the real widgets are set. The blockers last
	// for one turn of the loop.
	for (auto [pair, value] :
	     {std::pair{m_similarity, chroma.similarity},
	      std::pair{m_smoothness, chroma.smoothness}, std::pair{m_spill, chroma.spill},
	      std::pair{m_opacity, chroma.opacity}}) {
		QSignalBlocker block_slider(pair.slider), block_box(pair.box);
		pair.slider->setValue(value);
		pair.box->setValue(value);
	}
	for (auto [pair, value] :
	     {std::pair{m_contrast, chroma.contrast}, std::pair{m_brightness, chroma.brightness},
	      std::pair{m_gamma, chroma.gamma}}) {
		QSignalBlocker block_slider(pair.slider), block_box(pair.box);
		// The conversion truncates, so 0.5 shows as position 75 and 0.01 as 50; the box beside it
		// keeps the exact value.
		pair.slider->setValue(SignedValueToSlider(value));
		pair.box->setValue(value);
	}
}

/* A strong reference to the edited camera for one write; null in create mode and once the
 * camera is gone or removed from the collection. */
static zub_source_t *HoldCamera(zub_weak_source_t *weak)
{
	// The returned reference belongs to the caller, who must release it. A removed camera can
	// still be held by others, so the weak reference alone does not tell that it is gone.
	zub_source_t *source = zub_weak_source_get_source(weak);
	if (source && zub_source_removed(source)) {
		zub_source_release(source);
		return nullptr;
	}
	return source;
}

// Sends the whole parameter set, not just the changed field, so m_param must be up to date before
// the call.
void SourceCameraSettingDlg::WriteCamera()
{
	if (zub_source_t *source = HoldCamera(m_source)) {
		UpdateCameraSource(source, m_param);
		zub_source_release(source);
	}
}

void SourceCameraSettingDlg::WriteChromaKey()
{
	if (zub_source_t *source = HoldCamera(m_source)) {
		ApplyChromaKeyFilter(source, m_param.chroma);
		zub_source_release(source);
	}
}

// Common end of the slider and box slots. Whichever control moved, both are set to the value with
// signals blocked; otherwise the partner's valueChanged would come back here and write the filter
// a second time. Typing 300 in the box moves the slider to 300, stores 300 and writes once.
void SourceCameraSettingDlg::IntChanged(int ChromaKeyParam::*field, int value, QSlider *slider,
					QSpinBox *box)
{
	{
		QSignalBlocker block_slider(slider), block_box(box);
		slider->setValue(value);
		box->setValue(value);
	}
	m_param.chroma.*field = value;
	WriteChromaKey();
}

// Works in value units, so slider slots convert before calling. Typing 0.01 puts the slider at
// int(1.01 x 50) = 50 but stores 0.01; if the slider's signal were not blocked, position 50 would
// turn the value back into 0.
void SourceCameraSettingDlg::SignedChanged(float ChromaKeyParam::*field, double value,
					   QSlider *slider, QDoubleSpinBox *box)
{
	{
		QSignalBlocker block_slider(slider), block_box(box);
		slider->setValue(SignedValueToSlider(value));
		box->setValue(value);
	}
	m_param.chroma.*field = (float)value;
	WriteChromaKey();
}

void SourceCameraSettingDlg::on_btn_yan_se_clicked()
{
	QColor colour;
	if (!TAVISourceTools::PickScreenColour(colour))
		return;
	ShowKeyColour(colour);
	// Same packing that RefreshControls unpacks: (255, 69, 166) becomes 16711680 + 17664 + 166 =
	// 16729510, which is 0xFF45A6.
	m_param.chroma.key_color =
	    uint32_t(colour.red() * 65536 + colour.green() * 256 + colour.blue());
	WriteChromaKey();
}

void SourceCameraSettingDlg::on_sb_xiang_si_du_valueChanged(int value)
{
	IntChanged(&ChromaKeyParam::similarity, value, m_similarity.slider, m_similarity.box);
}

void SourceCameraSettingDlg::on_hs_xiang_si_du_valueChanged(int value)
{
	IntChanged(&ChromaKeyParam::similarity, value, m_similarity.slider, m_similarity.box);
}

void SourceCameraSettingDlg::on_sb_ping_hua_valueChanged(int value)
{
	IntChanged(&ChromaKeyParam::smoothness, value, m_smoothness.slider, m_smoothness.box);
}

void SourceCameraSettingDlg::on_hs_ping_hua_valueChanged(int value)
{
	IntChanged(&ChromaKeyParam::smoothness, value, m_smoothness.slider, m_smoothness.box);
}

void SourceCameraSettingDlg::on_sb_zhu_se_xie_lu_jian_shao_valueChanged(int value)
{
	IntChanged(&ChromaKeyParam::spill, value, m_spill.slider, m_spill.box);
}

void SourceCameraSettingDlg::on_hs_zhu_se_xiang_lu_jian_shao_valueChanged(int value)
{
	IntChanged(&ChromaKeyParam::spill, value, m_spill.slider, m_spill.box);
}

void SourceCameraSettingDlg::on_dsb_bu_tou_ming_du_valueChanged(int value)
{
	IntChanged(&ChromaKeyParam::opacity, value, m_opacity.slider, m_opacity.box);
}

void SourceCameraSettingDlg::on_hs_bu_tou_ming_du_valueChanged(int value)
{
	IntChanged(&ChromaKeyParam::opacity, value, m_opacity.slider, m_opacity.box);
}

void SourceCameraSettingDlg::on_dsb_dui_bi_du_valueChanged(double value)
{
	SignedChanged(&ChromaKeyParam::contrast, value, m_contrast.slider, m_contrast.box);
}

// Position 75 becomes 75 / 100 x 2 - 1 = 0.5 before it is stored.
void SourceCameraSettingDlg::on_hs_dui_bi_du_valueChanged(int value)
{
	SignedChanged(&ChromaKeyParam::contrast, SliderToSignedValue(value), m_contrast.slider,
		      m_contrast.box);
}

void SourceCameraSettingDlg::on_dsb_liang_du_valueChanged(double value)
{
	SignedChanged(&ChromaKeyParam::brightness, value, m_brightness.slider, m_brightness.box);
}

void SourceCameraSettingDlg::on_hs_liang_du_valueChanged(int value)
{
	SignedChanged(&ChromaKeyParam::brightness, SliderToSignedValue(value), m_brightness.slider,
		      m_brightness.box);
}

void SourceCameraSettingDlg::on_dsb_ga_ma_valueChanged(double value)
{
	SignedChanged(&ChromaKeyParam::gamma, value, m_gamma.slider, m_gamma.box);
}

void SourceCameraSettingDlg::on_hs_ga_ma_valueChanged(int value)
{
	SignedChanged(&ChromaKeyParam::gamma, SliderToSignedValue(value), m_gamma.slider,
		      m_gamma.box);
}

// Name and device are carried over because they identify the camera rather than its look. The
// order matters: m_param is replaced first, then written to the filter, then shown.
void SourceCameraSettingDlg::on_btn_default_clicked()
{
	CameraSourceParam defaults;
	defaults.name = m_param.name;
	defaults.device_id = m_param.device_id;
	m_param = defaults;
	WriteChromaKey();
	{
		// The key state was already written above, so the switch only has to display it.
		QSignalBlocker block(m_keySwitch);
		m_keySwitch->setChecked(false);
	}
	RefreshControls();
}

void SourceCameraSettingDlg::on_btn_tiao_zheng_hua_zhi_clicked()
{
	ZUBApp *app = App();
	// The slot is called by its name as text, so renaming it in the main window would not fail to
	// compile here. Without an application or main window the click does nothing.
	if (QObject *window = app ? app->MainWindowObject() : nullptr)
		QMetaObject::invokeMethod(window, "on_action_openCameraConfig_triggered");
}

// Creates no camera itself; after acceptance, BuildSourceSettings supplies the chosen device and
// resolution.
void SourceCameraSettingDlg::on_btn_tian_jia_she_xiang_tou_clicked()
{
	accept();
}

void SourceCameraSettingDlg::on_checkb_kai_guan_stateChanged(int state)
{
	// Qt::Unchecked is 0, so any other state turns the key on.
	m_param.chroma.enabled = state != 0;
	WriteChromaKey();
}

void SourceCameraSettingDlg::on_cb_she_xiang_tou_currentIndexChanged(int index)
{
	if (index < 0 || index >= (int)m_cameraList.size())
		return;
	const std::string device = m_cameraList[index].value;
	std::vector<PropertyChoice> resolutions;
	// Asked for before anything is cleared: if the listing fails, the old resolutions and the
	// stored device stay as they were.
	if (!ListCameraResolutions(device, resolutions))
		return;
	m_resolutions->clear();
	for (const PropertyChoice &resolution : resolutions)
		m_resolutions->addItem(QString::fromStdString(resolution.text),
				       QString::fromStdString(resolution.value));
	// Prefers 1280x720 and otherwise takes the first entry. These selections run the resolution
	// slot, which stores the value in m_param, so the final write carries both the device and its
	// resolution.
	const int wanted = m_resolutions->findText("1280x720");
	m_resolutions->setCurrentIndex(wanted >= 0 ? wanted : 0);
	m_param.device_id = device;
	WriteCamera();
}

void SourceCameraSettingDlg::on_cb_fen_bian_lv_currentIndexChanged(int index)
{
	// Clearing the list while switching cameras reports index -1; without this check an empty
	// resolution would be stored and written.
	if (index < 0)
		return;
	m_param.resolution = m_resolutions->itemData(index).toString().toStdString();
	WriteCamera();
}

// Closes with a rejected result, but changes already written to an edited camera are not undone.
void SourceCameraSettingDlg::on_btn_close_clicked()
{
	reject();
}
