/* The start-live dialog's form: widgets, texts, geometry and styles. */
#include "start-live-dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// These styles are set on single widgets, and the class selector in front limits a rule to that
// kind of widget.
const char *const kCaptionStyle =
    "QLabel{font-family:Microsoft YaHei;font-size:13px;font-weight:500;"
    "color:rgba(255,255,255,0.7);background:transparent;}";
const char *const kTitleStyle = "QLabel{font-family:Microsoft YaHei;font-size:14px;"
				"font-weight:600;color:#ffffff;background:transparent;}";
const char *const kFieldStyle =
    "QLineEdit{font-family:Microsoft YaHei;font-size:14px;color:#ffffff;"
    "border:2px solid #494055;border-radius:6px;background:#26232c;padding-left:6px;}";
// Once the box has a styled border, Qt stops drawing the native drop-down, so the button and its
// arrow need rules of their own. The item view rule styles the popup list, which inherits the
// combo box's sheet.
const char *const kComboStyle =
    "QComboBox{font-family:Microsoft YaHei;font-size:14px;color:#ffffff;"
    "border:2px solid #494055;border-radius:6px;background:#26232c;padding-left:6px;}"
    "QComboBox::drop-down{border:none;width:24px;}"
    "QComboBox::down-arrow{image:url(:/zub_ui/images/zub_ui/combox-arrow-down.png);}"
    "QComboBox QAbstractItemView{background:#26232c;color:#ffffff;"
    "selection-background-color:#494055;}";
/* The radio buttons are 20 px high: the indicator leaves a pixel above and below so its
 * circle is never cut. */
const char *const kRadioStyle =
    "QRadioButton{font-family:Microsoft YaHei;font-size:12px;color:#ffffff;"
    "background:transparent;}"
    "QRadioButton::indicator{width:18px;height:18px;}"
    "QRadioButton::indicator:unchecked{image:url(:/UI/images/res/radio-off.cfc2533f.svg);}"
    "QRadioButton::indicator:checked{image:url(:/UI/images/res/radio-on.1e0835c2.svg);}";
// The 20 px indicator fills the full height of the check boxes, which are 20 px high below.
const char *const kCheckStyle =
    "QCheckBox{font-family:Microsoft YaHei;font-size:12px;color:#ffffff;"
    "background:transparent;}"
    "QCheckBox::indicator{width:20px;height:20px;}"
    "QCheckBox::indicator:unchecked{image:url(:/zub_ui/images/zub_ui/checkbox_un.png);}"
    "QCheckBox::indicator:checked{image:url(:/zub_ui/images/zub_ui/checkbox.png);}";
// The radius of 18 is half the button's height of 36, which makes the ends round; change both
// together. The padding while pressed moves the text slightly right and down.
const char *const kStartStyle =
    "QPushButton{font-family:Microsoft YaHei;font-size:13px;color:#ffffff;border:none;"
    "border-radius:18px;background:#524c59;}"
    "QPushButton:hover{background:#635c6b;}"
    "QPushButton:pressed{background:#41374d;padding-left:2px;padding-top:2px;}";
const char *const kTipStyle = "QLabel{font-family:Microsoft YaHei;font-size:12px;"
			      "color:#f32a79;background:transparent;}";

// Right-aligned, so captions of different length end at the same edge: x 20 + width 70 = 90, 10 px
// before the fields at 100. The parent owns the label, so callers may ignore the result.
QLabel *caption(QWidget *parent, const char *name, const char *text, const QRect &geometry)
{
	QLabel *label = new QLabel(QString::fromUtf8(text), parent);
	label->setObjectName(name);
	label->setGeometry(geometry);
	label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	label->setStyleSheet(kCaptionStyle);
	return label;
}

// Serves QRadioButton and QCheckBox alike, as both take a text and a parent. NoFocus keeps these
// buttons out of the Tab order, so they are operated with the mouse.
template <typename Button>
Button *choice(QWidget *parent, const char *name, const char *text, const QRect &geometry,
	       const char *style)
{
	Button *button = new Button(QString::fromUtf8(text), parent);
	button->setObjectName(name);
	button->setGeometry(geometry);
	button->setStyleSheet(style);
	button->setCursor(Qt::PointingHandCursor);
	button->setFocusPolicy(Qt::NoFocus);
	return button;
}

} // namespace

// Placed after the anonymous namespace closes because Q_INIT_RESOURCE must be expanded at global
// scope. The flag makes later dialogs skip the registration.
static void InitStartLiveResources()
{
	static bool done = false;
	if (!done) {
		Q_INIT_RESOURCE(start_live);
		done = true;
	}
}

