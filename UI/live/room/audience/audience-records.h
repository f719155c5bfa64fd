/* The rows of the two audience lists: one online viewer (OnlinesV2::Data) and one row of
 * the contribution rank (ContributionV2::Data), plain values that travel through queued
 * signals as lists. */
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace OnlinesV2
{

struct Data {
	QString taviid;
	QString nickname;
	/* The local head picture, or the default head resource. */
	QString headPath;
	/* "M" is male; any other value counts as female. */
	QString sex;
	QString fans_gototext;
	/* Local files of the viewer's badge icons, in reply order. */
	QStringList icons;
};

} // namespace OnlinesV2

namespace ContributionV2
{

struct Data {
	QString taviid;
	QString headPath;
	QString nickname;
	QString sex;
	/* May be empty; the panel hides the score then. */
	QString score_str;
	QString score_unit;
	int32_t fortune = 0;
	int32_t age = 0;
	bool hideScore = false;
};

} // namespace ContributionV2

Q_DECLARE_METATYPE(OnlinesV2::Data)
Q_DECLARE_METATYPE(ContributionV2::Data)
Q_DECLARE_METATYPE(QList<OnlinesV2::Data>)
Q_DECLARE_METATYPE(QList<ContributionV2::Data>)

namespace UsersInfos
{

/* The resource shown for a viewer whose head picture is not on disk. */
constexpr const char kDefaultHeadIcon[] =
    ":/res/images/res/mainwindow/left_tools_bar/def-head-icon.png";

} // namespace UsersInfos
