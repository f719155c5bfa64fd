/* The contribution list's notices and their counter file. */
#include "contribute-notice.h"

#include "config-dirs.h"

#include <QFileInfo>
#include <QSettings>

namespace UsersInfos
{

namespace
{

// Decides which notice a received contribution list calls for and records on disk that it was
// granted. The picker tests the list and the run's flags, then asks the counter, which reads the
// date through a replaceable hook kept in a function static.
std::function<QDate()> &TodayHook()
{
	static std::function<QDate()> hook;
	return hook;
}

} // namespace

const char kHideStarNotice[] = "为了更好的保护您的消费隐私，当前贡献榜将不展示贡献星光，但仍然会按照"
			       "用户贡献正常排名";
const char kUpgradeNotice[] = "贡献榜单升级！赠送礼物及“心动卡”均可记入榜单心动值，生效榜单包括：贡献"
			      "榜完成每日用户任务，可在“更多-领奖中心”中领取 “心动卡”";

void SetNoticeToday(std::function<QDate()> today)
{
	TodayHook() = std::move(today);
}

QDate NoticeToday()
{
	return TodayHook() ? TodayHook()() : QDate::currentDate();
}

bool CheckNoticeCounter(const QString &lastCheckKey, const QString &countKey)
{
	GetConfigPathAndMakeDir("tavi/temp/Contribute/");
	const QString path =
	    QString::fromStdString(GetProgramDataPath("tavi/temp/Contribute/Contribute.ini"));
	const bool existed = QFileInfo::exists(path);
	QSettings settings(path, QSettings::IniFormat);
	settings.setIniCodec("GB2312");
	const int count = settings.value(countKey, 0).toInt();
	const QString today = NoticeToday().toString(QStringLiteral("yyyy-MM-dd"));
	// With no file yet the notice is granted outright. Otherwise a count of 2 refuses it and
	// today's date holds it back until another day: the count goes 0, 1, 2 over two dates.
	if (existed) {
		if (count >= 2 || settings.value(lastCheckKey).toString() == today)
			return false;
	}
	settings.setValue(lastCheckKey, today);
	settings.setValue(countKey, count + 1);
	settings.sync();
	return true;
}

ContributeNotice PickContributeNotice(const QList<ContributionV2::Data> &list,
				      bool &hideStarShown, bool &upgradeShown)
{
	const bool hideStar = !list.isEmpty() && list.first().score_str.isEmpty();
	const bool upgrade = list.isEmpty() || list.first().score_unit != QStringLiteral("星光");
	// The counter is asked last because a yes already writes the file; asking it earlier would use
	// up one of the two showings for nothing.
	if (!hideStarShown && hideStar &&
	    CheckNoticeCounter(QStringLiteral("hideStar_last_check"),
			       QStringLiteral("hideStar_check_count"))) {
		hideStarShown = true;
		return ContributeNotice::HideStar;
	}
	if (!upgradeShown && upgrade &&
	    CheckNoticeCounter(QStringLiteral("subfix_last_check"),
			       QStringLiteral("subfix_check_count"))) {
		upgradeShown = true;
		return ContributeNotice::Upgrade;
	}
	return ContributeNotice::None;
}

} // namespace UsersInfos
