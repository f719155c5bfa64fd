/* The subtitle dialog. */
#include "wnd-source-text.h"

#include "combo-box.h"
#include "live-dialog-style.h"
#include "title-bar.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Lets the user type a subtitle and pick its font, size, colour and scrolling, then turns the
// widgets into a settings object or fills them from one. The constructor builds the widgets first,
// then the family list, then the size list, which depends on the selected family. Text, font, size
// and scrolling live in the widgets themselves, while colour and transparency are kept in m_colour
// and m_transparency. Changing the family, size or colour restyles the text box, which doubles as
// the preview and shows the font at half its stored size.
static const char default_family[] = "微软雅黑";

CWndSourceText::CWndSourceText(QWidget *parent) : CWndSourceBase(parent)
{
	// InitUI must come first, since the fill methods use its combo boxes. Its connections are live
	// by then, so filling the families already runs on_fimilies_changed with an empty size list:
	// toInt gives 0 and QFont takes its default size until FillFontSizes selects one.
	InitUI();
	FillFontFamilies();
	FillFontSizes();
	m_colour = 0xFF45A6;
	m_transparency = 0;
}

void CWndSourceText::InitUI()
{
	m_titleBar = BeginFrame(QString::fromUtf8("字幕"), "background-color:#342d3d; border-radius: 8px;");

	const QString combo_style = ComboStyle();
	m_fontFamilies = CreateComboBox(115, 32, combo_style);
	m_fontSizes = CreateComboBox(70, 32, combo_style);
	m_fontFamilies->setObjectName("font_families");
	m_fontSizes->setObjectName("font_sizes");

	m_colourButton = CreateToolButton(18, 22, "A", LabelStyle(18, 400, "212,212,212,1"));
	m_colourBar = new QTextEdit;
	m_colourBar->setObjectName("colour_bar");
	m_colourBar->setFixedSize(16, 2);
	m_colourBar->setReadOnly(true);
	m_colourBar->setFrameShape(QFrame::NoFrame);
	m_colourBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	m_colourBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	m_colourBar->setStyleSheet(LabelStyle(14, 500, "0,0,0,0", "255,0,0,1"));
	m_colourBar->setAutoFillBackground(true);
	// The layout keeps 20 of the button's 22 pixels free at the top, so the 2 pixel bar lies along
	// the bottom edge and underlines the A.
	auto *bar_layout = new QVBoxLayout(m_colourButton);
	bar_layout->setContentsMargins(0, 20, 0, 0);
	bar_layout->addWidget(m_colourBar, 10, Qt::AlignHCenter);

	m_scrollBox = new QCheckBox;
	m_scrollBox->setObjectName("scroll_box");
	m_scrollBox->setFixedSize(18, 18);
	m_scrollBox->setChecked(true);
	m_scrollBox->setCursor(Qt::PointingHandCursor);
	m_scrollBox->setStyleSheet(
	    "QCheckBox::indicator{width:18px;height:18px;}"
	    "QCheckBox::indicator:checked{image:url(:/UI/images/res/check-on.1471a770.svg);}"
	    "QCheckBox::indicator:unchecked{image:url(:/UI/images/res/check-off.8b288ba9.svg);}");
	// The caption is a button of its own beside the box; on_check_clicked makes a click on it
	// toggle the box.
	m_scrollButton = CreateToolButton(52, 18, QString::fromUtf8("文字滚动"),
					  LabelStyle(13, 400, "212,212,212,0.8"));

	m_textEdit = new QTextEdit;
	m_textEdit->setObjectName("text_edit");
	m_textEdit->setPlaceholderText(QString::fromUtf8("请输入字幕内容"));
	m_textEdit->setFixedSize(390, 114);
	m_textEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
	// The text colour 255,69,166 is 0xFF45A6, the starting value of m_colour, so the two change
	// together.
	m_textEdit->setStyleSheet(
	    QString("QTextEdit{background-color:rgba(34,34,34,1);border-radius:5px;color:rgba(255,69,"
		    "166,1);\t\tpadding-bottom:12px; padding-right:5px; padding-left:5px; "
		    "padding-top:12px;border:1px solid rgba(54,54,54,1);}%1")
		.arg(ScrollBarStyle()));

	m_okButton = CreateToolButton(120, 36, QString::fromUtf8("添加字幕"), ConfirmButtonStyle());

	auto *row = new QHBoxLayout();
	row->setContentsMargins(25, 0, 25, 0);
	row->setSpacing(0);
	row->addWidget(m_fontFamilies);
	row->addSpacing(5);
	row->addWidget(m_fontSizes);
	row->addSpacing(10);
	row->addWidget(m_colourButton);
	row->addStretch();
	row->addWidget(m_scrollBox);
	row->addSpacing(1);
	row->addWidget(m_scrollButton);

	// Margins of 25 on both sides of the 440 wide frame leave 390, exactly the fixed width of
	// m_textEdit.
	auto *text_row = new QHBoxLayout();
	text_row->setContentsMargins(25, 0, 25, 0);
	text_row->addWidget(m_textEdit);

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 22);
	layout->setSpacing(0);
	layout->addWidget(m_titleBar);
	layout->addSpacing(19);
	layout->addLayout(row);
	layout->addSpacing(10);
	layout->addLayout(text_row);
	layout->addSpacing(23);
	layout->addLayout(CentredRow(m_okButton));
	FinishFrame(layout, QSize(440, 299), ".QFrame{ background-color: #342d3d;border-radius: 8px;}");

	connect(m_okButton, &QToolButton::clicked, this, &CWndSourceText::on_ok_clicked);
	connect(m_titleBar, &CTitleBar::OnClose, this, &CWndSourceText::on_cancel_clicked);
	connect(m_scrollButton, &QToolButton::clicked, this, &CWndSourceText::on_check_clicked);
	// currentIndexChanged fires for changes made in code too, so filling the lists and loading
	// settings also reach the preview font through this handler and the next.
	connect(m_fontFamilies, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
		&CWndSourceText::on_fimilies_changed);
	connect(m_fontSizes, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
		&CWndSourceText::on_pointsize_changed);
	connect(m_colourButton, &QToolButton::clicked, this, &CWndSourceText::on_text_color_clicked);
}

