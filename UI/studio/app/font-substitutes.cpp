/* Font substitutes for the families the interface names. */
#include "font-substitutes.h"

#include <QFont>

void InstallFontSubstitutes()
{
	static const char *const cjk_families[] = {"Microsoft YaHei", "Microsoft YaHei UI",
						   "微软雅黑"};
	for (const char *family : cjk_families)
		QFont::insertSubstitution(QString::fromUtf8(family), "Noto Sans CJK SC");
	QFont::insertSubstitution("consolas", "DejaVu Sans Mono");
}
