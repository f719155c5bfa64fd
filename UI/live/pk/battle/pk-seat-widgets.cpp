/* The contributor seat and the opponent's name tag. */
#include "pk-seat-widgets.h"

#include "common-tools.h"
#include "pk-api.h"
#include "pk-pictures.h"
#include "tavi-message-box.h"

#include <util/base.h>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>

// Draws a contributor's seat and the opponent's name tag, both as buttons of fixed size. A seat
// gets its rank and user separately: SetRank picks the colours, while SetUser stores the user and
// finds the head picture in the image cache or has it downloaded, in which case OnDownloadResult
// supplies the file later. These methods ask for a repaint, and paintEvent draws from the stored
// state. The tag instead fills its labels directly in SetAvatar and SetNick.
static const char kDefaultHead[] = ":/res/images/res/pk/main/gong-xian-user-def-head.png";

PKGongXianUserHeadBtn::PKGongXianUserHeadBtn(QWidget *parent)
    : QPushButton(parent), colours_{"#323232", "#fffe87", "#ffd200", "#9b410b"},
      head_path_(kDefaultHead)
{
	PKBattle::InitResources();
	setFixedSize(50, 55);
	setProperty("is_mvp", false);
	setCursor(Qt::ArrowCursor);
	head_icon_lb_ = new QLabel(this);
	head_icon_lb_->setObjectName("head_icon_lb");
	// The ring painted at 7, 6 with a side of 36 has the same centre as this label, 25, 24, and so
	// shows 2 pixels around the head.
	head_icon_lb_->setGeometry(9, 8, 32, 32);
	xing_guang_zhi_lb_ = new QLabel(this);
	xing_guang_zhi_lb_->setObjectName("xing_guang_zhi_lb");
	xing_guang_zhi_lb_->setGeometry(0, 39, 50, 16);
	xing_guang_zhi_lb_->setAlignment(Qt::AlignCenter);
	xing_guang_zhi_lb_->setTextFormat(Qt::PlainText);
	connect(this, &QPushButton::clicked, this, &PKGongXianUserHeadBtn::on_clicked);
	// Each seat hears every finished download; OnDownloadResult sorts out its own.
	connect(&CommonTools::API::get_instance(), &CommonTools::API::signal_download_result, this,
		&PKGongXianUserHeadBtn::OnDownloadResult, Qt::UniqueConnection);
}

void PKGongXianUserHeadBtn::SetRank(int rank)
{
	rank_ = rank;
	colours_ = PKBattle::ColoursOfRank(rank, colours_);
	// Shown first so that a seat coming from rank 0, which hides the label below, gets it back.
	xing_guang_zhi_lb_->show();
	setStyleSheet(QString("QLabel#xing_guang_zhi_lb { border: none; border-radius: 8px; "
			      "background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:1, "
			      "y2:0, stop:0 %1,stop:0.5 %2, stop:1 %3); color: %4; font-family: "
			      "Microsoft YaHei; font-size: 10px;font-weight: 500;}")
			  .arg(colours_.ring, colours_.middle, colours_.end, colours_.text));
	if (rank == 0)
		xing_guang_zhi_lb_->hide();
	update();
}

void PKGongXianUserHeadBtn::SetUser(const RankItem &entry)
{
	// Stored before the lookup, because a download result is matched against this id and a click
	// uses it.
	user_ = entry;
	if (!entry.taviid.empty()) {
		setCursor(Qt::PointingHandCursor);
		setProperty("is_mvp", !entry.avatarBorder.empty());
		xing_guang_zhi_lb_->setText(QString::fromStdString(entry.score));
		const QString id = QString::fromStdString(entry.taviid);
		QString cached;
		CommonTools::API &tools = CommonTools::API::get_instance();
		// The cache comes first; on a miss, only an address that IsServicePictureUrl accepts is
		// fetched, and any other is just logged.
		if (tools.FindCachedImage(id, cached))
			head_path_ = cached;
		else if (PK::IsServicePictureUrl(entry.avatar))
			tools.DownloadImage(EDT_HEAD_IMAGE, id,
					    QString::fromStdString(entry.avatar));
		else if (!entry.avatar.empty())
			blog(LOG_INFO,
			     "PKGongXianUserHeadBtn::SetUser: head picture of %s not "
			     "from the service, kept",
			     entry.taviid.c_str());
	} else {
		// An empty id frees the seat: default head, no score, and clicks that do nothing.
		setCursor(Qt::ArrowCursor);
		head_path_ = kDefaultHead;
		xing_guang_zhi_lb_->clear();
		setProperty("is_mvp", false);
	}
	update();
}

