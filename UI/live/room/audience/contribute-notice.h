/* The two one-time notices about the contribution list: which one an update asks for, and
 * the counter file "tavi/temp/Contribute/Contribute.ini" that lets each be shown at most
 * twice, on two different days.  Widget-free; interface thread. */
#pragma once

#include "audience-records.h"

#include <QDate>
#include <QString>

#include <functional>

namespace UsersInfos
{

/* Today's date for the counter; tests replace it (null restores the local date). */
void SetNoticeToday(std::function<QDate()> today);
QDate NoticeToday();

/* Whether the notice of these keys may be shown now; when it may, the file is updated
 * (today's date and the count plus one) before answering.  A file that cannot be written
 * keeps its values; the answer uses what it reads. */
bool CheckNoticeCounter(const QString &lastCheckKey, const QString &countKey);

/* The notice an update of the contribution list asks for. */
enum class ContributeNotice { None, HideStar, Upgrade };

/* The conditions of a received list: hide-star when its first row has no score, upgrade
 * when it is empty or its first row's unit is not exactly "星光".  The shown flags are
 * the run's; a notice whose counter allows it is marked shown.  The upgrade notice is
 * considered only when the hide-star notice was not shown by this call. */
ContributeNotice PickContributeNotice(const QList<ContributionV2::Data> &list,
				      bool &hideStarShown, bool &upgradeShown);

extern const char kHideStarNotice[];
extern const char kUpgradeNotice[];

} // namespace UsersInfos
