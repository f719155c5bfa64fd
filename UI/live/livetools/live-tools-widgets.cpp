/* LiveTools: the seam operations of the tool group, the tool buttons, the audience
 * co-hosting dialog and the co-host link panel.  A widget of another kind is left alone. */
#include "live-tools.h"

#include "lianmai-audience.h"
#include "link-panel.h"
#include "link-user.h"
#include "live-tool-group.h"
#include "live-tool-item.h"

namespace
{

// Runs call on the widget as a T, at once and on the caller's thread, so the lambdas below may
// capture their arguments by reference. T needs Q_OBJECT for qobject_cast, which gives null for a
// null widget as well as for another class; in both cases the call is skipped without a report.
template <typename T, typename F> void With(QWidget *widget, F &&call)
{
	if (auto *object = qobject_cast<T *>(widget))
		call(object);
}

} // namespace

QWidget *LiveTools::CreateLiveToolGroup(QWidget *parent)
{
	// The result is typed as a plain QWidget; the group operations below cast it back, so callers
	// hand over this same pointer and not a container around it.
	return new CWndLiveToolGroup(parent);
}

void LiveTools::ShowLinkItem(QWidget *group, const QString &text, const QString &icon)
{
	With<CWndLiveToolGroup>(group, [&](CWndLiveToolGroup *g) { g->ShowLinkItem(text, icon); });
}

void LiveTools::HideLinkItem(QWidget *group, const QString &text, const QString &icon, bool flag)
{
	With<CWndLiveToolGroup>(group,
				[&](CWndLiveToolGroup *g) { g->HideLinkItem(text, icon, flag); });
}

void LiveTools::SetPkItemVisible(QWidget *group, bool visible)
{
	With<CWndLiveToolGroup>(group, [&](CWndLiveToolGroup *g) { g->SetPkItemVisible(visible); });
}

void LiveTools::SetLinkItemText(QWidget *group, const QString &text)
{
	With<CWndLiveToolGroup>(group, [&](CWndLiveToolGroup *g) { g->SetLinkItemText(text); });
}

void LiveTools::UpdateLinkState(QWidget *group, bool linking)
{
	With<CWndLiveToolGroup>(group, [&](CWndLiveToolGroup *g) { g->UpdateLinkState(linking); });
}

void LiveTools::SetItemSelected(QWidget *group, int kind)
{
	With<CWndLiveToolGroup>(group, [&](CWndLiveToolGroup *g) { g->SetItemSelected(kind); });
}

QWidget *LiveTools::CreateLiveButtonItem(const QString &text, const QString &image)
{
	// The button starts without a parent, so it belongs to the caller until a layout or a parent
	// widget takes it.
	return new CWndLiveButtonItem(text, image, 0, nullptr);
}

void LiveTools::SetLiveButtonItem(QWidget *item, const QString &text, const QString &image)
{
	// One cast covers both changes, so text and image are either both set or both left as they
	// were.
	With<CWndLiveButtonItem>(item, [&](CWndLiveButtonItem *b) {
		b->SetText(text);
		b->SetIcon(image);
	});
}

void LiveTools::SetLiveButtonActive(QWidget *item, bool active)
{
	With<CWndLiveButtonItem>(item, [&](CWndLiveButtonItem *b) { b->SetActive(active); });
}

QWidget *LiveTools::CreateLianmaiAudience(QWidget *parent)
{
	return new lianmai::CDlgLianmaiAudience(parent);
}

void LiveTools::LianmaiUpdateLinkList(QWidget *dialog, const VideoLink &links)
{
	// links is borrowed for the length of the call, which is enough because With does not defer
	// the lambda.
	With<lianmai::CDlgLianmaiAudience>(
	    dialog, [&](lianmai::CDlgLianmaiAudience *d) { d->UpdateLinkList(links); });
}

void LiveTools::LianmaiClearList(QWidget *dialog)
{
	With<lianmai::CDlgLianmaiAudience>(dialog,
					   [](lianmai::CDlgLianmaiAudience *d) { d->ClearList(); });
}

void LiveTools::LianmaiSetLinkSwitch(QWidget *dialog, bool on)
{
	With<lianmai::CDlgLianmaiAudience>(
	    dialog, [&](lianmai::CDlgLianmaiAudience *d) { d->SetLinkSwitch(on); });
}

QWidget *LiveTools::CreateLink(QWidget *parent)
{
	return new CWndLink(parent);
}

void LiveTools::LinkInitLayout(QWidget *link, int mode)
{
	With<CWndLink>(link, [&](CWndLink *l) { l->InitLayout(mode); });
}

unsigned long long LiveTools::LinkGetCardWinId(QWidget *link, int index, const std::string &userId)
{
	// Stays 0 when link is null or not a CWndLink, so 0 tells the caller that no window id was
	// obtained.
	unsigned long long id = 0;
	/* The RTC user id travels as an int: ids from 2^31 up arrive negative. */
	With<CWndLink>(link, [&](CWndLink *l) {
		// "4294967295" becomes -1 here, and a text that is no number becomes 0, since toUInt
		// yields 0 on failure and the failure is not checked.
		id = l->GetCardWinId(index, (int)QString::fromStdString(userId).toUInt());
	});
	return id;
}

void LiveTools::LinkUpdateCard(QWidget *link, const std::string &userId)
{
	// Unlike LinkGetCardWinId, this drops an id that is empty, not a number or above 4294967295,
	// so that a failed conversion is not taken for user 0. A literal "0" still passes.
	bool ok = false;
	const uint32_t uid = QString::fromStdString(userId).toUInt(&ok);
	if (ok)
		With<CWndLink>(link, [&](CWndLink *l) { l->updateLinkCard(uid); });
}

void LiveTools::LinkRequestWaitList(QWidget *link)
{
	With<CWndLink>(link, [](CWndLink *l) { l->RequestWaitList(); });
}

QWidget *LiveTools::CreateLinkUser(QWidget *parent)
{
	return new CWndLinkUser(parent);
}

void LiveTools::LinkUserUpdateTree(QWidget *popup)
{
	// The popup rebuilds its whole list from the service's wait list, so no row data is passed
	// along.
	With<CWndLinkUser>(popup, [](CWndLinkUser *p) { p->updateLinkTree(); });
}
