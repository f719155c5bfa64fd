/* The floating chat's lock button window. */
#include "suspension-interactive-lock-btn.h"

#include "compositor-watch.h"

#include <QPushButton>

namespace SuspensionInteractiveDlgChild
{

namespace
{
const char kLockIcon[] = ":/xuan-fu-liao-liao/images/xuan-fu-liao-liao/lock.svg";
const char kUnlockIcon[] = ":/xuan-fu-liao-liao/images/xuan-fu-liao-liao/un_lock.svg";
constexpr int kSide = 26;

/* Nothing blends the see-through corners without a compositor: the button is then a disc
 * of the chat's dark face, so it shows no black square and its whole face takes clicks
 * (a window cut to the icon's thin lines would let most clicks through). */
void UpdatePlainForm(QWidget *w)
{
	auto *lock = static_cast<LockBtn *>(w);
	if (CompositorWatch::Composited()) {
		lock->Button()->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
		if (!w->mask().isEmpty())
			w->clearMask();
	} else {
		lock->Button()->setStyleSheet(
		    QStringLiteral("QPushButton{border:none;border-radius:%1px;"
				   "background-color:#26232c;}")
			.arg(kSide / 2));
		w->setMask(WindowLook::RoundedRegion(w->rect(), kSide / 2));
	}
}
} // namespace

LockBtn::LockBtn(QWidget *parent) : QDialog(parent)
{
	setObjectName(QStringLiteral("LockBtn"));
	setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);
	setAttribute(Qt::WA_DeleteOnClose);
	setFixedSize(kSide, kSide);

	button = new QPushButton(this);
	button->setObjectName(QStringLiteral("lock_btn"));
	button->setGeometry(0, 0, kSide, kSide);
	button->setCheckable(true);
	button->setFocusPolicy(Qt::NoFocus);
	button->setCursor(Qt::PointingHandCursor);
	button->setIcon(QIcon(QLatin1String(kUnlockIcon)));
	button->setIconSize(QSize(kSide, kSide));
	connect(button, &QPushButton::clicked, this, &LockBtn::OnClicked);
	WindowLook::Follow(this, UpdatePlainForm);
}

void LockBtn::OnClicked(bool checked)
{
	button->setIcon(QIcon(QLatin1String(checked ? kLockIcon : kUnlockIcon)));
	emit signal_checked(checked);
}

} // namespace SuspensionInteractiveDlgChild
