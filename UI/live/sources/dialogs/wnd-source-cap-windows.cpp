/* The window capture dialog. */
#include "wnd-source-cap-windows.h"

#include "combo-box.h"
#include "live-dialog-style.h"
#include "names-and-lists.h"
#include "title-bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// Lets the user pick a window to capture, a capture mode and whether the cursor is included, and
// turns the choice into a settings object. The constructor builds the controls before it fills the
// list, because filling writes to the combo box that InitUI creates. The combo box and m_windows
// work as a pair: a refresh rewrites both, and BuildSourceSettings uses the selected row as an
// index into the vector. The confirm button checks nothing; a selection that cannot make a source
// comes out as a null answer.
CWndSourceCapWindows::CWndSourceCapWindows(QWidget *parent) : CWndSourceBase(parent)
{
	InitUI();
	RefreshWindowList();
}

void CWndSourceCapWindows::InitUI()
{
	m_titleBar = BeginFrame(QString::fromUtf8("捕捉窗口"),
				"background-color: #342d3d; border-radius: 8px;");

	m_windowList = CreateComboBox(276, 32, ComboStyle());
	m_windowList->setObjectName("window_list");
	m_freshButton = CreateRefreshButton(ConfirmButtonStyle());
	m_freshButton->setObjectName("fresh_btn");
	m_cursorBox = CreateCheckBox(19, 19, RadioBoxStyle());
	m_cursorBox->setObjectName("cursor_box");
	m_methodList = CreateComboBox(120, 32, ComboStyle());
	m_methodList->setObjectName("method_list");
	// The row number itself is stored as "method", so the order here fixes the values: 0 for the
	// automatic mode, 1 for Windows 7, 2 for Windows 10. Putting a new mode in between would shift
	// the numbers after it.
	m_methodList->addItems({QString::fromUtf8("自动"), "Windows 7", "Windows 10"});
	m_methodList->setCurrentIndex(0);
	m_okButton = CreateToolButton(120, 36, QString::fromUtf8("添加窗口"), ConfirmButtonStyle());

	auto *label_row = new QHBoxLayout();
	label_row->addSpacing(25);
	label_row->addWidget(TextLabel("选择你要捕捉的窗口", 120, 18));
	label_row->addStretch();

	auto *list_row = new QHBoxLayout();
	list_row->setContentsMargins(25, 0, 8, 0);
	list_row->setSpacing(0);
	list_row->addWidget(m_windowList);
	list_row->addSpacing(5);
	list_row->addWidget(m_freshButton);

	auto *option_row = new QHBoxLayout();
	option_row->setContentsMargins(25, 0, 0, 0);
	option_row->setSpacing(0);
	option_row->addWidget(m_cursorBox);
	option_row->addWidget(TextLabel("捕捉鼠标", 80, 16));
	option_row->addSpacing(10);
	option_row->addWidget(TextLabel("采集模式", 60, 16));
	option_row->addWidget(m_methodList);
	option_row->addStretch();

	auto *ok_row = new QHBoxLayout();
	ok_row->setContentsMargins(75, 0, 75, 0);
	ok_row->addWidget(m_okButton);

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 25);
	layout->setSpacing(0);
	layout->addWidget(m_titleBar);
	layout->addSpacing(20);
	layout->addLayout(label_row);
	layout->addSpacing(3);
	layout->addLayout(list_row);
	layout->addSpacing(10);
	layout->addLayout(option_row);
	layout->addSpacing(20);
	layout->addLayout(ok_row);
	FinishFrame(layout, QSize(400, 225), ".QFrame{ background-color: #342d3e; border-radius: 8px;}");

	connect(m_titleBar, &CTitleBar::OnClose, this, &CWndSourceCapWindows::on_close_clicked);
	connect(m_okButton, &QToolButton::clicked, this, &CWndSourceCapWindows::on_ok_clicked);
	connect(m_freshButton, &QToolButton::clicked, this, &CWndSourceCapWindows::on_fresh_clicked);
}

// Gives each entry a row, even one without text, so that row n shows m_windows[n]. Skipping an
// entry here would make BuildSourceSettings answer with the wrong window.
void CWndSourceCapWindows::RefreshWindowList()
{
	m_windows.clear();
	// On failure the combo box keeps its old rows although their entries are gone from m_windows;
	// the size checks in BuildSourceSettings cover that state.
	if (!ListWindowCaptureWindows(m_windows))
		return;
	m_windowList->clear();
	for (const PropertyChoice &choice : m_windows)
		m_windowList->addItem(QString::fromStdString(choice.text));
}

zub_data_t *CWndSourceCapWindows::BuildSourceSettings()
{
	const int row = m_windowList->currentIndex();
	// currentIndex() is -1 with nothing selected, so the sign is tested before the cast to size_t,
	// which would turn -1 into a huge number. Passing null to KeepResult also releases the
	// previous answer.
	if (m_windows.empty() || row < 0 || (size_t)row >= m_windows.size() ||
	    m_windows[row].value.empty())
		return KeepResult(nullptr);
	const PropertyChoice &entry = m_windows[row];
	zub_data_t *settings = zub_data_create();
	zub_data_set_bool(settings, "cursor", m_cursorBox->isChecked());
	zub_data_set_bool(settings, "visible", true);
	zub_data_set_string(settings, "windows_des", entry.value.c_str());
	zub_data_set_string(settings, "windows_name", entry.text.c_str());
	zub_data_set_int(settings, "method", m_methodList->currentIndex());
	return KeepResult(settings);
}

void CWndSourceCapWindows::LoadSourceSettings(zub_data_t *) {}

void CWndSourceCapWindows::on_close_clicked()
{
	reject();
}

void CWndSourceCapWindows::on_ok_clicked()
{
	accept();
}

void CWndSourceCapWindows::on_fresh_clicked()
{
	RefreshWindowList();
}
