/* The game capture dialog. */
#include "wnd-source-game.h"

#include "combo-box.h"
#include "live-dialog-style.h"
#include "names-and-lists.h"
#include "title-bar.h"
#include "wrap-label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

// Edits a game capture: a window chosen from a list and two check boxes, read from and written to
// a settings object. The constructor builds the controls and then fills the list, so
// LoadSourceSettings already has rows to select from. Entries without text stay in m_windows but
// get no row, so row numbers and vector positions can differ. RefreshWindowList, EntryOfRow and
// LoadSourceSettings therefore have to skip exactly the same entries.
CWndSourceGame::CWndSourceGame(QWidget *parent) : CWndSourceBase(parent)
{
	InitUI();
	RefreshWindowList();
}

static QLabel *GameLabel(const char *text, int width, int height, const char *colour)
{
	return CreateWrapLabel(width, height, QString::fromUtf8(text),
			       DialogTextStyle(12, 500, colour, "0,0,0,0", true));
}

static QHBoxLayout *MarginRow(int left, int right)
{
	auto *row = new QHBoxLayout();
	row->setContentsMargins(left, 0, right, 0);
	row->setSpacing(0);
	return row;
}

void CWndSourceGame::InitUI()
{
	m_titleBar = BeginFrame(QString::fromUtf8("游戏源"),
				"background-color:rgba(54,54,54,1);border-radius: 2px;");

	const QString button_style = ConfirmButtonStyle(true, true);
	m_windowList = CreateComboBox(309, 32, ComboStyle(ThinScrollBarStyle()));
	m_windowList->setObjectName("window_list");
	m_freshButton = CreateRefreshButton(button_style);
	m_freshButton->setObjectName("fresh_btn");
	m_cursorBox = CreateCheckBox(19, 19, RadioBoxStyle());
	m_cursorBox->setObjectName("cursor_box");
	m_hookBox = CreateCheckBox(19, 19, RadioBoxStyle());
	m_hookBox->setObjectName("hook_box");
	m_okButton = CreateToolButton(120, 36, QString::fromUtf8("添加游戏"), button_style);

	QHBoxLayout *hint_row = MarginRow(28, 87);
	hint_row->addWidget(GameLabel("请先运行程序，然后在下拉框中选择你要直播的游戏程序", 500, 17,
				      "212,212,212,0.9"));

	QHBoxLayout *list_row = MarginRow(28, 12);
	list_row->addWidget(m_windowList);
	list_row->addSpacing(5);
	list_row->addWidget(m_freshButton);

	QHBoxLayout *box_row = MarginRow(28, 167);
	box_row->setSpacing(1);
	box_row->addWidget(m_cursorBox);
	box_row->addWidget(GameLabel("获取鼠标", 53, 16, "212,212,212,0.9"));
	box_row->addSpacing(20);
	box_row->addWidget(m_hookBox);
	box_row->addWidget(GameLabel("使用反作弊兼容性钩子", 130, 16, "212,212,212,0.9"));

	QHBoxLayout *reminder_row = MarginRow(28, 22);
	// Margins and label fill the 440 px card exactly: 28 + 390 + 22.
	reminder_row->addWidget(GameLabel(
	    "提醒：若添加游戏后黑屏，请来回切换开播软件和游戏进程来抓取游戏画面。", 390, 36,
	    "255,102,0,0.8"));

	QHBoxLayout *ok_row = MarginRow(95, 95);
	ok_row->addWidget(m_okButton);

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addWidget(m_titleBar);
	layout->addSpacing(16);
	layout->addLayout(hint_row);
	layout->addSpacing(6);
	layout->addLayout(list_row);
	layout->addSpacing(5);
	layout->addLayout(box_row);
	layout->addSpacing(10);
	layout->addLayout(reminder_row);
	layout->addSpacing(56);
	layout->addLayout(ok_row);
	layout->addSpacing(25);
	// FinishFrame places the card at (10, 10), so the move to (5, 40) has to come after it.
	FinishFrame(layout, QSize(440, 314), "background-color:rgba(46,46,46,1);border-radius:2px;")
	    ->move(5, 40);

	connect(m_titleBar, &CTitleBar::OnClose, this, &CWndSourceGame::on_close_clicked);
	connect(m_okButton, &QToolButton::clicked, this, &CWndSourceGame::on_ok_clicked);
	connect(m_freshButton, &QToolButton::clicked, this, &CWndSourceGame::on_fresh_clicked);
}

void CWndSourceGame::RefreshWindowList()
{
	m_windows.clear();
	// A failed listing leaves the old rows on screen. With m_windows empty, EntryOfRow finds
	// nothing for them and the answer carries no window strings.
	if (!ListGameCaptureWindows(m_windows))
		return;
	// Clearing drops the selection, and the first row added to an empty combo box becomes the
	// current one; an earlier choice is not restored after a refresh.
	m_windowList->clear();
	for (const PropertyChoice &choice : m_windows)
		if (!choice.text.empty())
			m_windowList->addItem(QString::fromStdString(choice.text));
}

// Counts row down over the entries that have text. With the texts "A", "", "B", row 1 falls to 0
// at "A", passes over the empty text and returns "B". The pointer leads into m_windows, so it
// holds only until the next refresh.
const PropertyChoice *CWndSourceGame::EntryOfRow(int row) const
{
	if (row < 0)
		return nullptr;
	for (const PropertyChoice &choice : m_windows) {
		if (choice.text.empty())
			continue;
		if (row-- == 0)
			return &choice;
	}
	return nullptr;
}

zub_data_t *CWndSourceGame::BuildSourceSettings()
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_bool(settings, "cursor", m_cursorBox->isChecked());
	zub_data_set_bool(settings, "hook", m_hookBox->isChecked());
	if (const PropertyChoice *entry = EntryOfRow(m_windowList->currentIndex())) {
		zub_data_set_string(settings, "windows_des", entry->value.c_str());
		zub_data_set_string(settings, "windows_name", entry->text.c_str());
	}
	return KeepResult(settings);
}

void CWndSourceGame::LoadSourceSettings(zub_data_t *settings)
{
	m_cursorBox->setChecked(zub_data_get_bool(settings, "cursor"));
	m_hookBox->setChecked(zub_data_get_bool(settings, "hook"));
	const char *stored = zub_data_get_string(settings, "windows_des");
	// A std::string must not be built from a null pointer, so a null value is compared as an empty
	// string.
	const std::string wanted = stored ? stored : "";
	int row = 0;
	for (const PropertyChoice &choice : m_windows) {
		if (choice.value == wanted) {
			// row has counted the entries with text before this one, which is its combo box row:
			// in "A", "", "B" a match on "B" selects row 1. A match without text has no row, so
			// the selection is cleared.
			m_windowList->setCurrentIndex(choice.text.empty() ? -1 : row);
			return;
		}
		if (!choice.text.empty())
			row++;
	}
	// The stored window is not listed now. Without clearing the selection, the first row would
	// stay current and BuildSourceSettings would write that other window.
	m_windowList->setCurrentIndex(-1);
}

void CWndSourceGame::on_close_clicked()
{
	reject();
}

void CWndSourceGame::on_ok_clicked()
{
	accept();
}

void CWndSourceGame::on_fresh_clicked()
{
	RefreshWindowList();
}
