/* The floating chat's form: its objects, sizes and looks, built in code. */
#include "suspension-interactive-dlg.h"

#include "suspension-interactive-rules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{

// Icon file names are appended directly to this prefix, so it has to end with a slash.
const char kImages[] = ":/xuan-fu-liao-liao/images/xuan-fu-liao-liao/";

// The object names are more than labels: the "#name" selectors of the style sheets and
// connectSlotsByName find the widgets by them. Returns w, so that a widget can be named inside
// another call.
QWidget *Named(QWidget *w, const char *name)
{
	w->setObjectName(QLatin1String(name));
	return w;
}

QWidget *Area(QWidget *parent, const char *name)
{
	auto *w = new QWidget(parent);
	// Asks Qt to paint the style sheet's background on a bare QWidget; the panels' colours and the
	// transparency setting rest on it.
	w->setAttribute(Qt::WA_StyledBackground);
	return Named(w, name);
}

/* A 26x26 (or side x side) borderless icon button that takes no focus. */
QPushButton *IconButton(QWidget *parent, const char *name, const char *icon, int side)
{
	auto *button = new QPushButton(parent);
	Named(button, name);
	button->setFixedSize(side, side);
	// Clicking the button leaves the keyboard focus where it was, for instance in the input line.
	button->setFocusPolicy(Qt::NoFocus);
	button->setCursor(Qt::PointingHandCursor);
	// With a null icon the button stays an empty square that only takes up room in its row.
	if (icon) {
		button->setIcon(QIcon(QLatin1String(kImages) + QLatin1String(icon)));
		button->setIconSize(QSize(side, side));
	}
	button->setStyleSheet(
	    QStringLiteral("QPushButton{border:none; background:transparent;}"
			   " QPushButton:hover{padding-left:1px; padding-top:1px;}"
			   " QPushButton:pressed{padding-left:2px; padding-top:2px;}"));
	return button;
}

QHBoxLayout *Row(QWidget *owner, const char *name, int spacing)
{
	// Giving the owner to the constructor installs the layout on it. The margins are left to the
	// caller.
	auto *layout = new QHBoxLayout(owner);
	layout->setObjectName(QLatin1String(name));
	layout->setSpacing(spacing);
	return layout;
}

// Bare declarations without selector or braces: each user wraps them in a rule of its own,
// BuildSettings for labels and radio buttons, BuildChatTools for the audience toggle.
const char kSettingLabel[] = "font-family:'Microsoft YaHei'; font-size:12px; font-weight:500;"
			     " color:#b9b7bc;";
/* The size choices' discs on the dark face: a ring, the chosen one filled with the accent. */
const char kSettingRadio[] =
    "QRadioButton::indicator{width:12px; height:12px; border-radius:7px;"
    " border:1px solid #8a8590; background:#26232c;}"
    " QRadioButton::indicator:hover{border-color:#d4d4d4;}"
    " QRadioButton::indicator:checked{border-color:#f32a79; background:qradialgradient("
    "cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #f32a79, stop:0.55 #f32a79,"
    " stop:0.65 #26232c, stop:1 #26232c);}";

} // namespace

// Fills in the widget pointers that the rest of the class uses without testing them, so it has to
// run once, before any other method. The order of the three panel builders is their order from top
// to bottom, since each appends to verticalLayout. No panel is hidden here; the constructor does
// that.
void SuspensionInteractiveDlg::BuildForm()
{
	setObjectName(QStringLiteral("SuspensionInteractiveDlg"));
	setWindowTitle(QString::fromUtf8("悬浮聊聊"));
	// The width with the audience panel open: 330 for the chat and 250 for the panel.
	resize(580, 620);
	setStyleSheet(
	    QStringLiteral("QDialog#SuspensionInteractiveDlg{background-color:#342d3d;}"));
	gridLayout = new QGridLayout(this);
	gridLayout->setObjectName(QStringLiteral("gridLayout"));
	gridLayout->setSpacing(0);
	gridLayout->setContentsMargins(3, 3, 3, 3);

	content_wgt = Area(this, "content_wgt");
	// The opaque look until the slider first moves; then ContentStyle replaces the whole sheet.
	// #26232c is rgb(38,35,44), the colour used there, so a change of one needs the other.
	content_wgt->setStyleSheet(
	    QStringLiteral("QWidget#content_wgt{border-radius:6px; background-color:#26232c;}"));
	verticalLayout = new QVBoxLayout(content_wgt);
	verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
	verticalLayout->setSpacing(0);
	verticalLayout->setContentsMargins(0, 0, 0, 0);
	gridLayout->addWidget(content_wgt, 0, 0);

	BuildTitle();
	BuildSettings();
	BuildMain();

	// Without tracking, a widget gets mouse moves only while a button is held, and the window
	// would hear nothing from above its children. The loop reaches only the children that exist by
	// now, so it comes after the builders.
	setMouseTracking(true);
	for (QWidget *w : findChildren<QWidget *>())
		w->setMouseTracking(true);
}

