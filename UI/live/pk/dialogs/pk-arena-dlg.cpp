/* The arena dialog: the configuration's two battle modes and their start. */
#include "pk-arena-dlg.h"

#include "common-tools.h"
#include "pk-api.h"
#include "pk-link-btn.h"
#include "pk-link-dlg.h"
#include "tavi-message-box.h"
#include "toast.h"

#include <util/base.h>

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>

namespace
{

constexpr const char *kConfigFailed = "获取PK信息失败，请检查网络后重试";
constexpr const char *kStarStartFailed = "星光PK开始匹配失败，请检查网络后重试";
constexpr const char *kStarStartRefused = "星光PK开始匹配失败（错误代码：%1），请稍后重试";

} // namespace

PKArenaDlg::PKArenaDlg(QWidget *parent) : BaseWnd(parent)
{
	ui = BuildPkModeForm(this, QString::fromUtf8("PK竞技场"), "btn_pk_star",
			     "btn_pk_LianPingDuiKang", false);
	ApplyPkModeChrome(this);
	group_ = new QButtonGroup(this);
	group_->addButton(ui.left, 0);
	group_->addButton(ui.right, 1);
	group_->setExclusive(true);
	ui.lb_red_point->hide();

	connect(ui.btn_close, &QPushButton::clicked, this, &QDialog::close);
	connect(ui.btn_start, &QPushButton::clicked, this, &PKArenaDlg::OnStartClicked);
	connect(group_, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
		&PKArenaDlg::onPKTypeButtonGroupChanged);
	PKApi *api = &PKApi::get_instance();
	connect(api, &PKApi::onPKRequestResult, this, &PKArenaDlg::OnRequestResult);
	connect(api, &PKApi::onPKConfigResult, this, &PKArenaDlg::OnConfigResult);
}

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
		return;
	}
	if (isHidden())
		show();
	CommonTools::API &tools = CommonTools::API::get_instance();
	const QString own = tools.GetUserId();
	QString cached;
	if (!tools.FindCachedImage(own, cached))
		tools.DownloadImage(EDT_HEAD_IMAGE, own, QString::fromStdString(data.avatarFile));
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
			ui.left->click();
		} else {
			continue;
		}
		if (entry.isRedPoint == 1)
			ui.lb_red_point->show();
	}
}

void PKArenaDlg::OnStartClicked()
{
	if (ui.left->isChecked()) {
		PKApi &api = PKApi::get_instance();
		api.ThumbApplyV2();
		api.SetUserPkBtnStatus(2, 0);
		emit signal_thumbApply();
	} else if (ui.right->isChecked()) {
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

void PKArenaDlg::OnRequestResult(std::string url, int requestId, std::string, int retCode,
				 std::string errorDesc)
{
	if (requestId != PKApi::kThumbApplyV2)
		return;
	if (retCode != 0) {
		const QString line = QString::fromUtf8("%1 失败:%2,错误代码:%3")
					 .arg(QString::fromStdString(url),
					      QString::fromStdString(errorDesc))
					 .arg(retCode);
		blog(LOG_ERROR, "%s", line.toUtf8().constData());
		/* The service's own words when it gave any; a request that did not complete,
		 * or a refusal without a text, is told in ours. */
		QString text = QString::fromStdString(errorDesc);
		if (text.isEmpty())
			text = retCode != -1 ? QString::fromUtf8(kStarStartRefused).arg(retCode)
					     : QString::fromUtf8(kStarStartFailed);
		TAVIMessageBox box(this, true);
		box.AddButton(QString::fromUtf8("确定"), true);
		box.Exec(text);
		return;
	}
	Toast::get_instance().Show(QString::fromUtf8("开始星光PK"));
}

bool PKArenaDlg::event(QEvent *e)
{
	HideOnForeignActivation(this, e);
	return BaseWnd::event(e);
}
