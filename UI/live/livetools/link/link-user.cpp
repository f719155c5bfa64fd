/* The link applicants popup and its rows. */
#include "link-user.h"

#include "config-dirs.h"
#include "download-thread.h"
#include "image-file-names.h"
#include "link-seat-walk.h"
#include "text-helpers.h"
#include "user-voice-call.h"
#include "link-service-calls.h"
#include "wnd-remind.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Fills a popup with linked guests, who can be disconnected, and waiting applicants, who can be
// agreed to. Each refresh queues a clearing and then one slot call per user, and AddRow builds the
// row. Head images go through a download hook that has to be installed before rows are added, or
// they get no picture. A running row number, compared with the mark left by the last clearing,
// keeps late downloads away from rows that are gone. A row's button sends its request off the
// interface thread and reports a refusal.
std::function<bool(const DownloadThreadTask &)> &DownloadHook()
{
	static std::function<bool(const DownloadThreadTask &)> hook;
	return hook;
}

const char *const kListStyle =
    "QListWidget{background:transparent;border:none;outline:none;}"
    "QListWidget::item{background-color:#ffffff;border-radius:6px;height:40px;"
    "margin-bottom:10px;padding-left:15px;padding-right:15px;}"
    "QScrollBar:vertical{width:4px;background:transparent;margin:0px;}"
    "QScrollBar::handle:vertical{background:rgba(180,180,180,1);border-radius:2px;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}";

QString ButtonStyle(bool agree)
{
	return QString("QToolButton{background-color:%1;color:#ffffff;font-size:13px;"
		       "border-radius:10px;border:none;}")
	    .arg(agree ? "#FF448D" : "rgb(215,212,214)");
}

void PostLinked(const char *avatar, const char *nickname, const char *agora_id, void *context)
{
	QMetaObject::invokeMethod(static_cast<CWndLinkUser *>(context), "updatelinkedList",
				  Qt::QueuedConnection, Q_ARG(QString, QString::fromUtf8(avatar)),
				  Q_ARG(QString, QString::fromUtf8(nickname)),
				  Q_ARG(QString, QString::fromUtf8(agora_id)));
}

void PostWaiting(const char *avatar, const char *nickname, const char *agora_id, void *context)
{
	QMetaObject::invokeMethod(static_cast<CWndLinkUser *>(context), "updateWaitList",
				  Qt::QueuedConnection, Q_ARG(QString, QString::fromUtf8(avatar)),
				  Q_ARG(QString, QString::fromUtf8(nickname)),
				  Q_ARG(QString, QString::fromUtf8(agora_id)));
}

} // namespace

// Replaces the hook for all popups; an empty function turns head image downloads off. There is no
// lock, so it belongs on the thread that adds the rows.
void SetLinkUserDownloadHook(std::function<bool(const DownloadThreadTask &task)> hook)
{
	DownloadHook() = std::move(hook);
}

CWndLinkUserItem::CWndLinkUserItem(QWidget *parent) : QWidget(parent) {}

// Serves both kinds of row: agree_ decides whether the service is asked to admit the user or to
// take the guest off.
void CWndLinkUserItem::on_agree_clicked()
{
	// Emitted for either button and before the service has answered, so a receiver cannot take it
	// as a completed admission.
	emit agreeLink(user_id_);
	const std::string id = user_id_.toStdString();
	/* The row waits for the service's answer without a second press. */
	setEnabled(false);
	QPointer<CWndLinkUserItem> row(this);
	// The popup, not the row, receives the answer: a refresh may delete the row meanwhile, and a
	// refusal should still be shown. The row has its own guard for being enabled again.
	QPointer<QWidget> popup(window());
	struct Confirmation {
		bool refused = false;
		std::string error;
	};
	const bool agree = agree_;
	RunLinkCall<Confirmation>(
	    popup,
	    [id, agree]() {
		    Confirmation answer;
		    LinkGuestService &service = DefaultLinkGuestService();
		    if (!agree) {
			    // The result is not kept, so a failed disconnect shows no reminder.
			    OrderLinkGuestOut(service, id);
			    return answer;
		    }
		    int ec = 0;
		    // Refused means that the request was sent and the service answered with a nonzero
		    // code. Sent with code 5 shows the reminder; a request that was not sent leaves
		    // refused false and shows none.
		    answer.refused = ConfirmLinkApplicant(service, id, ec, answer.error) ==
					 LinkGuestResult::Sent &&
				     ec != 0;
		    return answer;
	    },
	    [row, popup](const Confirmation &answer) {
		    if (row)
			    row->setEnabled(true);
		    if (answer.refused)
			    /* The reminder shows rich text: the service's words are escaped. */
			    CWndRemind::Ask(QString::fromUtf8("错误"),
					    QString::fromStdString(answer.error).toHtmlEscaped(),
					    popup, "确定");
	    });
}

// The clear mark is shared with the download callbacks, so one that outlives the popup can still
// read it.
CWndLinkUser::CWndLinkUser(QWidget *owner)
    : ArrowWidget(owner), clear_mark_(std::make_shared<std::atomic<int>>(0)), owner_(owner)
{
	qRegisterMetaType<QWidget *>("QWidget*");
	setFixedSize(243, 308);
	background_ = QColor(242, 242, 242, 248);
	SetTitle(QString::fromUtf8("申请连线用户"),
		 "font-size:12px;color:rgba(51,51,51,1);background:transparent;");
	layout()->setContentsMargins(15, 5, 5, 0);

	list_ = new QListWidget;
	list_->setFocusPolicy(Qt::NoFocus);
	list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list_->setStyleSheet(kListStyle);
	AddWidget(list_);
	setMouseTracking(true);

	// Comes last because the answer fills list_; the popup starts empty and gets its rows later.
	RequestWaitList();
}

