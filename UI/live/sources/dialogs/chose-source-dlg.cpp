/* The add-source chooser and its tiles. */
#include "chose-source-dlg.h"
#include "wnd-source-base.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Lets the user pick a kind of material by double-clicking a tile in a grid. A table drives the
// grid: every entry becomes a tile that carries its kind number and hands it to the dialog by
// signal, and the dialog stores it before accepting. The tile's position comes from the table
// order, not from the kind number, so entries can be moved without changing what callers receive.
// A tile redraws itself between a plain and a larger hovered face as the pointer enters and
// leaves.
struct Tile {
	int type;
	const char *object_name;
	const char *text;
	const char *icon;
};

/* Grid order, row by row. */
const Tile tiles[] = {
	{0, "she_xiang_tou_wgt", "摄像头", ":/UI/images/res/camera.e15b2df1.svg"},
	{7, "bu_zhuo_quan_ping_wgt", "捕捉全屏", ":/res/images/UI/Screen.ico"},
	{6, "bu_zhuo_chuang_kou_wgt", "捕捉窗口", ":/UI/images/res/window.719acafa.svg"},
	{8, "zi_you_bu_zhuo_wgt", "自由捕捉", ":/res/images/res/caijian.svg"},
	{2, "tu_pian_wgt", "图片", ":/UI/images/res/image.98312de2.svg"},
	{1, "wen_zi_wgt", "文字", ":/res/images/UI/text_edit.svg"},
	{4, "ben_di_shi_pin_wgt", "本地视频", ":/res/images/UI/video3x.png"},
	{3, "huan_deng_pian_wgt", "幻灯片", ":/res/images/UI/slide.svg"},
	{5, "dao_bo_tai_wgt", "导播台", ":/res/images/UI/net.ico"},
};

/* The name's look; on the hover purple a light grey would not be read, so it turns white. */
QString NameLook(bool hovered)
{
	return QString("font-family:Microsoft YaHei;font-size:12px;font-weight:500;color:%1;")
	    .arg(hovered ? "#ffffff" : "rgba(255,255,255,0.6)");
}

} // namespace

// A 1000 x 700 window at (100,100) with a 40 px title bar puts a 600 x 440 chooser at x = 100 +
// 200 = 300 and y = max(230, 140) = 230. If the window is only 460 high, centring gives 110 and
// the title bar rule lifts it to 140.
QPoint ChooserPosition(const QRect &window, const QSize &size, int titleBar, const QRect &screen)
{
	int x = window.x() + (window.width() - size.width()) / 2;
	int y = std::max(window.y() + (window.height() - size.height()) / 2, window.y() + titleBar);
	// QRect::right() is left + width - 1, hence the + 1: a 1920 px screen starting at 0 allows x
	// up to 1320. The maximum is applied last so that the left edge wins: on a 500 px screen the
	// limit is -100, and the result is 0.
	x = std::max(std::min(x, screen.right() + 1 - size.width()), screen.left());
	y = std::max(std::min(y, screen.bottom() + 1 - size.height()), screen.top());
	return QPoint(x, y);
}

ChoseSourceItemWgt::ChoseSourceItemWgt(QWidget *parent) : QWidget(parent)
{
	/* Three tiles a row and three rows fill the 600 x 440 chooser's grid (margins 20,
	 * spacing 5).  The hover face still fits: 68 px icon, 5 spacing, 20 px name = 93 px
	 * inside the tile's 10 px margins. */
	setFixedSize(176, 113);
	auto *outer = new QVBoxLayout(this);
	outer->setContentsMargins(10, 10, 10, 10);
	m_content = new QWidget(this);
	m_content->setObjectName("content_wgt");
	m_content->setAttribute(Qt::WA_StyledBackground);
	// The selector names the widget, so the background and radius do not spread to the icon and
	// name labels inside it.
	m_content->setStyleSheet("#content_wgt{border:none;border-radius:6px;background-color:#26232c;}"
				 "#content_wgt:hover{background-color:#b052ff;}");
	outer->addWidget(m_content);

	auto *layout = new QVBoxLayout(m_content);
	layout->setSpacing(5);
	layout->setContentsMargins(10, 10, 10, 10);
	m_icon = new QLabel(m_content);
	m_icon->setObjectName("icon_lb");
	m_icon->setAlignment(Qt::AlignCenter);
	m_icon->setScaledContents(false);
	m_name = new QLabel(m_content);
	m_name->setObjectName("name_lb");
	m_name->setFixedHeight(20);
	m_name->setAlignment(Qt::AlignCenter);
	m_name->setStyleSheet(NameLook(false));
	layout->addWidget(m_icon);
	layout->addWidget(m_name);
}

// The members are stored before the check because ShowFace reads the text and icon path from them.
void ChoseSourceItemWgt::SetData(const QString &text, const QString &icon, int type)
{
	m_text = text;
	m_iconPath = icon;
	m_type = type;
	if (type >= 0 && !text.isEmpty() && !icon.isEmpty())
		ShowFace(false);
}

