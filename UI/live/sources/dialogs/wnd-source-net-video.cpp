/* The network video dialog. */
#include "wnd-source-net-video.h"

#include "live-dialog-style.h"
#include "title-bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Takes the address of a network stream in one text field and passes it on under "url".
// LoadSourceSettings fills the field for editing, the confirm button refuses an empty field or
// accepts the dialog, and BuildSourceSettings reads the text as it stands. The check sits in
// on_ok_clicked alone, so settings built without an accepted dialog can hold an empty address.
CWndSourceNetVideo::CWndSourceNetVideo(QWidget *parent) : CWndSourceBase(parent)
{
	InitUI();
}

// The left margin is fixed at 25, and the caller picks the right one to fill the 400 px card: 25 +
// 350 + 25 for the field, 25 + 28 + 347 for the short heading.
static QHBoxLayout *MarginRow(QWidget *widget, int right)
{
	auto *row = new QHBoxLayout();
	row->setContentsMargins(25, 0, right, 0);
	row->addWidget(widget);
	return row;
}

static QLabel *NoteLabel(const char *text, int width, int height, int weight, const char *colour)
{
	auto *label = new QLabel(QString::fromUtf8(text));
	label->setFixedSize(width, height);
	label->setStyleSheet(CWndSourceBase::LabelStyle(12, weight, colour));
	return label;
}

void CWndSourceNetVideo::InitUI()
{
	m_titleBar = BeginFrame(QString::fromUtf8("网络视频源"),
				"background-color: #342d3d;border-radius: 8px;");

	m_urlEdit = new QLineEdit;
	m_urlEdit->setPlaceholderText(QString::fromUtf8("请输入网络视频地址的链接"));
	m_urlEdit->setFixedSize(350, 32);
	// This form of arg replaces both places in a single pass, so a percent sign inside the
	// inserted style is not taken for another place.
	m_urlEdit->setStyleSheet(QString("background-color:rgba(%1);border-radius:5px;padding-left:"
					 "2px;border:1px solid rgba(212,212,212,0.8);%2")
					 .arg("54,54,54,1",
					      LabelStyle(13, 400, "212,212,212,0.9", "54,54,54,1")));
	QLabel *note_title = NoteLabel("说明：", 28, 17, 500, "212,212,212,0.9");
	QLabel *note = NoteLabel("输入视频流URL，一般以rtmp或http开头，添加完成后点击确认", 350, 34,
				 400, "212,212,212,0.8");
	m_okButton = CreateToolButton(120, 36, QString::fromUtf8("添加视频"),
				      ConfirmButtonStyle(false));

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 25);
	layout->setSpacing(0);
	layout->addWidget(m_titleBar);
	layout->addSpacing(15);
	layout->addLayout(MarginRow(m_urlEdit, 25));
	layout->addSpacing(5);
	layout->addLayout(MarginRow(note_title, 347));
	layout->addLayout(MarginRow(note, 25));
	layout->addSpacing(15);
	layout->addLayout(CentredRow(m_okButton));
	FinishFrame(layout, QSize(400, 233), ".QFrame{ background-color: #342d3d; border-radius: 8px;}");

	connect(m_titleBar, &CTitleBar::OnClose, this, &CWndSourceNetVideo::on_cancel_clicked);
	connect(m_okButton, &QToolButton::clicked, this, &CWndSourceNetVideo::on_ok_clicked);
}

zub_data_t *CWndSourceNetVideo::BuildSourceSettings()
{
	zub_data_t *settings = zub_data_create();
	// The temporary byte array lives until the end of this statement; keeping its constData()
	// pointer for a later line would leave it dangling.
	zub_data_set_string(settings, "url", m_urlEdit->text().toUtf8().constData());
	return KeepResult(settings);
}

void CWndSourceNetVideo::LoadSourceSettings(zub_data_t *settings)
{
	// fromUtf8 turns a null pointer into an empty string, so a null address just empties the
	// field.
	m_urlEdit->setText(QString::fromUtf8(zub_data_get_string(settings, "url")));
}

void CWndSourceNetVideo::on_ok_clicked()
{
	// Refusing keeps the dialog open for another try. The form of the address is not checked, only
	// that there is some text.
	if (m_urlEdit->text().isEmpty()) {
		Refuse("请输入网络源地址");
		return;
	}
	accept();
}

void CWndSourceNetVideo::on_cancel_clicked()
{
	reject();
}