void CWndLinkUser::RequestWaitList()
{
	/* The rows go when the answer comes, just before its own: two refreshes in a row
	 * leave one set whatever order their answers take. */
	RequestWaitListFor(this, this, PostLinked, PostWaiting, nullptr, nullptr, nullptr, [this] {
		// Queued like the row slots, so two answers run as clear, rows, clear, rows. A direct
		// clearing could overtake rows of the first answer still in the queue and leave both sets.
		QMetaObject::invokeMethod(this, "clearlinkedList", Qt::QueuedConnection);
	});
}

void CWndLinkUser::updateLinkTree()
{
	RequestWaitList();
}

void CWndLinkUser::clearlinkedList()
{
	// Outdates the downloads of all rows so far. With entries_ at 3, the rows numbered 0 to 2 fall
	// below the mark, and the next row, number 3, is accepted.
	clear_mark_->store(entries_);
	while (list_->count() > 0) {
		QListWidgetItem *entry = list_->item(0);
		// The widget is found through its entry, so it goes first. takeItem hands the entry to the
		// caller, who has to delete it.
		delete list_->itemWidget(entry);
		delete list_->takeItem(0);
	}
}

// Linked guests get the "断开" button, waiting ones in updateWaitList get "同意".
void CWndLinkUser::updatelinkedList(QString avatar, QString name, QString userid)
{
	AddRow(avatar, name, userid, false);
}

void CWndLinkUser::updateWaitList(QString avatar, QString name, QString userid)
{
	AddRow(avatar, name, userid, true);
}

void CWndLinkUser::AddRow(const QString &avatar, const QString &name, const QString &userid,
			  bool agree)
{
	const QString url = QString::fromStdString(GetAvatarUrl(avatar.toStdString()));
	// Numbers only grow and are not reset by a clearing; the comparison with the mark depends on
	// that.
	const int sequence = entries_++;
	const QString folder = QString::fromStdString(GetHeadImageDir());
	if (folder.isEmpty())
		return;

	auto *row = new CWndLinkUserItem(this);
	row->SetUserId(userid);
	row->SetAgree(agree);
	row->setFixedHeight(40);
	auto *head = new QLabel(row);
	head->setFixedSize(28, 28);
	/* Names are the users' own text. */
	auto *nameLabel = new QLabel(row);
	nameLabel->setTextFormat(Qt::PlainText);
	nameLabel->setText(name);
	nameLabel->setStyleSheet("font-size:12px;color:#5E636E;background:transparent;");

	/* The RTC user id comes from the service: the file name is kept safe, and an id that
	 * gives no file gets no download. */
	const QString path = userid.isEmpty() ? QString() : CachedImagePath(folder, userid, "jpg");
	if (!path.isEmpty() && DownloadHook()) {
		DownloadThreadTask task;
		task.owner = this;
		task.target = head;
		task.url = url;
		task.file_path = path;
		task.suffix = ".png";
		// Travels with the task, so the callback can tell which row the picture was meant for.
		task.user_value1 = sequence;
		QPointer<CWndLinkUser> popup(this);
		QPointer<QWidget> label(head);
		std::shared_ptr<std::atomic<int>> mark = clear_mark_;
		task.callback = [popup, label, mark](const DownloadThreadTask &done, bool success) {
			// Reads only the atomic mark and leaves the widgets alone, as the callback may run on
			// another thread.
			if (!success || done.user_value1 < mark->load())
				return;
			const QString file = done.file_path;
			const int seq = (int)done.user_value1;
			/* A clearing may come between this check and the call: checked again
			 * where the label lives. */
			QMetaObject::invokeMethod(
			    qApp,
			    [popup, label, mark, file, seq]() {
				    if (popup && label && seq >= mark->load())
					    popup->UpdateHeadImage(file, label);
			    },
			    Qt::QueuedConnection);
		};
		DownloadHook()(task);
	}

	auto *button = new QToolButton(row);
	button->setFixedSize(42, 22);
	button->setCursor(Qt::PointingHandCursor);
	button->setText(QString::fromUtf8(agree ? "同意" : "断开"));
	button->setStyleSheet(ButtonStyle(agree));

	auto *layout = new QHBoxLayout(row);
	layout->setContentsMargins(10, 0, 10, 0);
	layout->addWidget(head, 0, Qt::AlignVCenter);
	layout->addWidget(nameLabel, 0, Qt::AlignVCenter);
	layout->addStretch();
	layout->addWidget(button, 0, Qt::AlignVCenter);
	// Constructing the entry with the list appends it; setItemWidget needs it there. Its height of
	// 40 matches the row's fixed height.
	auto *entry = new QListWidgetItem(list_);
	entry->setSizeHint(QSize(0, 40));
	list_->setItemWidget(entry, row);

	connect(button, &QToolButton::clicked, row, &CWndLinkUserItem::on_agree_clicked);
	// The slot is optional for an owner. Looking it up first avoids Qt's run-time warning about a
	// failed connect.
	if (owner_ && owner_->metaObject()->indexOfSlot("on_agreeLink(QString)") >= 0)
		connect(row, SIGNAL(agreeLink(QString)), owner_, SLOT(on_agreeLink(QString)));
}

void CWndLinkUser::UpdateHeadImage(QString strImage, QWidget *pLabel)
{
	if (!pLabel)
		return;
	// A backslash starts an escape in a style sheet, so a Windows path would not be read as
	// written.
	strImage.replace('\\', '/');
	// border-image stretches the picture over the whole label, whatever its size; the radius of 14
	// is half of the label's 28 pixels.
	pLabel->setStyleSheet(
	    QString("border-image: url(%1); border-radius:14px;border-style:flat;").arg(strImage));
}
