/* The arena dialog: the configuration's two battle modes and their start. */
#include "pk-arena-dlg.h"

#include "common-tools.h"
#include "pk-api.h"
#include "pk-link-btn.h"
#include "pk-link-dlg.h"
#include "service-call.h"
#include "toast.h"

#include <util/base.h>

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>

namespace
{

// Lets the host choose between the star battle on the left button and the link battle on the
// right, and starts the chosen one. A successful configuration is stored, fills the buttons and
// brings the dialog up. Starting the star battle sends a request and sets starting_, which blocks
// a second start until OnRequestResult clears it; starting the link battle opens a second dialog
// and hides this one.
constexpr const char *kConfigFailed = "获取PK信息失败，请检查网络后重试";
constexpr const char *kStarStartFailed = "星光PK开始匹配失败";

} // namespace

PKArenaDlg::PKArenaDlg(QWidget *parent) : BaseWnd(parent)
{
	ui = BuildPkModeForm(this, QString::fromUtf8("PK竞技场"), "btn_pk_star",
			     "btn_pk_LianPingDuiKang", false);
	ApplyPkModeChrome(this);
	group_ = new QButtonGroup(this);
	// Group ids are not pkTypes: id 0 is the star battle (pkType 2), id 1 the link battle (pkType
	// 1).
	group_->addButton(ui.left, 0);
	group_->addButton(ui.right, 1);
	group_->setExclusive(true);
	ui.lb_red_point->hide();

	connect(ui.btn_close, &QPushButton::clicked, this, &QDialog::close);
	connect(ui.btn_start, &QPushButton::clicked, this, &PKArenaDlg::OnStartClicked);
	connect(group_, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
		&PKArenaDlg::onPKTypeButtonGroupChanged);
	PKApi *api = &PKApi::get_instance();
	connect(api, &PKApi::onPKRequestAnswer, this, &PKArenaDlg::OnRequestResult);
	connect(api, &PKApi::onPKConfigResult, this, &PKArenaDlg::OnConfigResult);
}

// Returns a copy, which stays valid when a later configuration replaces config.
std::optional<PK::API::PK_Config::PkBtnData> PKArenaDlg::FindButtonData(int pkType) const
{
	for (const PK::API::PK_Config::PkBtnData &entry : config.pkBtnData)
		if (entry.pkType == pkType)
			return entry;
	return std::nullopt;
}

void PKArenaDlg::onPKTypeButtonGroupChanged(int id)
{
	if (id != 0 && id != 1)
		return;
	// Cleared first, so the star battle, or a link battle without an entry, shows no wins text.
	ui.lian_sheng_lb->clear();
	if (id == 1)
		if (auto link = FindButtonData(1))
			ui.lian_sheng_lb->setText(QString::fromStdString(link->wins_text));
}

void PKArenaDlg::OnConfigResult(PK::API::PK_Config::Data data, int retCode,
				std::string errorDesc)
{
	if (retCode != 0) {
		/* A request that did not complete carries no text of the service's; the host
		 * is told all the same. */
		Toast::get_instance().Show(errorDesc.empty()
					       ? QString::fromUtf8(kConfigFailed)
					       : QString::fromStdString(errorDesc),
					   3500);
		// The earlier configuration and the dialog's visibility stay as they were.
		return;
	}
	if (isHidden())
		show();
	CommonTools::API &tools = CommonTools::API::get_instance();
	const QString own = tools.GetUserId();
	QString cached;
	if (!tools.FindCachedImage(own, cached))
		tools.DownloadImage(EDT_HEAD_IMAGE, own, QString::fromStdString(data.avatarFile));
	// The wins text and the first link dialog draw on this copy until the next successful answer.
	config = data;

	for (const PK::API::PK_Config::PkBtnData &entry : data.pkBtnData) {
		const QString img = QString::fromStdString(entry.imgFile);
		const QString name = QString::fromStdString(entry.name);
		const QString subtitle = QString::fromStdString(entry.subtitle);
		if (entry.pkType == 1) {
			ui.right->SetSubText(subtitle);
			ui.right->SetInfo(img, name, subtitle);
		} else if (entry.pkType == 2) {
			ui.left->SetInfo(img, name, subtitle);
			// click() rather than setChecked(), because the group emits buttonClicked only for
			// clicks; its handler then clears the wins text.
			ui.left->click();
		} else {
			// Skips the red point check too, so an entry of another pkType can't light it.
			continue;
		}
		if (entry.isRedPoint == 1)
			ui.lb_red_point->show();
	}
}

void PKArenaDlg::OnStartClicked()
{
	if (ui.left->isChecked()) {
		if (starting_)
			return;
		// Set before the request goes out, so even an answer arriving during the call passes the
		// check in OnRequestResult.
		starting_ = true;
		ui.btn_start->setEnabled(false);
		PKApi &api = PKApi::get_instance();
		api.ThumbApplyV2();
		api.SetUserPkBtnStatus(2, 0);
		return;
	}
	if (ui.right->isChecked()) {
		// Built on the first link start and reused afterwards. Without a pkType 1 entry it stays
		// null, and this dialog merely hides.
		if (!linkDlg) {
			if (auto entry = FindButtonData(1)) {
				linkDlg = new PKLinkDlg(*entry, this);
				linkDlg->setModal(true);
			}
		}
		if (linkDlg) {
			linkDlg->move(pos());
			linkDlg->show();
		}
	}
	hide();
}

void PKArenaDlg::OnRequestResult(int requestId, ServiceAnswer answer)
{
	// An answer that arrives while no start is waiting here is dropped as well.
	if (requestId != PKApi::kThumbApplyV2 || !starting_)
		return;
	starting_ = false;
	ui.btn_start->setEnabled(true);
	if (!answer.accepted()) {
		std::string why = answer.em;
		if (answer.kind == ServiceAnswer::NoConnection)
			why = "no reply";
		else if (answer.kind == ServiceAnswer::HttpStatus)
			why = "HTTP " + std::to_string(answer.http_status);
		else if (answer.kind == ServiceAnswer::Unreadable)
			why = "unreadable reply";
		// The service's code is logged only for a refusal; an HTTP status of 502, for example,
		// logs "HTTP 502" with code -1.
		blog(LOG_ERROR, "/zub/arena/thumbApplyV2 失败:%s,错误代码:%d", why.c_str(),
		     answer.kind == ServiceAnswer::Refused ? answer.ec : -1);
		const QString text =
		    ServiceFailureText(QString::fromUtf8(kStarStartFailed), answer);
		/* The dialog stays with the star battle chosen: the host may try again. */
		ShowServiceFailure(this, text);
		return;
	}
	/* Only a start the service took opens the star battle's window. */
	emit signal_thumbApply();
	hide();
	Toast::get_instance().Show(QString::fromUtf8("开始星光PK"));
}

bool PKArenaDlg::event(QEvent *e)
{
	HideOnForeignActivation(this, e);
	return BaseWnd::event(e);
}