void SuspensionInteractiveDlg::BuildTitle()
{
	title_wgt = Area(content_wgt, "title_wgt");
	title_wgt->setFixedHeight(30);
	// The same colour as in TitleStyle, #342d3d being rgb(52,45,61); the two must stay equal or
	// the title changes its tint at the first move of the slider.
	title_wgt->setStyleSheet(QStringLiteral("QWidget#title_wgt{border-top-left-radius:6px;"
						" border-top-right-radius:6px;"
						" background-color:#342d3d;}"));
	QHBoxLayout *row = Row(title_wgt, "horizontalLayout", 5);
	// Of the 30 px height the margins leave 30 - 2 - 2 = 26, just the side of the icon buttons.
	row->setContentsMargins(10, 2, 10, 2);
	title_lb = new QLabel(QString::fromUtf8("悬浮聊聊"), title_wgt);
	Named(title_lb, "title_lb");
	title_lb->setStyleSheet(QStringLiteral("color:#ffffff; font-family:'Microsoft YaHei';"
					       " font-size:15px; font-weight:600;"));
	row->addWidget(title_lb);
	// The expanding spacer takes the spare width and keeps the three buttons at the right end.
	row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
	/* Only the place the lock button's window covers. */
	lock_btn = IconButton(title_wgt, "lock_btn", nullptr, 26);
	lock_btn->setCheckable(true);
	set_btn = IconButton(title_wgt, "set_btn", "set.svg", 26);
	hide_btn = IconButton(title_wgt, "hide_btn", "hide.svg", 26);
	row->addWidget(lock_btn);
	row->addWidget(set_btn);
	row->addWidget(hide_btn);
	verticalLayout->addWidget(title_wgt);
}

void SuspensionInteractiveDlg::BuildSettings()
{
	set_wgt = Area(content_wgt, "set_wgt");
	// Set on the panel, so the rules reach the labels and radio buttons inside it; the slider
	// carries its own sheet.
	set_wgt->setStyleSheet(QStringLiteral("QLabel, QRadioButton{") +
			       QLatin1String(kSettingLabel) + QStringLiteral("} ") +
			       QLatin1String(kSettingRadio));
	auto *column = new QVBoxLayout(set_wgt);
	column->setObjectName(QStringLiteral("verticalLayout_4"));
	column->setSpacing(6);
	column->setContentsMargins(10, 6, 10, 30);

	auto *fonts = new QHBoxLayout();
	fonts->addWidget(Named(new QLabel(QString::fromUtf8("字体设置:"), set_wgt), "label"));
	// The three choices exclude one another because they share the parent set_wgt; no button group
	// is needed as long as that holds.
	radioButton_normal = new QRadioButton(QString::fromUtf8("普通"), set_wgt);
	radioButton_big = new QRadioButton(QString::fromUtf8("大"), set_wgt);
	radioButton_very_big = new QRadioButton(QString::fromUtf8("特大"), set_wgt);
	Named(radioButton_normal, "radioButton_normal");
	Named(radioButton_big, "radioButton_big");
	Named(radioButton_very_big, "radioButton_very_big");
	// Has to agree with the constructor, which starts fontSize at kFontBig. Checking it here
	// changes no size, as ConnectControls listens to clicked, which setChecked does not emit.
	radioButton_big->setChecked(true);
	for (QRadioButton *radio : {radioButton_normal, radioButton_big, radioButton_very_big})
		fonts->addWidget(radio);
	fonts->addStretch(1);
	hide_setwgt_btn = IconButton(set_wgt, "hide_setwgt_btn", "shou-qi.svg", 24);
	fonts->addWidget(hide_setwgt_btn);
	column->addLayout(fonts);

	auto *transparency = new QHBoxLayout();
	auto *label = new QLabel(QString::fromUtf8("透明度："), set_wgt);
	Named(label, "tou_ming_du_lb");
	label->setFixedSize(54, 24);
	label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	transparency->addWidget(label);
	tou_ming_du_slider = new QSlider(Qt::Horizontal, set_wgt);
	Named(tou_ming_du_slider, "tou_ming_du_slider");
	// TransparencyOf stops at 253, so the last two steps, 254 and 255, look the same as 253.
	tou_ming_du_slider->setRange(0, 255);
	// 0 means alpha 255, which matches the opaque sheets set while building; no ApplyTransparency
	// call is needed at the start.
	tou_ming_du_slider->setValue(0);
	tou_ming_du_slider->setFocusPolicy(Qt::NoFocus);
	// The negative margin lets the handle stand out 8 px above and below the 4 px groove: 8 + 4 +
	// 8 = 20, as high as it is wide.
	tou_ming_du_slider->setStyleSheet(QStringLiteral(
	    "QSlider::groove:horizontal{height:4px; background:#808080; border-radius:2px;}"
	    " QSlider::sub-page:horizontal{background:#f32a79; border-radius:2px;}"
	    " QSlider::handle:horizontal{width:20px; margin:-8px 0;"
	    " border-image:url(:/beauty/images/beauty/beauty_param/slider_pos.png);}"));
	transparency->addWidget(tou_ming_du_slider, 1);
	column->addLayout(transparency);
	verticalLayout->addWidget(set_wgt);
}