void ChoseSourceItemWgt::ShowFace(bool hovered)
{
	const int margins = hovered ? 0 : 10;
	const int icon_size = hovered ? 68 : 48;
	m_name->setStyleSheet(NameLook(hovered));
	// This is the tile's outer layout, so the coloured panel itself grows from 156 x 93 to 176 x
	// 113 while the tile keeps its size and the grid does not move. In the plain face 48 + 5 + 20
	// = 73 px fill the 93 px panel less its two 10 px margins.
	layout()->setContentsMargins(margins, margins, margins, margins);
	// Scaled from the file each time, not from the pixmap on show, so repeated hovering does not
	// blur the icon. An image that is not square is stretched to one.
	m_icon->setPixmap(QPixmap(m_iconPath).scaled(icon_size, icon_size, Qt::IgnoreAspectRatio,
						     Qt::SmoothTransformation));
	m_name->setText(hovered ? QString("%1%2").arg(QString::fromUtf8("双击添加"), m_text)
				: m_text);
}

// The panel and labels ignore mouse events, so a double click on them travels up to the tile. The
// base handler runs in every case, since this method also receives events such as layout and
// paint.
bool ChoseSourceItemWgt::event(QEvent *e)
{
	switch (e->type()) {
	case QEvent::MouseButtonDblClick:
		emit signal_clicked(m_type);
		break;
	case QEvent::Enter:
		ShowFace(true);
		break;
	case QEvent::Leave:
		ShowFace(false);
		break;
	default:
		break;
	}
	return QWidget::event(e);
}

ChoseSourceDlg::ChoseSourceDlg(QWidget *parent) : BaseWnd(parent)
{
	InitSourceDialogResources();
	resize(600, 440);
	setWindowTitle("Dialog");
	BaseWnd::SetShadow(this, 10, 10);
	BaseWnd::EnableMove(this);

	auto *outer = new QVBoxLayout(this);
	outer->setContentsMargins(10, 10, 10, 10);
	outer->setSpacing(0);
	auto *content = new QWidget(this);
	content->setObjectName("content_wgt");
	content->setAttribute(Qt::WA_StyledBackground);
	// The tiles have a child of the same object name, which this rule also matches. The tile's own
	// closer sheet wins, but only for properties it sets itself, so a property added here would
	// show up in the tiles too.
	content->setStyleSheet("#content_wgt{border:none;border-radius:8px;background-color:#342d3d;}");
	outer->addWidget(content);
	auto *content_layout = new QVBoxLayout(content);
	content_layout->setContentsMargins(0, 0, 0, 0);
	content_layout->setSpacing(0);

	auto *title = new QWidget(content);
	title->setObjectName("title_wgt");
	title->setFixedHeight(30);
	auto *title_layout = new QHBoxLayout(title);
	title_layout->setContentsMargins(15, 2, 10, 2);
	title_layout->setSpacing(5);
	auto *title_lb = new QLabel(QString::fromUtf8("添加素材"), title);
	title_lb->setObjectName("title_lb");
	title_lb->setFixedHeight(26);
	title_lb->setStyleSheet("font-family:Microsoft YaHei;font-size:13px;font-weight:600;"
				"color:#ffffff;");
	auto *close_btn = new QToolButton(title);
	close_btn->setObjectName("close_btn");
	close_btn->setFixedSize(26, 26);
	close_btn->setIcon(QIcon(":/res/images/res/personal_msg/close.png"));
	close_btn->setIconSize(QSize(26, 26));
	close_btn->setStyleSheet("QToolButton{border:none;}"
				 "QToolButton:pressed{padding-left:2px;padding-top:2px;}");
	title_layout->addWidget(title_lb);
	title_layout->addStretch();
	title_layout->addWidget(close_btn);
	content_layout->addWidget(title);

	auto *main = new QWidget(content);
	main->setObjectName("main_wgt");
	auto *grid = new QGridLayout(main);
	grid->setObjectName("gridLayout");
	grid->setSpacing(5);
	// Width: 600 - 20 outer - 40 here = 540, against 3 x 176 + 2 x 5 = 538. Height: 440 - 20 - 30
	// title - 40 = 350, against 3 x 113 + 10 = 349. Larger tiles or spacing need a larger dialog.
	grid->setContentsMargins(20, 20, 20, 20);
	content_layout->addWidget(main);

	int index = 0;
	for (const Tile &tile : tiles) {
		auto *item = new ChoseSourceItemWgt(main);
		item->setObjectName(tile.object_name);
		item->SetData(QString::fromUtf8(tile.text), tile.icon, tile.type);
		// Index 4, the fifth entry, lands in row 1, column 1, the middle of the grid.
		grid->addWidget(item, index / 3, index % 3);
		connect(item, &ChoseSourceItemWgt::signal_clicked, this,
			&ChoseSourceDlg::on_source_checked);
		++index;
	}
	connect(close_btn, &QToolButton::clicked, this, &ChoseSourceDlg::on_close_btn_clicked);
}

// 0 is also the kind of the first tile, so the value means a choice only after the dialog was
// accepted.
int ChoseSourceDlg::GetSourceType() const
{
	return m_type >= 0 && m_type <= 11 ? m_type : 0;
}

void ChoseSourceDlg::on_close_btn_clicked()
{
	reject();
}

void ChoseSourceDlg::on_source_checked(int type)
{
	m_type = type;
	accept();
}