// Creates the widgets and stores them in f without connecting or filling them; the dialog's
// InitWindow and LoadLiveInfo do that afterwards and need these pointers set.
void BuildStartLiveForm(QWidget *dialog, StartLiveForm &f)
{
	// Comes before any icon or style sheet below, so images held in this resource are found when
	// they load.
	InitStartLiveResources();
	dialog->setWindowTitle("Dialog");
	dialog->resize(420, 385);
	dialog->setFixedSize(420, 385);

	// The 10 px margins match the 10/10 shadow the dialog sets. They leave the content panel 420 -
	// 20 = 400 wide and 385 - 20 = 365 high, the space the fixed positions below are laid out for.
	auto *outer = new QVBoxLayout(dialog);
	outer->setContentsMargins(10, 10, 10, 10);
	outer->setSpacing(0);
	QWidget *content = new QWidget(dialog);
	content->setObjectName("content_wgt");
	content->setAttribute(Qt::WA_StyledBackground, true);
	// The object name in the selector keeps the fill and rounded corners on the panel itself; a
	// bare QWidget rule would be inherited by its children.
	content->setStyleSheet(
	    "QWidget#content_wgt{border:none;border-radius:8px;background:#342d3d;}");
	outer->addWidget(content);
	auto *stack = new QVBoxLayout(content);
	stack->setContentsMargins(0, 0, 0, 0);
	stack->setSpacing(0);

	f.title_wgt = new QWidget(content);
	f.title_wgt->setObjectName("title_wgt");
	// 30 px minus the strip's margins of 2 above and below leaves exactly 26 for the label and the
	// close button. The dialog's move area, 400 x 30, has the size of this strip, so change them
	// together.
	f.title_wgt->setFixedHeight(30);
	f.title_wgt->setCursor(Qt::PointingHandCursor);
	auto *strip = new QHBoxLayout(f.title_wgt);
	strip->setContentsMargins(10, 2, 10, 2);
	strip->setSpacing(5);
	f.title_lb = new QLabel(QString::fromUtf8("开播信息"), f.title_wgt);
	f.title_lb->setObjectName("title_lb");
	f.title_lb->setFixedHeight(26);
	f.title_lb->setStyleSheet(kTitleStyle);
	f.close_btn = new QPushButton(f.title_wgt);
	f.close_btn->setObjectName("close_btn");
	f.close_btn->setFixedSize(26, 26);
	f.close_btn->setIcon(QIcon(":/res/images/res/personal_msg/close.png"));
	f.close_btn->setIconSize(QSize(26, 26));
	f.close_btn->setStyleSheet("QPushButton{border:none;background:transparent;}");
	f.close_btn->setCursor(Qt::PointingHandCursor);
	f.close_btn->setFocusPolicy(Qt::NoFocus);
	strip->addWidget(f.title_lb);
	// The stretch takes the free width and pushes the close button to the right edge.
	strip->addStretch();
	strip->addWidget(f.close_btn);
	stack->addWidget(f.title_wgt);

	f.main_wgt = new QWidget(content);
	f.main_wgt->setObjectName("main_wgt");
	// Stretch factor 1 gives this part all the height below the title strip: 365 - 30 = 335.
	stack->addWidget(f.main_wgt, 1);
	// From here on widgets are placed by fixed coordinates relative to main_wgt, without a layout,
	// so a new row means moving the ones below it by hand.
	QWidget *m = f.main_wgt;

	caption(m, "kai_bo_biao_ti_lb", "开播标题", QRect(20, 20, 70, 30));
	f.title_le = new QLineEdit(m);
	f.title_le->setObjectName("title_le");
	f.title_le->setGeometry(100, 20, 270, 30);
	f.title_le->setStyleSheet(kFieldStyle);

	caption(m, "xuan_ze_pin_dao_lb", "选择频道", QRect(20, 60, 70, 30));
	f.channel_cb = new QComboBox(m);
	f.channel_cb->setObjectName("channel_cb");
	f.channel_cb->setGeometry(100, 60, 270, 30);
	f.channel_cb->setStyleSheet(kComboStyle);
	f.channel_cb->setCursor(Qt::PointingHandCursor);

	caption(m, "label_3", "直播类型", QRect(20, 100, 70, 30));
	// Radio buttons with the same parent exclude one another by default, so these four form one
	// group without a QButtonGroup. A button given another parent would drop out of it.
	f.video_normal_rb = choice<QRadioButton>(m, "video_normal_rb", "视频--普通模式",
						 QRect(100, 107, 120, 20), kRadioStyle);
	f.video_mutil_rb = choice<QRadioButton>(m, "video_mutil_rb", "视频--多人模式",
						QRect(240, 107, 120, 20), kRadioStyle);
	f.radio_normal_rb = choice<QRadioButton>(m, "radio_normal_rb", "电台--普通模式",
						 QRect(100, 140, 120, 20), kRadioStyle);
	f.radio_mutil_rb = choice<QRadioButton>(m, "radio_mutil_rb", "电台--多人模式",
						QRect(240, 140, 120, 20), kRadioStyle);

	caption(m, "label_4", "团播功能", QRect(20, 170, 70, 30));
	f.kai_qi_tuan_bo_cb = choice<QCheckBox>(m, "kai_qi_tuan_bo_cb", "开启团播功能",
						QRect(100, 177, 131, 20), kCheckStyle);
	caption(m, "label_5", "连线功能", QRect(20, 210, 70, 30));
	f.kai_qi_lian_xian_cb = choice<QCheckBox>(m, "kai_qi_lian_xian_cb", "开启连线功能",
						  QRect(100, 217, 131, 20), kCheckStyle);
	caption(m, "label_6", "开播通知", QRect(20, 250, 70, 30));
	f.kai_bo_hou_tong_zhi_fen_si_cb =
	    choice<QCheckBox>(m, "kai_bo_hou_tong_zhi_fen_si_cb", "开播后通知粉丝",
			      QRect(100, 257, 110, 20), kCheckStyle);
	// Stays empty until the notify-fans rule writes a limit text. It begins 5 px after the check
	// box, which ends at 100 + 110 = 210, and ends at 215 + 180 = 395, within the 400 px panel.
	f.fanstip_lb = new QLabel(m);
	f.fanstip_lb->setObjectName("fanstip_lb");
	f.fanstip_lb->setGeometry(215, 257, 180, 20);
	f.fanstip_lb->setStyleSheet(kTipStyle);

	f.start_live_btn = new QPushButton(QString::fromUtf8("开始直播"), m);
	f.start_live_btn->setObjectName("start_live_btn");
	// Centred in the panel: 140 + 120 + 140 = 400. It ends at 290 + 36 = 326, just inside the 335
	// px available.
	f.start_live_btn->setGeometry(140, 290, 120, 36);
	f.start_live_btn->setStyleSheet(kStartStyle);
	f.start_live_btn->setCursor(Qt::PointingHandCursor);
}