void SuspensionInteractiveDlg::BuildMain()
{
	main_wgt = Area(content_wgt, "main_wgt");
	QHBoxLayout *row = Row(main_wgt, "horizontalLayout_2", 0);
	row->setContentsMargins(0, 0, 0, 0);

	chat_wgt = Area(main_wgt, "chat_wgt");
	auto *chatLayout = new QVBoxLayout(chat_wgt);
	chatLayout->setSpacing(0);
	chatLayout->setContentsMargins(0, 0, 0, 0);
	BuildChatTools(chatLayout);
	BuildChatContent(chatLayout);

	online_list_wgt = Area(main_wgt, "online_list_wgt");
	// ToggleAudience changes the window by this same constant, which is why the chat keeps its
	// width when the panel opens or closes.
	online_list_wgt->setFixedWidth(SuspensionInteractive::kAudienceWidth);
	online_list_wgt->setStyleSheet(
	    QStringLiteral("QWidget#online_list_wgt{background:transparent;}"));
	// Left empty here; the constructor puts the UsersInfosWgt into it.
	v_layout_online_list = new QVBoxLayout(online_list_wgt);
	v_layout_online_list->setObjectName(QStringLiteral("v_layout_online_list"));
	v_layout_online_list->setContentsMargins(0, 0, 0, 0);

	// Both have stretch 1, but the panel's fixed width holds it at 250 and the chat gets the rest.
	// At 580 px, less the 3 px margins, that is 574 - 250 = 324, the same as 330 - 6 with the
	// panel hidden.
	row->addWidget(chat_wgt, 1);
	row->addWidget(online_list_wgt, 1);
	verticalLayout->addWidget(main_wgt, 1);
}

void SuspensionInteractiveDlg::BuildChatTools(QVBoxLayout *chatLayout)
{
	chat_tools_wgt = Area(chat_wgt, "chat_tools_wgt");
	chat_tools_wgt->setFixedHeight(30);
	QHBoxLayout *row = Row(chat_tools_wgt, "horizontalLayout_3", 15);
	row->setContentsMargins(10, 3, 0, 3);
	const QString white = QStringLiteral("QPushButton{color:#ffffff; font-size:10px;"
					     " border:none; background:transparent;}");
	// A placeholder until SetOnlineNum writes the count; the constructor hides this button.
	online_fans_num_show_btn = new QPushButton(QStringLiteral("10000"), chat_tools_wgt);
	Named(online_fans_num_show_btn, "online_fans_num_show_btn");
	online_fans_num_show_btn->setIcon(
	    QIcon(QLatin1String(kImages) + QStringLiteral("user.svg")));
	online_fans_num_show_btn->setIconSize(QSize(15, 15));
	online_fans_num_show_btn->setStyleSheet(white);
	// Written in the form that SetStarNum produces, so the text does not change shape with the
	// first count.
	star_num_show_btn = new QPushButton(QString::fromUtf8("星光: 0"), chat_tools_wgt);
	Named(star_num_show_btn, "star_num_show_btn");
	star_num_show_btn->setStyleSheet(white);
	// The ">" stands for a closed panel and has to match the hidden state the constructor sets;
	// ToggleAudience swaps it with "<".
	show_hide_online_list_btn = new QPushButton(QString::fromUtf8("在线观众>"), chat_tools_wgt);
	Named(show_hide_online_list_btn, "show_hide_online_list_btn");
	show_hide_online_list_btn->setFixedSize(75, 24);
	show_hide_online_list_btn->setCursor(Qt::PointingHandCursor);
	show_hide_online_list_btn->setStyleSheet(
	    QStringLiteral("QPushButton{") + QLatin1String(kSettingLabel) +
	    QStringLiteral(" border:none; border-radius:18px; background:transparent;}"));
	for (QPushButton *b : {online_fans_num_show_btn, star_num_show_btn})
		b->setFocusPolicy(Qt::NoFocus);
	row->addWidget(online_fans_num_show_btn);
	row->addWidget(star_num_show_btn);
	row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
	row->addWidget(show_hide_online_list_btn);
	chatLayout->addWidget(chat_tools_wgt);
}