/* The default family is missing on most systems here: it then leads the list, drawn
 * through the interface's font substitution, so a new subtitle keeps it. */
void CWndSourceText::FillFontFamilies()
{
	m_fontFamilies->clear();
	const QString wanted = QString::fromUtf8(default_family);
	const QStringList families = QFontDatabase().families();
	if (!families.contains(wanted))
		m_fontFamilies->addItem(wanted);
	m_fontFamilies->addItems(families);
	// The wanted name is in the list by now in either case; when it had to be added, it is row 0.
	const int row = m_fontFamilies->findText(wanted, Qt::MatchExactly);
	if (row >= 0)
		m_fontFamilies->setCurrentIndex(row);
}

/* A family the database does not have offers the sizes of its substitute. */
void CWndSourceText::FillFontSizes()
{
	m_fontSizes->clear();
	QFontDatabase database;
	QString family = m_fontFamilies->currentText();
	// QFont::substitute returns the name itself when no substitute is registered for it.
	if (!database.families().contains(family))
		family = QFont::substitute(family);
	QList<int> sizes = database.pointSizes(family);
	/* With no substitute installed either, a subtitle would get size 0 and draw nothing. */
	if (sizes.isEmpty())
		sizes = QFontDatabase::standardSizes();
	// Sizes under 16 are left out, so a listed size never previews below 8 points: of 12, 14, 16
	// and 18, only 16 and 18 are offered.
	for (int size : sizes) {
		if (size >= 16)
			m_fontSizes->addItem(QString::number(size));
	}
	// Without a 36 the first size added stays selected, because an empty combo box selects the
	// first item it gets.
	const int row = m_fontSizes->findText("36", Qt::MatchExactly);
	if (row >= 0)
		m_fontSizes->setCurrentIndex(row);
}

zub_data_t *CWndSourceText::BuildSourceSettings()
{
	zub_data_t *settings = zub_data_create();
	// The toUtf8 temporary lives until the end of the statement, so the pointer holds for this
	// call and no longer.
	zub_data_set_string(settings, "text", m_textEdit->toPlainText().toUtf8().constData());
	zub_data_set_string(settings, "font_name", m_fontFamilies->currentText().toUtf8().constData());
	// The listed size is stored, not the halved one of the preview: 36 is saved as 36 and
	// previewed at 18.
	zub_data_set_int(settings, "font_size", m_fontSizes->currentText().toInt());
	zub_data_set_int(settings, "text_color", m_colour);
	// Despite its key this is a transparency in percent: 0 is opaque and 100 invisible.
	zub_data_set_int(settings, "text_alpha", m_transparency);
	zub_data_set_int(settings, "layout_v", 0);
	zub_data_set_int(settings, "slode_speed", m_scrollBox->isChecked() ? 40 : 0);
	return KeepResult(settings);
}

