/* The rich-text line of one gift record. */
#include "gift-tools.h"

namespace UsersInfosWgtChild
{

namespace
{

/* Nicknames and gift names are chosen by viewers and the service: shown, never parsed. */
QString EscapeHtml(const QString &text)
{
	return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString Span(const char *colour, const QString &text, int fontSize)
{
	return QStringLiteral("<span style=\" font-family:'Microsoft YaHei'; font-size:") +
	       QString::number(fontSize) + QStringLiteral("pt; font-weight:300; color:") +
	       QLatin1String(colour) + QStringLiteral(";\">") + text + QStringLiteral("</span>");
}

} // namespace

QString GiftTools::FormatGiftHtml(const GiftData &gift, int fontSize) const
{
	/* Each value goes straight into its span, so a "%4" typed into a nickname stays
	 * text instead of being filled like a placeholder. */
	const char *grey = "#e9e9ea";
	QString line = QStringLiteral("<div>") +
		       Span(grey, EscapeHtml(gift.timeText) + QLatin1Char(' '), fontSize) +
		       Span("#ff0000", EscapeHtml(gift.nick), fontSize) +
		       Span(grey, QStringLiteral(" 赠送"), fontSize) +
		       Span(grey, QStringLiteral(" %1 ").arg(gift.buy_count), fontSize) +
		       Span(grey, QStringLiteral("个"), fontSize) +
		       Span("yellow", EscapeHtml(gift.giftName), fontSize);
	if (gift.unitPrice >= 0)
		line += Span(grey, QStringLiteral("共"), fontSize) +
			Span("yellow", QString::number(qint64(gift.unitPrice) * gift.buy_count),
			     fontSize) +
			Span(grey, QStringLiteral("星光"), fontSize);
	return line + QStringLiteral("</div>");
}

void GiftTools::BuildGiftHtml(GiftData &gift, int fontSize) const
{
	gift.html = FormatGiftHtml(gift, fontSize);
	gift.iconPath = gift.giftFilePath;
}

} // namespace UsersInfosWgtChild