void SuspensionInteractiveDlg::BuildChatContent(QVBoxLayout *chatLayout)
{
	chat_content_wgt = Area(chat_wgt, "chat_content_wgt");
	auto *column = new QVBoxLayout(chat_content_wgt);
	column->setObjectName(QStringLiteral("verticalLayout_3"));
	column->setSpacing(0);
	column->setContentsMargins(4, 0, 4, 4);

	chat_listview = new QListView(chat_content_wgt);
	// ChatContentStyle selects the list by this name.
	Named(chat_listview, "chat_listview");
	chat_listview->setStyleSheet(QStringLiteral("background:transparent;"));
	chat_listview->setFrameShape(QFrame::NoFrame);
	chat_listview->setFocusPolicy(Qt::NoFocus);
	// Neither scroll bar is shown; the wheel and ScrollToBottom still move the list.
	chat_listview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	chat_listview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	// Standard items are editable by default, so without this a double click would open an editor
	// on a chat line.
	chat_listview->setEditTriggers(QAbstractItemView::NoEditTriggers);
	// The lines are laid out again whenever the view changes size, as when the window is
	// stretched.
	chat_listview->setResizeMode(QListView::Adjust);
	// Makes the view emit customContextMenuRequested, the signal through which the row menu opens.
	chat_listview->setContextMenuPolicy(Qt::CustomContextMenu);
	column->addWidget(chat_listview, 1);

	input_wgt_content = Area(chat_content_wgt, "input_wgt_content");
	input_wgt_content->setFixedHeight(40);
	input_wgt_content->setStyleSheet(QStringLiteral(
	    "QWidget#input_wgt_content{border:1px solid #494055; border-radius:4px;}"));
	QHBoxLayout *row = Row(input_wgt_content, "horizontalLayout_4", 6);
	// 5 + 30 + 5 fills the fixed height of 40, with 30 for both the input line and the button.
	row->setContentsMargins(10, 5, 4, 5);
	input_le = new QLineEdit(input_wgt_content);
	Named(input_le, "input_le");
	input_le->setFixedHeight(30);
	input_le->setPlaceholderText(QString::fromUtf8("和大家聊聊吧"));
	input_le->setStyleSheet(QStringLiteral("font-family:'Microsoft YaHei'; font-size:14px;"
					       " color:rgba(255,255,255,0.4); border:none;"
					       " background:transparent;"));
	input_send_btn = new QPushButton(QString::fromUtf8("发送"), input_wgt_content);
	// on_input_send_btn_clicked is connected through this very name.
	Named(input_send_btn, "input_send_btn");
	input_send_btn->setFixedSize(40, 30);
	input_send_btn->setStyleSheet(
	    QStringLiteral("QPushButton{font-family:'Microsoft YaHei'; font-size:16px;"
			   " font-weight:500; color:#f32a79; border:none;}"
			   " QPushButton:pressed{padding-left:2px; padding-top:2px;}"));
	// The input line takes the width that the 40 px button leaves.
	row->addWidget(input_le, 1);
	row->addWidget(input_send_btn);
	column->addWidget(input_wgt_content);
	chatLayout->addWidget(chat_content_wgt, 1);
}
