/* The rich text of the chat lines. */
#include "chat-tools.h"

#include "picture-files.h"

#include <QRegularExpression>

#include <algorithm>

namespace Chat
{

namespace
{

const QString kFontHead = QStringLiteral("<span style=\" font-family:'Microsoft YaHei'; font-size:");

/* Nicknames, texts and gift names come from viewers and the service: shown, never
 * parsed. */
QString Escape(const QString &text)
{
	return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

/* text as a line shows it: at most limit UTF-16 units, never half a surrogate pair, and
 * "…" after a cut one.  Cut before escaping, so no entity is cut. */
QString Shown(const QString &text, int limit)
{
	if (text.size() <= limit)
		return text;
	int keep = limit;
	if (text.at(keep - 1).isHighSurrogate())
		--keep;
	return text.left(keep) + QChar(0x2026);
}

QString ShownText(const QString &text)
{
	return Escape(Shown(text, ChatTools::kShownTextChars));
}

QString ShownName(const QString &name)
{
	return Escape(Shown(name, ChatTools::kShownNameChars));
}

/* "#" and the digits when the service's colour is 3, 6 or 8 hex digits, else fallback:
 * anything else would reach the style attribute as written. */
QString Colour(const QString &digits, const QString &fallback)
{
	static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
	return hex.match(digits).hasMatch() ? QLatin1Char('#') + digits : fallback;
}

/* The values go into the markup by concatenation, never through a placeholder, so a
 * "%1" typed by a viewer stays text. */
QString Span(int fontSize, const QString &weightAndColour, const QString &content)
{
	return kFontHead + QString::number(fontSize) + QStringLiteral("pt; ") + weightAndColour +
	       QStringLiteral("\">") + content + QStringLiteral("</span>");
}

QString WealthIcon(int fortune)
{
	if (fortune == 0)
		return QString();
	return QStringLiteral("<img src=\":/rich_level/images/rich-level/") +
	       QString::number(fortune) + QStringLiteral(".png\" width=\"28\" height=\"14\" />");
}

QString ColouredMessage(const IMMessage &item, int fontSize)
{
	const QString white = QStringLiteral("rgba(255, 255, 255, 1.0)");
	const QString nickColour = Colour(
	    item.nick_color, item.is_sys_msg ? white : QStringLiteral("rgba(255, 255, 255, 0.6)"));
	const QString textColour = Colour(
	    item.text_color, item.is_sys_msg ? white : QStringLiteral("rgba(255, 255, 0, 1.0)"));
	QString line = WealthIcon(item.fortune);
	line += Span(fontSize,
		     QStringLiteral("font-weight:400; color:") + nickColour + QLatin1Char(';'),
		     QLatin1Char(' ') + ShownName(item.nick));
	if (item.is_show_colon)
		line += Span(fontSize,
			     QStringLiteral("font-weight:400; color:") + nickColour + QLatin1Char(';'),
			     QStringLiteral(": "));
	else
		line += Span(fontSize, QStringLiteral("font-weight:400;"), QStringLiteral("  "));
	line += Span(fontSize,
		     QStringLiteral("font-weight:400; color:") + textColour + QLatin1Char(';'),
		     ShownText(item.text));
	return line;
}

/* The gift's picture on disk (fetched when missing), or empty when there is none. */
QString GiftPicture(const IMMessage &item)
{
	if (item.gift_image_url.split(QLatin1Char('.')).size() < 2)
		return QString();
	const std::string url = item.gift_image_url.toStdString();
	const std::string file = GiftPictureFile(item.gift_id.toStdString(), url);
	if (file.empty() || !FetchPictureFile(url, file))
		return QString();
	return QString::fromStdString(
	    ShownPictureFile(file, kChatGiftPictureSide, kChatGiftPictureSide));
}

QString GiftMessage(const IMMessage &item, int fontSize)
{
	const QString picture = GiftPicture(item);
	if (picture.isEmpty())
		return QString();
	const QString grey = QStringLiteral("font-weight:300; color:#e9e9ea;");
	QString line = WealthIcon(item.fortune);
	line += Span(fontSize,
		     QStringLiteral("font-weight:400; color:") +
			 Colour(item.nick_color, QStringLiteral("rgba(255, 255, 255, 0.6)")) +
			 QLatin1Char(';'),
		     QLatin1Char(' ') + ShownName(item.nick) + QLatin1Char(' '));
	line += Span(fontSize, grey, QStringLiteral(" 赠送 "));
	line += Span(fontSize, grey, QLatin1Char(' ') + QString::number(item.gift_count) + QLatin1Char(' '));
	line += Span(fontSize, grey, QStringLiteral("个"));
	line += Span(fontSize, QStringLiteral("font-weight:300; color:yellow;"),
		     ShownName(item.gift_name) + QStringLiteral("  "));
	line += QStringLiteral("<img src=\"") + Escape(picture) +
		QStringLiteral("\" width=\"25\" height=\"25\" />");
	return line;
}

QString EnterMessage(const IMMessage &item, int fontSize)
{
	return WealthIcon(item.fortune) +
	       Span(fontSize,
		    QStringLiteral("font-weight:400; color:") +
			Colour(item.text_color, QStringLiteral("rgba(255, 255, 255, 1.0)")) +
			QLatin1Char(';'),
		    QStringLiteral("  ") + ShownText(item.text));
}

QString Div(const QString &content)
{
	return content.isEmpty() ? QString()
				 : QStringLiteral("<div>") + content + QStringLiteral("</div>");
}

} // namespace

const QStringList &ChatTools::EmojiCodes()
{
	static const QStringList codes = QString::fromUtf8(
	    "[/哭笑] [/哈哈] [/嘻嘻] [/偷笑] [/得意] [/滑稽] [/飞吻] [/打脸] [/挖鼻孔] [/摊手] "
	    "[/无聊] [/BINGO] [/疑问] [/委屈] [/害羞] [/汗] [/冷] [/斜眼] [/尴尬] [/鼓掌] "
	    "[/机智] [/微笑] [/污] [/捂脸] [/扶眼镜] [/惊恐] [/咆哮] [/泪] [/可怜] [/思考] "
	    "[/仰慕] [/酷] [/流鼻血] [/吐舌头] [/愤怒] [/No] [/鄙视] [/喷] [/生病] [/鬼脸] "
	    "[/悲剧] [/安慰] [/抓狂] [/凝视] [/花心] [/拜拜] [/目瞪口呆] [/呕吐] [/闭嘴] [/晕] "
	    "[] [/瞌睡] [/衰] [/饿] [/奋斗] [/财迷] [/剪刀手] [/坏笑] [/不开心] [/惊讶] "
	    "[/舔屏] [/砸死你] [/白眼] [/囧] [/左哼哼] [/右哼哼] [/屁股] [/雷焦] [/GOOD] [/BAD] "
	    "[/OK] [/ROCK] [/握手] [/举个例子] [/比心] [/勾引] [/加一] [/拉勾] [/抱抱] [/围观] "
	    "[/花] [/大便] [/咖啡] [/蛋糕] [/晚安] [/礼物] [/心] [/心碎] [/肥皂] [/猪头] "
	    "[/碰杯] [/狗] [/喵]")
					      .split(QLatin1Char(' '));
	return codes;
}

QString ChatTools::ReplaceEmoji(const QString &escapedText, int fontSize)
{
	if (emojiTable.isEmpty()) {
		const QStringList &codes = EmojiCodes();
		for (int i = 0; i < codes.size(); ++i) {
			if (codes[i] == QLatin1String("[]"))
				continue;
			emojiTable.insert(codes[i], i);
			longestCode = std::max(longestCode, int(codes[i].size()));
		}
	}
	/* One pass from the left: a code runs from a "[" to the next "]" with no bracket
	 * inside, so the codes of a text never overlap and the pass finds each one the
	 * replacement code by code would.  A "]" is looked for only as far as the longest
	 * code reaches, so a text of brackets costs no more than any other. */
	QString text;
	int pictures = 0;
	int copied = 0;
	for (int open = escapedText.indexOf(QLatin1Char('['));
	     open >= 0 && pictures < kEmojiPicturesPerLine;) {
		const int length =
		    escapedText.midRef(open, longestCode).indexOf(QLatin1Char(']')) + 1;
		const auto code = length > 0 ? emojiTable.constFind(escapedText.mid(open, length))
					     : emojiTable.constEnd();
		if (code == emojiTable.constEnd()) {
			open = escapedText.indexOf(QLatin1Char('['), open + 1);
			continue;
		}
		text += escapedText.midRef(copied, open - copied);
		text +=
		    QStringLiteral("<img src=\":/emoji/tavi/images/emoji/tavi/tvem") +
		    QString::number(code.value()) +
		    QStringLiteral(
			".png\" width=\"25\" height=\"25\" style=\"vertical-align: middle;\" />");
		++pictures;
		copied = open + length;
		open = escapedText.indexOf(QLatin1Char('['), copied);
	}
	text += escapedText.midRef(copied);
	return Span(fontSize,
		    QStringLiteral("font-weight:400; color:rgba(255,255,255,0.9); "
				   "background-color:transparent;  vertical-align:middle;"),
		    text);
}

QString ChatTools::NormalMessage(const IMMessage &item, int fontSize)
{
	return WealthIcon(item.fortune) +
	       Span(fontSize, QStringLiteral("font-weight:400; color:rgba(255, 255, 255, 0.6);"),
		    QLatin1Char(' ') + ShownName(item.nick) + QStringLiteral(": ")) +
	       ReplaceEmoji(ShownText(item.text), fontSize);
}

QString ChatTools::MessageHtml(const IMMessage &item, int fontSize)
{
	if (item.type == QLatin1String("Message")) {
		if (item.style == QLatin1String("NORMAL_MSG"))
			return Div(NormalMessage(item, fontSize));
		if (item.style == QLatin1String("VIDEVEDE_MSG"))
			return Div(ColouredMessage(item, fontSize));
		if (item.style == QLatin1String("PAY_MSG"))
			return Div(GiftMessage(item, fontSize));
		return QString();
	}
	if (item.type == QLatin1String("EnterRoom"))
		return Div(EnterMessage(item, fontSize));
	return QString();
}

QString ChatTools::ResizedLine(const QString &html, int fontSize)
{
	/* Texts from users are escaped, so the span's opening markup is ours alone. */
	static const QRegularExpression size(QRegularExpression::escape(kFontHead) +
					     QStringLiteral("\\d+pt; "));
	QString resized = html;
	resized.replace(size, kFontHead + QString::number(fontSize) + QStringLiteral("pt; "));
	return resized;
}

void ChatTools::BuildMessageHtml(int, IMMessage &item, int width, int fontSize)
{
	item.html = MessageHtml(item, fontSize);
	item.item_size = QSize(width, 0);
}

} // namespace Chat