// Turns a transparency of 0 to 100 into a Qt alpha of 255 to 0, rounding down: 0 gives 255, 40
// gives 60 * 255 / 100 = 153, 100 gives 0.
static QColor ColourWithAlpha(uint32_t colour, int transparency)
{
	QColor shown(QRgb(colour & 0xFFFFFF));
	shown.setAlpha((100 - transparency) * 255 / 100);
	return shown;
}

void CWndSourceText::LoadSourceSettings(zub_data_t *settings)
{
	const QString text = QString::fromUtf8(zub_data_get_string(settings, "text"));
	const uint32_t colour = (uint32_t)zub_data_get_int(settings, "text_color");
	const int alpha = (int)zub_data_get_int(settings, "text_alpha");
	const long long speed = zub_data_get_int(settings, "text_speed");
	const QString family = QString::fromUtf8(zub_data_get_string(settings, "font_name"));
	const int size = (int)zub_data_get_int(settings, "font_size");

	// A family or size that is not listed leaves the selection as it was; the preview font further
	// down is still built from the stored values.
	int row = m_fontFamilies->findText(family, Qt::MatchExactly);
	if (row >= 0)
		m_fontFamilies->setCurrentIndex(row);
	row = m_fontSizes->findText(QString::number(size), Qt::MatchExactly);
	if (row >= 0)
		m_fontSizes->setCurrentIndex(row);

	m_colour = colour;
	m_transparency = alpha;
	const QColor shown = ColourWithAlpha(m_colour, m_transparency);
	ShowColour(shown);
	m_colourBar->setStyleSheet(QString("border-radius:1px;\t\t\t\t\tborder-style:outset;\t\t\t\t\t"
					   "background-color:rgba(%1,%2,%3,1);")
					   .arg(shown.red())
					   .arg(shown.green())
					   .arg(shown.blue()));

	m_textEdit->setFont(QFont(family, size / 2));
	m_textEdit->setText(text);
	m_scrollBox->setChecked(speed > 0);
}

void CWndSourceText::on_cancel_clicked()
{
	reject();
}

void CWndSourceText::on_ok_clicked()
{
	// Nothing is trimmed, so a text of blanks alone counts as content.
	if (m_textEdit->toPlainText().isEmpty()) {
		Refuse("请输入字幕内容");
		return;
	}
	accept();
}

void CWndSourceText::on_fimilies_changed(int)
{
	// Both lists are read afresh, so this serves a change in either one and needs no index.
	QFont font(m_fontFamilies->currentText(), m_fontSizes->currentText().toInt() / 2,
		   QFont::Normal, false);
	m_textEdit->setFont(font);
}

void CWndSourceText::on_pointsize_changed(int index)
{
	on_fimilies_changed(index);
}

void CWndSourceText::on_text_color_clicked()
{
	const QColor start = ColourWithAlpha(m_colour, m_transparency);
	const QColor chosen = QColorDialog::getColor(start, this, QString::fromUtf8("选择颜色"),
						     QColorDialog::ShowAlphaChannel);
	// A cancelled dialog returns an invalid colour; the colour and transparency then stay as they
	// were.
	if (!chosen.isValid())
		return;
	// The reverse of ColourWithAlpha, in whole numbers: alpha 255 gives 0, alpha 128 gives 100 -
	// 50 = 50, alpha 0 gives 100.
	m_transparency = 100 - chosen.alpha() * 100 / 255;
	// rgb() fills the top byte with 0xFF, and the mask brings 0xFFFF45A6 down to the 0xRRGGBB form
	// kept in m_colour.
	m_colour = chosen.rgb() & 0xFFFFFF;
	ShowColour(chosen);
}

void CWndSourceText::on_check_clicked()
{
	m_scrollBox->setChecked(!m_scrollBox->isChecked());
}

void CWndSourceText::ShowColour(const QColor &colour)
{
	QPalette text_palette = m_textEdit->palette();
	text_palette.setColor(QPalette::All, QPalette::Text, colour);
	m_textEdit->setPalette(text_palette);
	QPalette bar_palette = m_colourBar->palette();
	bar_palette.setColor(QPalette::All, QPalette::Window, colour);
	m_colourBar->setPalette(bar_palette);
	// setTextColor changes the format at the cursor, not the characters already typed; setting the
	// same text again gives them the new colour.
	m_textEdit->setTextColor(colour);
	m_textEdit->setText(m_textEdit->toPlainText());
}