void PKGongXianUserHeadBtn::OnDownloadResult(bool result, E_DownloadType kind, QString key,
					     QString file)
{
	// The seat may have changed users since the request: if A was asked for and B sits here now,
	// the key no longer matches and A's picture is dropped.
	if (kind != EDT_HEAD_IMAGE || user_.taviid.empty() ||
	    key != QString::fromStdString(user_.taviid))
		return;
	if (result) {
		head_path_ = file;
		update();
		return;
	}
	TAVIMessageBox box(this, true);
	box.AddButton(QString::fromUtf8("确定"), true);
	box.Exec(QString::fromUtf8("下载“") + key + QString::fromUtf8("”资源失败"));
}

void PKGongXianUserHeadBtn::on_clicked()
{
	if (!user_.taviid.empty())
		PKApi::get_instance().CardV2(user_.taviid, 0);
}

void PKGongXianUserHeadBtn::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
	painter.setPen(Qt::NoPen);
	painter.setBrush(QColor(colours_.ring));
	painter.drawEllipse(7, 6, 36, 36);
	// Painted after the ring to lie over it; the head label, being a child, is drawn on top of
	// both.
	if (property("is_mvp").toBool())
		painter.drawPixmap(1, 1, 48, 48, QPixmap(":/res/images/res/pk/main/mvp_head.png"));
	if (!head_path_.isEmpty())
		head_icon_lb_->setPixmap(
		    CommonTools::RoundedRectPixmap(head_path_, QSize(32, 32), 16));
}

PKOpponentHeadToastWgt::PKOpponentHeadToastWgt(QWidget *parent) : QPushButton(parent)
{
	PKBattle::InitResources();
	setFixedSize(113, 30);
	setCursor(Qt::PointingHandCursor);
	setStyleSheet("QPushButton { border: 1px solid rgba(255, 255, 255, 25); border-radius: "
		      "15px; background-color: rgba(0, 0, 0, 75); } QLabel#nick_lb { font-family: "
		      "Microsoft YaHei; font-size: 14px; font-weight: 500; color: white; border: "
		      "none; background: transparent; }");
	head_lb_ = new QLabel(this);
	head_lb_->setGeometry(3, 3, 24, 24);
	nick_lb_ = new QLabel(this);
	nick_lb_->setObjectName("nick_lb");
	nick_lb_->setGeometry(31, 5, 72, 20);
	nick_lb_->setTextFormat(Qt::PlainText);
}

void PKOpponentHeadToastWgt::SetAvatar(const QString &path)
{
	if (path.isEmpty())
		return;
	avatar_path_ = path;
	const QPixmap source(path);
	if (source.isNull()) {
		head_lb_->clear();
		return;
	}
	// The longer side makes the square, so the picture is not stretched: 200 by 100 gives a side
	// of 200 with the picture 50 down and black above and below it.
	const int side = std::max(source.width(), source.height());
	QPixmap square(side, side);
	square.fill(Qt::transparent);
	{
		QPainter painter(&square);
		painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
		QPainterPath circle;
		circle.addEllipse(0, 0, side, side);
		painter.setClipPath(circle);
		painter.fillRect(0, 0, side, side, Qt::black);
		painter.drawPixmap((side - source.width()) / 2, (side - source.height()) / 2,
				   source);
	}
	head_lb_->setPixmap(square.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void PKOpponentHeadToastWgt::SetNick(const QString &nick)
{
	if (nick.isEmpty())
		return;
	nick_ = nick;
	// Applies the style sheet's font now; otherwise the text could be measured in another font and
	// cut at the wrong place. 72 is the label's width.
	nick_lb_->ensurePolished();
	nick_lb_->setText(nick_lb_->fontMetrics().elidedText(nick, Qt::ElideRight, 72));
	/* A tool tip that looks like markup would be rendered as such: escape it then. */
	nick_lb_->setToolTip(Qt::mightBeRichText(nick) ? "<span>" + nick.toHtmlEscaped() + "</span>"
						       : nick);
}
